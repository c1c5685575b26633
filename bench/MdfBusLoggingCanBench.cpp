// CAN and CAN FD bus-logging groups: a mixed stream of classic and CAN FD frames (several
// identifiers, every length, transmitted and received) recorded into their two groups, which
// write records and payload values to the file in bounded blocks as they come, then place and
// write their blocks. Limit, measured in the same run: a plain write of the same record and
// payload bytes to a file in blocks of the same size. Target ratio 1.5.
// Zipped: the same groups with every data block zipped into a DZ block. Limit, measured in the
// same run: zlib's compress of the same bytes the groups zip, each group's record blocks
// transposed by the record length (made before the timed part) and its payload blocks as they
// are, written to a file. Target ratio 1.3.
// Memory: the same mix written until the file holds 2 GiB of records and payloads; the resident
// set at the end is reported beside the one after the first 256 MiB (target: no growth).
#include "BenchSupport.h"
#include "MdfBusLoggingBenchFrames.h"

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"
#include "messages/can/CANExtTraceMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

namespace mdfcanbench {

constexpr double kTarget = 1.5;
constexpr double kZippedTarget = 1.3;
constexpr std::size_t kBlock = mdf41::MDFDataStream::kDefaultBlockLimit;

std::vector<CANExtTraceMessage> frames(std::size_t count) { return mdfbench::canFrames(count, 37, 0, 1); }

// The record and payload bytes the groups write, composed field by field and written in blocks
// of kBlock.
uint64_t plainWrite(const std::string& path, const std::vector<CANExtTraceMessage>& messages) {
  std::vector<char> records;
  std::vector<char> values;
  records.reserve(kBlock + 64);
  values.reserve(kBlock + 64);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  uint64_t bytes = 0;
  auto flush = [&](std::vector<char>& buffer) {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    bytes += buffer.size();
    buffer.clear();
  };
  uint64_t valueOffset = 0;
  for (const CANExtTraceMessage& m : messages) {
    const bool fd = m.getFrameFormat() >= CAN_FORMAT_FD_STD;
    const uint64_t time = m.getTimeStamp() * 1000;
    const uint32_t id = m.getId();
    const uint8_t head[7] = {1, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                             static_cast<uint8_t>(id >> 24), m.getDlcCode(), m.getDlc()};
    const std::size_t at = records.size();
    records.resize(at + (fd ? 24 : 23));
    char* record = records.data() + at;
    std::memcpy(record, &time, 8);
    std::memcpy(record + 8, head, sizeof head);
    if (fd) {
      record[15] = 0x04;
      std::memcpy(record + 16, &valueOffset, 8);
      const uint32_t length = m.getDlc();
      const std::size_t valueAt = values.size();
      values.resize(valueAt + 4 + length);
      std::memcpy(values.data() + valueAt, &length, 4);
      std::memcpy(values.data() + valueAt + 4, m.getData(), length);
      valueOffset += 4 + length;
      if (values.size() >= kBlock) flush(values);
    } else {
      std::memcpy(record + 15, m.getData(), m.getDlc() < 8 ? m.getDlc() : 8);
    }
    if (records.size() >= kBlock) flush(records);
  }
  flush(records);
  flush(values);
  return bytes;
}

// The blocks the groups zip, as their data streams cut them (a block ends with the first record
// or value that reaches kBlock): the classic and the CAN FD group's records, 24 bytes each,
// transposed by that length (byte c of every record, for c = 0 .. 23), and the CAN FD payload
// values (a 32-bit length and the bytes) as they are.
std::vector<std::vector<uint8_t>> zipInput(const std::vector<CANExtTraceMessage>& messages) {
  constexpr std::size_t kRecord = 24;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t> classic, fd, values;
  uint64_t valueOffset = 0;
  auto transposed = [](const std::vector<uint8_t>& records) {
    const std::size_t rows = records.size() / kRecord;
    std::vector<uint8_t> out(records.size());
    for (std::size_t row = 0; row < rows; ++row)
      for (std::size_t column = 0; column < kRecord; ++column) out[column * rows + row] = records[row * kRecord + column];
    return out;
  };
  auto cut = [&](std::vector<uint8_t>& buffer, bool records) {
    if (buffer.size() < kBlock) return;
    blocks.push_back(records ? transposed(buffer) : buffer);
    buffer.clear();
  };
  auto put = [](std::vector<uint8_t>& to, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  for (const CANExtTraceMessage& m : messages) {
    const bool isFd = m.getFrameFormat() >= CAN_FORMAT_FD_STD;
    std::vector<uint8_t>& records = isFd ? fd : classic;
    cut(records, true);
    put(records, m.getTimeStamp() * 1000, 8);
    put(records, m.getChannel() + 1u, 1);
    put(records, m.getId(), 4);
    put(records, m.getDlcCode(), 1);
    const uint8_t flags = static_cast<uint8_t>((m.isExtendedId() ? 1 : 0) | m.getDirectionCode() << 1);
    if (isFd) {
      put(records, m.getDlc(), 1);
      put(records, flags | 0x08u | (m.isBitRateSwitch() ? 0x10u : 0u) | (m.isErrorStateIndicator() ? 0x20u : 0u), 1);
      cut(values, false);
      put(records, valueOffset, 8);
      valueOffset += 4u + m.getDlc();
      put(values, m.getDlc(), 4);
      values.insert(values.end(), m.getData(), m.getData() + m.getDlc());
    } else {
      const uint8_t stored = std::min<uint8_t>(m.getDlc(), 8);
      put(records, stored, 1);
      records.insert(records.end(), m.getData(), m.getData() + stored);
      records.insert(records.end(), 8 - stored, 0);
      put(records, flags, 1);
    }
  }
  if (!classic.empty()) blocks.push_back(transposed(classic));
  if (!fd.empty()) blocks.push_back(transposed(fd));
  if (!values.empty()) blocks.push_back(values);
  return blocks;
}

// zlib's compress of each block, written to a file: the bytes zlib made.
uint64_t zlibWrite(const std::string& path, const std::vector<std::vector<uint8_t>>& blocks) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<Bytef> packed(compressBound(2 * kBlock));
  uint64_t bytes = 0;
  for (const std::vector<uint8_t>& block : blocks) {
    uLongf size = static_cast<uLongf>(packed.size());
    compress(packed.data(), &size, block.data(), block.size());
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(size));
    bytes += size;
  }
  return bytes;
}

