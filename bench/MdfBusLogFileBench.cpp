// The MDF 4.1 bus-logging file writer as a conversion drives it: open, a realistic mix of
// records (classic and CAN FD frames on four channels, LIN frames, Ethernet frames, analog
// samples, now and then a marker), close with its rename.
// Memory: the mix written until the records and payloads in the file reach 2 GiB; the peak
// resident set at the end is reported beside the one after the first 256 MiB and beside the
// input size (target: no growth, ratio at most 1.1).
// Rate: two million frames of the mix against a plain write of the same record and payload
// bytes to a file in blocks of the same size, measured in the same run (target ratio 1.5).
// CAN rate: ten million classic and CAN FD frames on four channels through the whole writer
// (open, write, close with its sync and rename) against the same plain write of their record
// and payload bytes, synced and renamed as well (target ratio 1.5).
#include "BenchSupport.h"
#include "MdfBusLoggingBenchFrames.h"

#include "mdf/mdf41/MDFBusLoggingFile_4_10.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mdfbuslogfilebench {

constexpr double kRateTarget = 1.5;
constexpr double kMemoryTarget = 1.1;
constexpr std::size_t kBlock = mdf41::MDFDataStream::kDefaultBlockLimit;

// The mix, 100 µs apart from start on; its record and payload bytes into *plainBytes.
std::vector<std::unique_ptr<MessageBase>> mix(std::size_t count, uint64_t start, std::vector<char>* plainBytes) {
  std::mt19937 random(41);
  const uint8_t fdLengths[] = {0, 8, 12, 16, 20, 24, 32, 48, 64};
  std::vector<std::unique_ptr<MessageBase>> out;
  out.reserve(count);
  uint8_t data[1500];
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (std::size_t i = 0; i < count; ++i) {
    // Fresh bytes where frames differ most; longer Ethernet payloads keep the earlier ones.
    for (std::size_t b = 0; b < 64; ++b) data[b] = static_cast<uint8_t>(random());
    const uint64_t t = start + i * 100;
    // A marker now and then, as a driver sets them: once per mix.
    const unsigned pick = i == count / 2 ? 100 : random() % 99;
    std::size_t recordBytes = 0;
    std::size_t payloadBytes = 0;
    if (pick < 85) {
      const bool fd = random() % 3 == 0;
      const int32_t format = fd ? (random() % 2 ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD)
                                : (random() % 4 == 0 ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD);
      const uint8_t length = fd ? fdLengths[random() % sizeof fdLengths] : static_cast<uint8_t>(random() % 9);
      out.push_back(std::make_unique<CANExtTraceMessage>(t, static_cast<uint8_t>(random() % 4),
                                                         random() % 5 == 0 ? CAN_FRAME_TX : CAN_FRAME_RX,
                                                         static_cast<uint8_t>(random() & 0xC0), format, length,
                                                         static_cast<uint32_t>(random()), data));
      // Classic and CAN FD records alike: 8 time bytes and 16 of the frame.
      recordBytes = 24;
      payloadBytes = fd ? 4u + length : 0;
    } else if (pick < 93) {
      const std::size_t held = 1 + random() % 9;
      auto lin = std::make_unique<LINTraceMessage>(t, 0, 0, 52, 4000, 13, 1, 2000,
                                                   static_cast<uint8_t>(random() & 0x3F), data, held);
      // Frames and checksum errors 37 bytes, wake-ups 9, the error records 10.
      switch (lin->getFrameKind(false)) {
        case LINTraceMessage::FrameKind::Frame:
        case LINTraceMessage::FrameKind::ChecksumError:
          recordBytes = 37;
          break;
        case LINTraceMessage::FrameKind::WakeUp:
          recordBytes = 9;
          break;
        case LINTraceMessage::FrameKind::ReceptionError:
        case LINTraceMessage::FrameKind::NoResponse:
          recordBytes = 10;
          break;
      }
      out.push_back(std::move(lin));
    } else if (pick < 97) {
      const std::size_t length = 60 + random() % 1440;
      data[12] = 0x08;
      data[13] = 0x00;
      out.push_back(std::make_unique<EthernetTraceMessage_RX>(t, 0, ETHPROTO_SPYMODE, data, data + length));
      recordBytes = 35;
      payloadBytes = 4 + length - 14;
    } else if (pick < 100) {
      auto analog = std::make_unique<AnalogTraceMessage>(t);
      AnalogTraceMessage::portDescriptor_t entry;
      entry.portNumber = static_cast<uint16_t>(random() % 4);
      entry.direction = AnalogTraceMessage::PORT_DIR_IN;
      entry.value = static_cast<int32_t>(random());
      entry.exponent = -3;
      entry.unit = AnalogTraceMessage::UNIT_VOLT;
      analog->addPort(entry);
      out.push_back(std::move(analog));
      recordBytes = 16;
    } else {
      out.push_back(std::make_unique<MarkerMessage>(static_cast<uint16_t>(i), t));
    }
    if (plainBytes != nullptr) {
      // Stand-ins of the same sizes: the limit is the cost of moving the bytes to the file.
      plainBytes->insert(plainBytes->end(), data, data + std::min<std::size_t>(recordBytes, sizeof data));
      plainBytes->insert(plainBytes->end(), data, data + std::min<std::size_t>(payloadBytes, sizeof data));
    }
  }
  return out;
}


