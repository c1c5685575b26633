// The MDF 4.1 signal-logging file writer ("MDF_SIG_LOG_4_10") over CAN frames that a DBC file
// describes (16 messages of 8 bytes, four signals each, on two channels); in the second case
// four of the messages are multiplexed (a 2-bit switch, one signal of their own per value).
// Rate: five million frames through the whole writer (open, write, close) against the same
// frames through the bus-logging writer ("MDF_BUS_LOG_4_10"), measured in the same run (target
// ratio 2), and beside a plain write of the signal-logging file's own bytes in blocks of the
// same size, synced and renamed as the writer's close does: the physical limit.
// Memory: frames written until the file holds 1 GiB; the peak resident set at the end beside
// the one after the first 128 MiB (target: no growth, ratio at most 1.1).
#include "BenchSupport.h"
#include "MdfBusLoggingBenchFrames.h"

#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf41/MDFBusLoggingFile_4_10.h"
#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"
#include "messages/can/CANExtTraceMessage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mdfsiglogbench {

constexpr double kRateTarget = 2.0;
constexpr double kMemoryTarget = 1.1;
constexpr std::size_t kBlock = mdf41::MDFDataStream::kDefaultBlockLimit;
constexpr uint32_t kMessages = 16;

// A DBC file of kMessages messages 0x100.., each with two Intel and two Motorola signals; the
// first `multiplexed` of them have a switch in bits 0-1 and a signal per switch value as well.
std::string writeDbc(const std::filesystem::path& folder, uint32_t multiplexed) {
  const std::string path = (folder / "bench.dbc").string();
  std::ofstream out(path);
  out << "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
  for (uint32_t m = 0; m < kMessages; ++m) {
    out << "BO_ " << (0x100 + m) << " Msg" << m << ": 8 ECU\n";
    if (m < multiplexed) {
      out << " SG_ Mode" << m << " M : 0|2@1+ (1,0) [0|3] \"\" Vector__XXX\n";
      out << " SG_ Speed" << m << " : 8|16@1+ (0.5,0) [0|32767] \"km/h\" Vector__XXX\n";
      for (uint32_t value = 0; value < 4; ++value)
        out << " SG_ Value" << m << "_" << value << " m" << value << " : 24|" << 8 + 4 * value
            << "@1+ (1,0) [0|0] \"\" Vector__XXX\n";
      out << "\n";
      continue;
    }
    out << " SG_ Speed" << m << " : 0|16@1+ (0.5,0) [0|32767] \"km/h\" Vector__XXX\n";
    out << " SG_ Temp" << m << " : 23|8@0- (1,-40) [-168|87] \"degC\" Vector__XXX\n";
    out << " SG_ Torque" << m << " : 32|12@1- (0.25,0) [-512|511] \"Nm\" Vector__XXX\n";
    out << " SG_ Count" << m << " : 55|16@0+ (1,0) [0|65535] \"\" Vector__XXX\n\n";
  }
  return path;
}

std::vector<CANExtTraceMessage> frames(std::size_t count) {
  std::mt19937 random(53);
  std::vector<CANExtTraceMessage> out;
  out.reserve(count);
  uint8_t data[8];
  for (std::size_t i = 0; i < count; ++i) {
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    out.emplace_back(1700000000000000ull + i * 100, static_cast<uint8_t>(random() % 2), CAN_FRAME_RX, 0,
                     CAN_FORMAT_STANDARD, 8, 0x100 + static_cast<uint32_t>(random() % kMessages), data);
  }
  return out;
}


void writeSignals(const std::string& path, const std::string& dbc, const std::vector<CANExtTraceMessage>& list) {
  MDFSignalLoggingFile_4_10 writer;
  writer.addDatabase(CH_CAN, 0, dbc);
  writer.addDatabase(CH_CAN, 1, dbc);
  writer.open(path);
  for (const CANExtTraceMessage& m : list) writer.write(m);
  writer.close();
}