// Places the two groups behind what the stream holds (on an 8-byte boundary) and writes them.
void closeGroups(std::ofstream& out, MDFMsgDGBlockBusLoggingCan_4_10& classic, MDFMsgDGBlockBusLoggingCanFD_4_10& fd) {
  int64_t position = static_cast<int64_t>(out.tellp());
  position += (8 - position % 8) % 8;
  out << std::string(static_cast<std::size_t>(position - out.tellp()), '\0');
  classic.calcFilePositions(position);
  fd.setLastDGBlock(true);
  fd.calcFilePositions(position);
  classic.writeBlocks(out);
  fd.writeBlocks(out);
}

uint64_t groupsWrite(const std::string& path, const std::vector<CANExtTraceMessage>& messages, bool zipped = false) {
  LogInstance manager("bench", "can");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << std::string(168, '\0');  // identification and header in front
  const CANExtTraceMessage& first = messages.front();
  MDFMsgDGBlockBusLoggingCan_4_10 classic(first, "Bench", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, &manager,
                                          &out);
  MDFMsgDGBlockBusLoggingCanFD_4_10 fd(first, "Bench", &manager, &out);
  classic.getRecords().setZipped(zipped);
  fd.getRecords().setZipped(zipped);
  fd.getDataBytesChannel()->getSignalData().setZipped(zipped);
  uint64_t bytes = 0;
  for (const CANExtTraceMessage& m : messages) {
    if (m.getFrameFormat() >= CAN_FORMAT_FD_STD) {
      bytes += fd.addData(m, m.getTimeStamp() * 1000);
    } else {
      bytes += classic.addData(m, m.getTimeStamp() * 1000);
    }
  }
  closeGroups(out, classic, fd);
  return bytes;
}