// Record and payload bytes of the frames as the writer stores them, in stand-ins of the same
// sizes: the limit is the cost of moving the bytes to the file.
std::vector<char> canPlainBytes(const std::vector<CANExtTraceMessage>& frames) {
  std::vector<char> bytes;
  for (const CANExtTraceMessage& m : frames) {
    const bool fd = m.getFrameFormat() >= CAN_FORMAT_FD_STD;
    const auto* data = reinterpret_cast<const char*>(m.getData());
    bytes.insert(bytes.end(), data, data + 24);
    if (fd) {
      bytes.insert(bytes.end(), data, data + 4);
      bytes.insert(bytes.end(), data, data + m.getDlc());
    }
  }
  return bytes;
}

const MessageBase& messageOf(const MessageBase& message) { return message; }
const MessageBase& messageOf(const std::unique_ptr<MessageBase>& message) { return *message; }

// The writer over every message, a pass each, against plainWrite of plainBytes.
template <class Messages>
void rateAgainstPlain(benchmark::State& state, const Messages& messages, const std::vector<char>& plainBytes,
                      const std::string& name) {
  const std::filesystem::path folder = benchsupport::scratchFolder("mdf_buslog_file_bench");
  const std::string path = (folder / (name + ".mf4")).string();
  const std::string plainPath = (folder / (name + ".bin")).string();
  const auto [writerSeconds, plainSeconds] = mdfbench::fastestPasses(
      state,
      [&] {
        MDFBusLoggingFile_4_10 writer;
        writer.open(path);
        for (const auto& m : messages) writer.write(messageOf(m));
        writer.close();
      },
      [&] { mdfbench::plainWrite(plainPath, plainBytes, kBlock); });
  std::filesystem::remove(path);
  std::filesystem::remove(plainPath);
  const double count = static_cast<double>(messages.size());
  state.counters["records_per_s"] = count / writerSeconds;
  state.counters["input_MiB"] = static_cast<double>(plainBytes.size()) / (1 << 20);
  benchsupport::reportLimit(state, count / plainSeconds, count / writerSeconds, kRateTarget);
}

void BM_BusLoggingFileMemory(benchmark::State& state) {
  constexpr uint64_t kEarly = 256ull << 20;
  constexpr uint64_t kTotal = 2048ull << 20;
  std::vector<std::unique_ptr<MessageBase>> messages = mix(8192, 0, nullptr);
  const std::string path = (benchsupport::scratchFolder("mdf_buslog_file_bench") / "memory.mf4").string();
  double earlyPeakMiB = 0;
  double endPeakMiB = 0;
  uint64_t input = 0;
  for (auto _ : state) {
    MDFBusLoggingFile_4_10 writer;
    writer.open(path);
    const uint64_t headerBytes = writer.getFileSize();
    uint64_t time = 1700000000000000ull;
    while (input < kTotal) {
      for (const auto& m : messages) {
        time += 100;
        m->setTimeStamp(time);
        writer.write(*m);
      }
      input = writer.getFileSize() - headerBytes;
      if (earlyPeakMiB == 0 && input >= kEarly) earlyPeakMiB = benchsupport::peakResidentMiB();
    }
    writer.close();
    endPeakMiB = benchsupport::peakResidentMiB();
  }
  state.counters["input_MiB"] = static_cast<double>(input) / (1 << 20);
  state.counters["peak_rss_at_256MiB_MiB"] = earlyPeakMiB;
  state.counters["peak_rss_at_end_MiB"] = endPeakMiB;
  state.counters["rss_growth_ratio"] = earlyPeakMiB > 0 ? endPeakMiB / earlyPeakMiB : 0;
  state.counters["target"] = kMemoryTarget;
}

BENCHMARK(BM_BusLoggingFileMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BusLoggingFile(benchmark::State& state) {
  std::vector<char> plainBytes;
  const std::vector<std::unique_ptr<MessageBase>> messages =
      mix(static_cast<std::size_t>(state.range(0)), 1700000000000000ull, &plainBytes);
  rateAgainstPlain(state, messages, plainBytes, "mix");
}

BENCHMARK(BM_BusLoggingFile)->Arg(2'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BusLoggingFileCan(benchmark::State& state) {
  const std::vector<CANExtTraceMessage> messages =
      mdfbench::canFrames(static_cast<std::size_t>(state.range(0)), 43, 1700000000000000ull, 4);
  rateAgainstPlain(state, messages, canPlainBytes(messages), "can");
}

BENCHMARK(BM_BusLoggingFileCan)->Arg(10'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace mdfbuslogfilebench
