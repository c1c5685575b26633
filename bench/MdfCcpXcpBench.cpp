// The CCP/XCP measurement writer ("MDF_CCP_XCP_SIG") over ten million CCP DTOs, beside the limit
// measured in the same run on the same DTOs: a plain loop that maps each DTO's PID to its ODT
// through a table, copies the signal bytes behind a 4-byte time field into that ODT's record
// and writes the records, grouped by ODT as the file holds them, to a file with write() in
// 64 KiB chunks with the write-back started every 8 MiB and a sync before the close, as the
// writer stores its file. The writer's close,
// which composes the file, counts to the writer's time. The ratio to the loop without its sync
// stands beside (unsynced_ratio).
// Target: at most 2 times the plain loop. Beside the rate stand the output size and the peak
// resident memory before the run and after the writer's first run (before the plain loop, which
// keeps every record in memory), which stays that of the DTO mix however long the file.
//
// The device: one CCP ECU, one DAQ list of 8 ODTs, each with 7 bytes of signals (a uword, a
// slong and a ubyte, Motorola order, linear conversions). The DTOs are passes over 65,536
// distinct ones 100 µs apart whose time stamps move on before every pass.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ccpxcp/CCPDAQTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"

namespace mdfccpxcpbench {

constexpr size_t kDistinct = 65536;
constexpr size_t kPasses = 153;  // 153 x 65,536 = 10,027,008 DTOs
constexpr uint8_t kOdts = 8;
constexpr uint32_t kDaqId = 0x300;
constexpr uint64_t kSpacing = 100;  // µs
constexpr double kTarget = 2.0;
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kRecord = 4 + 7;

ccp_xcp::CCPDeviceConfig device() {
  ccp_xcp::CCPDeviceConfig d;
  d.deviceId = 1;
  d.name = "Bench";
  d.commonByteOrderLE = false;
  auto list = std::make_unique<ccp_xcp::CcpDaqList>();
  list->daqNo = 0;
  list->name = "Fast";
  list->firstPid = 0;
  list->daqLength = kOdts;
  list->transportId = 1;
  d.daqLists[0] = std::move(list);
  auto transport = std::make_unique<ccp_xcp::CCPDAQTransport>();
  transport->id = 1;
  transport->canId = kDaqId;
  d.daqTransports[1] = std::move(transport);
  auto linear = std::make_unique<ccp_xcp::LinearCompuMethod>();
  linear->id = "lin";
  linear->factor = 0.1;
  linear->offset = -5;
  d.compuMethods["lin"] = std::move(linear);
  uint16_t number = 1;
  for (uint8_t odt = 0; odt < kOdts; ++odt) {
    const ccp_xcp::MeasureSignalDataType types[] = {ccp_xcp::UWORD, ccp_xcp::SLONG, ccp_xcp::UBYTE};
    for (uint16_t element = 0; element < 3; ++element) {
      ccp_xcp::MeasureSignal s;
      s.signalNo = number;
      s.name = "S" + std::to_string(number);
      s.dataType = types[element];
      s.executionMode.mode = ccp_xcp::Execution::CYCLIC;
      s.mOdtNo = odt;
      s.mOdtElementNo = element;
      s.mCompuMethodRef = "lin";
      s.address.address = 0x1000 + number;
      d.signals[number++] = s;
    }
  }
  return d;
}

struct Dto {
  std::unique_ptr<CCP_DTO_Message> message;
  std::array<uint8_t, 8> bytes;
};

std::vector<Dto> mix() {
  std::mt19937 random(20261219);
  std::vector<Dto> dtos(kDistinct);
  uint64_t t = 1766000000ULL * 1000000ULL;
  for (size_t i = 0; i < kDistinct; ++i) {
    Dto& d = dtos[i];
    d.bytes[0] = static_cast<uint8_t>(i % kOdts);
    for (size_t b = 1; b < 8; ++b) d.bytes[b] = static_cast<uint8_t>(random());
    d.message = std::make_unique<CCP_DTO_Message>(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 8, kDaqId,
                                                  d.bytes.data(), 1);
    t += kSpacing;
  }
  return dtos;
}

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The plain loop: records appended per ODT, then written group after group in big chunks and
// synced; syncSeconds is the time of the sync.
uint64_t plainLoop(const std::vector<Dto>& dtos, size_t passes, const std::string& path, double& syncSeconds) {
  std::array<int, 256> odtOfPid{};
  odtOfPid.fill(-1);
  for (uint8_t odt = 0; odt < kOdts; ++odt) odtOfPid[odt] = odt;
  std::array<std::vector<uint8_t>, kOdts> records;
  const uint64_t first = dtos.front().message->getTimeStamp();
  const uint64_t span = kSpacing * kDistinct;
  for (size_t pass = 0; pass < passes; ++pass) {
    for (const Dto& d : dtos) {
      const int odt = odtOfPid[d.bytes[0]];
      if (odt < 0) continue;
      const auto ticks = static_cast<uint32_t>((d.message->getTimeStamp() + pass * span - first) / 10);
      std::vector<uint8_t>& r = records[static_cast<size_t>(odt)];
      const size_t at = r.size();
      r.resize(at + kRecord);
      for (int b = 0; b < 4; ++b) r[at + b] = static_cast<uint8_t>(ticks >> (8 * b));
      std::copy(d.bytes.begin() + 1, d.bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  benchsupport::PlainWrites writes(fd);
  for (const std::vector<uint8_t>& r : records) writes.write(r.data(), r.size(), kChunk);
  const auto syncStart = benchsupport::Clock::now();
  ::fsync(fd);
  syncSeconds = benchsupport::secondsSince(syncStart);
  ::close(fd);
  return writes.written();
}

void BM_MdfCcpXcpSignalFile(benchmark::State& state) {
  std::vector<Dto> dtos = mix();
  const ccp_xcp::CCPDeviceConfig config = device();
  ccp_xcp::CCPTransport transport;
  transport.idSlave = kDaqId + 1;
  const std::filesystem::path folder = benchsupport::scratchFolder("mdf_ccpxcp_bench");
  const std::string path = (folder / "ecu.mdf").string();
  const std::string plainPath = (folder / "plain.bin").string();
  const uint64_t span = kSpacing * kDistinct;
  const double rssBefore = benchsupport::peakResidentMiB();
  std::vector<double> ratios;
  std::vector<double> unsyncedRatios;
  double writerSeconds = 0;
  double writerCpuSeconds = 0;
  double limitSeconds = 0;
  uint64_t outputBytes = 0;
  double writerPeak = 0;
  for (auto _ : state) {
    double shifting = 0;  // moving the time stamps on is not the writer's work
    const double cpuStart = processCpuSeconds();
    const auto start = benchsupport::Clock::now();
    MDFCcpXcpSignalFile writer;
    if (!writer.open(path) || !writer.init(1, config, transport)) {
      state.SkipWithError("writer cannot be set up");
      return;
    }
    for (size_t pass = 0; pass < kPasses; ++pass) {
      for (const Dto& d : dtos) writer.write(*d.message);
      const auto shiftStart = benchsupport::Clock::now();
      for (Dto& d : dtos) d.message->setTimeStamp(d.message->getTimeStamp() + span);
      shifting += benchsupport::secondsSince(shiftStart);
    }
    if (!writer.close()) {
      state.SkipWithError("writer cannot close");
      return;
    }
    const double seconds = benchsupport::secondsSince(start) - shifting;
    writerCpuSeconds += processCpuSeconds() - cpuStart - shifting;
    // The plain loop holds all records in memory: the writer's peak is taken before it first runs.
    if (writerPeak == 0) writerPeak = benchsupport::peakResidentMiB();
    const auto plainStart = benchsupport::Clock::now();
    double syncSeconds = 0;
    benchmark::DoNotOptimize(plainLoop(dtos, kPasses, plainPath, syncSeconds));
    const double limit = benchsupport::secondsSince(plainStart);
    unsyncedRatios.push_back(seconds / (limit - syncSeconds));
    for (Dto& d : dtos) d.message->setTimeStamp(d.message->getTimeStamp() - kPasses * span);
    writerSeconds += seconds;
    limitSeconds += limit;
    ratios.push_back(seconds / limit);
    outputBytes = std::filesystem::file_size(path);
  }
  const double dtoCount = static_cast<double>(kPasses * kDistinct);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["dtos_per_s"] = dtoCount * iterations / writerSeconds;
  state.counters["limit_dtos_per_s"] = dtoCount * iterations / limitSeconds;
  state.counters["ratio"] = benchsupport::medianOf(ratios);
  state.counters["unsynced_ratio"] = benchsupport::medianOf(unsyncedRatios);
  // The writer's processor time a run (user and system): what the disk's waits do not blur.
  state.counters["writer_cpu_ms"] = 1e3 * writerCpuSeconds / iterations;
  state.counters["target"] = kTarget;
  state.counters["output_MiB"] = static_cast<double>(outputBytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB_before"] = rssBefore;
  state.counters["peak_rss_MiB_writer"] = writerPeak;
}

BENCHMARK(BM_MdfCcpXcpSignalFile)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace mdfccpxcpbench