void BM_CanAndCanFdBusLoggingMemory(benchmark::State& state) {
  constexpr uint64_t kEarly = 256ull << 20;
  constexpr uint64_t kTotal = 2048ull << 20;
  const std::vector<CANExtTraceMessage> mix = frames(4096);
  const std::string path = (benchsupport::scratchFolder("mdf_buslog_can_bench") / "memory.mf4").string();
  double earlyMiB = 0;
  double endMiB = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    LogInstance manager("bench", "can");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(168, '\0');
    MDFMsgDGBlockBusLoggingCan_4_10 classic(mix.front(), "Bench", MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames,
                                            &manager, &out);
    MDFMsgDGBlockBusLoggingCanFD_4_10 fd(mix.front(), "Bench", &manager, &out);
    bytes = 0;
    uint64_t time = 0;
    while (bytes < kTotal) {
      for (const CANExtTraceMessage& m : mix) {
        time += 100000;
        bytes += m.getFrameFormat() >= CAN_FORMAT_FD_STD ? fd.addData(m, time) : classic.addData(m, time);
      }
      if (earlyMiB == 0 && bytes >= kEarly) earlyMiB = benchsupport::residentMiB();
    }
    closeGroups(out, classic, fd);
    endMiB = benchsupport::residentMiB();
  }
  state.counters["input_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["rss_at_256MiB_MiB"] = earlyMiB;
  state.counters["rss_at_end_MiB"] = endMiB;
  state.counters["rss_growth_ratio"] = earlyMiB > 0 ? endMiB / earlyMiB : 0;
  state.counters["target"] = 1.1;
}

BENCHMARK(BM_CanAndCanFdBusLoggingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CanAndCanFdBusLogging(benchmark::State& state) {
  const std::vector<CANExtTraceMessage> messages = frames(static_cast<std::size_t>(state.range(0)));
  const std::string path = (benchsupport::scratchFolder("mdf_buslog_can_bench") / "out.mf4").string();
  uint64_t bytes = 0;
  const auto [groupSeconds, plainSeconds] = mdfbench::fastestPasses(
      state, [&] { bytes = groupsWrite(path, messages); }, [&] { plainWrite(path, messages); });
  const double frameCount = static_cast<double>(messages.size());
  const double rate = frameCount / groupSeconds;
  const double limit = frameCount / plainSeconds;
  state.counters["frames_per_s"] = rate;
  state.counters["bytes"] = static_cast<double>(bytes);
  benchsupport::reportLimit(state, limit, rate, kTarget);
}

BENCHMARK(BM_CanAndCanFdBusLogging)->Arg(10'000'000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CanAndCanFdBusLoggingZipped(benchmark::State& state) {
  const std::vector<CANExtTraceMessage> messages = frames(static_cast<std::size_t>(state.range(0)));
  const std::string path = (benchsupport::scratchFolder("mdf_buslog_can_bench") / "zipped.mf4").string();
  const std::vector<std::vector<uint8_t>> blocks = zipInput(messages);
  uint64_t fileBytes = 0;
  uint64_t zlibBytes = 0;
  const auto [groupSeconds, zlibSeconds] = mdfbench::fastestPasses(
      state, [&] { groupsWrite(path, messages, true); },
      [&] {
        fileBytes = std::filesystem::file_size(path);
        zlibBytes = zlibWrite(path, blocks);
      });
  const double frameCount = static_cast<double>(messages.size());
  const double rate = frameCount / groupSeconds;
  const double limit = frameCount / zlibSeconds;
  state.counters["frames_per_s"] = rate;
  state.counters["file_MiB"] = static_cast<double>(fileBytes) / (1 << 20);
  state.counters["zlib_MiB"] = static_cast<double>(zlibBytes) / (1 << 20);
  benchsupport::reportLimit(state, limit, rate, kZippedTarget);
}

BENCHMARK(BM_CanAndCanFdBusLoggingZipped)->Arg(10'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace mdfcanbench