void BM_SignalLoggingCan(benchmark::State& state) {
  const std::filesystem::path folder = benchsupport::scratchFolder("mdf_siglog_bench");
  const std::string dbc = writeDbc(folder, static_cast<uint32_t>(state.range(1)));
  const std::vector<CANExtTraceMessage> list = frames(static_cast<std::size_t>(state.range(0)));
  const std::string signalPath = (folder / "signals.mf4").string();
  const std::string busPath = (folder / "bus.mf4").string();
  const std::string plainPath = (folder / "plain.bin").string();
  // The signal-logging file once, for the bytes of the plain write.
  writeSignals(signalPath, dbc, list);
  std::ifstream in(signalPath, std::ios::binary);
  const std::vector<char> fileBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  const auto [signalSeconds, busSeconds] = mdfbench::fastestPasses(
      state, [&] { writeSignals(signalPath, dbc, list); },
      [&] {
        MDFBusLoggingFile_4_10 writer;
        writer.open(busPath);
        for (const CANExtTraceMessage& m : list) writer.write(m);
        writer.close();
      });
  double plainSeconds = 1e30;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = benchsupport::Clock::now();
    mdfbench::plainWrite(plainPath, fileBytes, kBlock);
    plainSeconds = std::min(plainSeconds, benchsupport::secondsSince(start));
  }
  const double count = static_cast<double>(list.size());
  state.counters["frames_per_s"] = count / signalSeconds;
  state.counters["buslog_frames_per_s"] = count / busSeconds;
  state.counters["ratio_to_buslog"] = signalSeconds / busSeconds;
  // The target bounds the time beside the bus-logging writer's over the same frames; the limit
  // is a plain write of the signal-logging file's own bytes.
  state.counters["ratio_to_buslog_target"] = kRateTarget;
  state.counters["file_MiB"] = static_cast<double>(fileBytes.size()) / (1 << 20);
  benchsupport::reportLimit(state, count / plainSeconds, count / signalSeconds);
  std::filesystem::remove(signalPath);
  std::filesystem::remove(busPath);
  std::filesystem::remove(plainPath);
}

// Frames, multiplexed messages.
BENCHMARK(BM_SignalLoggingCan)
    ->Args({5'000'000, 0})
    ->Args({5'000'000, 4})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_SignalLoggingMemory(benchmark::State& state) {
  constexpr uint64_t kEarly = 128ull << 20;
  constexpr uint64_t kTotal = 1024ull << 20;
  const std::filesystem::path folder = benchsupport::scratchFolder("mdf_siglog_bench");
  const std::string dbc = writeDbc(folder, 0);
  std::vector<CANExtTraceMessage> list = frames(8192);
  const std::string path = (folder / "memory.mf4").string();
  double earlyPeakMiB = 0;
  double endPeakMiB = 0;
  uint64_t size = 0;
  // The peak of this run only, not of the frames the rate benchmark held.
  benchsupport::resetPeakResident();
  for (auto _ : state) {
    MDFSignalLoggingFile_4_10 writer;
    writer.addDatabase(CH_CAN, 0, dbc);
    writer.addDatabase(CH_CAN, 1, dbc);
    writer.open(path);
    uint64_t time = 1700000000000000ull;
    while (size < kTotal) {
      for (CANExtTraceMessage& m : list) {
        time += 100;
        m.setTimeStamp(time);
        writer.write(m);
      }
      size = writer.getFileSize();
      if (earlyPeakMiB == 0 && size >= kEarly) earlyPeakMiB = benchsupport::peakResidentSinceResetMiB();
    }
    writer.close();
    endPeakMiB = benchsupport::peakResidentSinceResetMiB();
  }
  std::filesystem::remove(path);
  state.counters["file_MiB"] = static_cast<double>(size) / (1 << 20);
  state.counters["peak_rss_at_128MiB_MiB"] = earlyPeakMiB;
  state.counters["peak_rss_at_end_MiB"] = endPeakMiB;
  state.counters["rss_growth_ratio"] = earlyPeakMiB > 0 ? endPeakMiB / earlyPeakMiB : 0;
  state.counters["target"] = kMemoryTarget;
}

BENCHMARK(BM_SignalLoggingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace mdfsiglogbench
