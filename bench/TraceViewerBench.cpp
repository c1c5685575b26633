// Trace viewer: opening a 200 MiB QDT file (the data read into memory and the preliminary
// index) beside a bare length-word walk of the same file read in the same chunks, measured in
// the same iteration; the full index the model thread then builds (every record decoded),
// reported beside the same walk; and paging through the ready view, 100 lines a page at
// random places, beside decoding and formatting the same records straight from their bytes.
//
// The file mixes CAN frames (classic, extended, FD) on four channels, LIN frames, markers and
// uncompressed containers of packed CAN frames, with varied gaps; it is written once into the
// program's scratch folder. Rates are medians of the iterations; the first iteration also pays
// for mapping the fresh memory that later ones find in the chunk pool.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "conversion/text/MessageTextFormatter.h"
#include "conversion/viewer/TraceViewerModel.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "tracefiles/TraceFileFormat.h"

namespace traceviewerbench {

namespace F = TraceFileFormat;

constexpr size_t kContentBytes = 200u << 20;
constexpr double kIndexTargetRatio = 3.0;
constexpr uint64_t kFileTime = 1700000000000000;
constexpr size_t kChunk = 10u << 20;
constexpr int kPages = 200;
constexpr int kLinesPerPage = 100;

void putRecord(std::vector<uint8_t>& out, uint16_t id, uint64_t relativeTime, const uint8_t* payload, size_t n) {
  const size_t at = out.size();
  out.resize(at + F::kRecordHeaderSize + n);
  uint8_t* p = out.data() + at;
  writeUInt16BE(p, static_cast<uint16_t>(12 + n));
  writeUInt16BE(p + 2, id);
  writeUInt16BE(p + 4, 0);
  writeUInt64BE(p + 6, relativeTime);
  if (n > 0) std::memcpy(p + F::kRecordHeaderSize, payload, n);
}

void putMessage(std::vector<uint8_t>& out, const MessageBase& message) { message.serialize(out, false, true); }

std::string makeFile(const std::string& path) {
  std::vector<uint8_t> out;
  out.reserve(kContentBytes + (1u << 20));
  out.insert(out.end(), F::kQdtMagic.begin(), F::kQdtMagic.end());
  const F::VersionBytes version = F::versionBytes(F::kQdtWriteVersion);
  out.insert(out.end(), version.begin(), version.end());
  uint8_t fileTime[8];
  writeUInt64BE(fileTime, kFileTime);
  putRecord(out, 0x88, 0, fileTime, sizeof fileTime);
  std::mt19937_64 random(20261218);
  static const uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  uint64_t time = 0;
  uint8_t payload[8 + 64];
  uint16_t marker = 0;
  while (out.size() < kContentBytes) {
    time += 20 + random() % 900;
    const uint64_t kind = random() % 1000;
    if (kind < 8) {
      putMessage(out, MarkerMessage(++marker, time));
      continue;
    }
    if (kind < 60) {
      const uint8_t data[4] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 0x5A, 0xA5};
      putMessage(out, LINTraceMessage(time, static_cast<uint8_t>(random() % 2), 0, 52, 1200, 100, 50, 400,
                                      static_cast<uint8_t>(random() % 60), data, sizeof data));
      continue;
    }
    if (kind < 90) {
      std::vector<std::unique_ptr<MessageBase>> packed;
      std::vector<const MessageBase*> pointers;
      const size_t n = 2 + random() % 6;
      for (size_t i = 0; i < n; ++i) {
        uint8_t data[8];
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        packed.push_back(std::make_unique<CANExtTraceMessage>(time + i * 10, static_cast<uint8_t>(random() % 4), 0, 0,
                                                              CAN_FORMAT_STANDARD, 8,
                                                              static_cast<uint32_t>(random() % 0x800), data));
        pointers.push_back(packed.back().get());
      }
      ContainerMessage container(false, pointers);
      container.setTimeStamp(time);
      putMessage(out, container);
      continue;
    }
    const bool fd = kind >= 850;
    const bool extended = kind >= 800 && kind < 850;
    const uint8_t length = fd ? kFdLengths[random() % 7] : static_cast<uint8_t>(random() % 9);
    uint32_t ident = extended ? static_cast<uint32_t>(random() & 0x1FFFFFFF) | (1u << 31)
                              : static_cast<uint32_t>(random() % 0x800);
    if (fd) ident |= 1u << 30;
    payload[0] = static_cast<uint8_t>(random() % 4);
    payload[1] = 0;
    payload[2] = 0;
    payload[3] = length;
    writeUInt32BE(payload + 4, ident);
    for (uint8_t i = 0; i < length; ++i) payload[8 + i] = static_cast<uint8_t>(random());
    putRecord(out, 0x0B, time, payload, 8u + length);
  }
  uint8_t checksum[4] = {};
  putRecord(out, 0xFF, time, checksum, sizeof checksum);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) std::abort();
  return path;
}

const std::string& inputPath() {
  static const std::string path = [] {
    // Decoding as after library start-up: undecodable records are kept as invalid messages.
    registerAllMessageFactories();
    setInvalidMessageMode(1);
    return makeFile((benchsupport::scratchFolder("trace_viewer_bench") / "trace.qdt").string());
  }();
  return path;
}

double seconds(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The limit: the file read in the model's chunk size and every length word stepped over,
// across chunk ends. Returns the seconds and the records met.
double bareWalk(const std::string& path, std::vector<uint8_t>& buffer, size_t& records) {
  const auto begin = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  buffer.resize(kChunk);
  uint64_t position = 0;   // of the next record in the file
  uint64_t chunkStart = 0;
  uint8_t carry[2] = {};
  size_t carried = 0;
  records = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    const uint64_t chunkEnd = chunkStart + static_cast<uint64_t>(got);
    if (position < F::kQdtHeaderSize) position = F::kQdtHeaderSize;
    while (position < chunkEnd) {
      uint16_t length = 0;
      const uint64_t at = position - chunkStart;
      if (carried == 1) {
        carry[1] = buffer[0];
        length = readUInt16BE(carry);
        carried = 0;
      } else if (position + 2 <= chunkEnd) {
        length = readUInt16BE(buffer.data() + at);
      } else {
        carry[0] = buffer[at];
        carried = 1;
        break;
      }
      ++records;
      position += length + 2u;
    }
    chunkStart = chunkEnd;
  }
  ::close(fd);
  benchmark::DoNotOptimize(records);
  return seconds(begin);
}

std::vector<double> sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

double median(const std::vector<double>& values) {
  const std::vector<double> s = sorted(values);
  return s.empty() ? 0 : s[s.size() / 2];
}

void BM_OpenAndPage(benchmark::State& state) {
  const std::string& path = inputPath();
  std::vector<uint8_t> buffer;
  std::vector<double> walks, opens, fullIndexes, pages, pageLimits, ratios;
  size_t records = 0;
  int32_t entries = 0;
  std::mt19937 random(7);
  for (auto _ : state) {
    walks.push_back(bareWalk(path, buffer, records));
    TraceViewerModel model;
    auto begin = std::chrono::steady_clock::now();
    entries = model.open(path);
    opens.push_back(seconds(begin));
    if (entries <= 0) {
      state.SkipWithError("open failed");
      return;
    }
    state.SetIterationTime(opens.back());
    ratios.push_back(opens.back() / walks.back());
    // The model thread started at open; applyFilter waits for it.
    model.applyFilter();
    fullIndexes.push_back(seconds(begin));

    const int32_t count = static_cast<int32_t>(model.getFilteredCount());
    std::vector<int32_t> starts;
    for (int p = 0; p < kPages; ++p) starts.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(count - kLinesPerPage)));
    bool error = false;
    size_t characters = 0;
    begin = std::chrono::steady_clock::now();
    for (int32_t start : starts) {
      for (int32_t i = start; i < start + kLinesPerPage; ++i) characters += model.getMessageText(i, error, false).size();
    }
    pages.push_back(seconds(begin) / kPages);
    benchmark::DoNotOptimize(characters);

    // Limit of a page: the same work without the model: each of 100 records of the file in
    // memory decoded from its bytes and formatted, by a formatter of its own.
    MessageTextFormatter formatter;
    TextLine line;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(kChunk);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    begin = std::chrono::steady_clock::now();
    for (int p = 0; p < kPages; ++p) {
      size_t at = F::kQdtHeaderSize;
      for (int i = 0; i < kLinesPerPage && at + 2 <= head.size(); ++i) {
        const size_t size = readUInt16BE(head.data() + at) + 2u;
        std::unique_ptr<MessageBase> message = createMessage(head.data() + at, size);
        line.clear();
        if (message) formatter.format(*message, line);
        characters += line.size();
        at += size;
      }
    }
    pageLimits.push_back(seconds(begin) / kPages);
    benchmark::DoNotOptimize(characters);
  }
  const double fileBytes = static_cast<double>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
  state.SetBytesProcessed(static_cast<int64_t>(fileBytes) * state.iterations());
  state.counters["records"] = static_cast<double>(records);
  state.counters["entries"] = static_cast<double>(entries);
  // Rates in bytes per second: the viewer's open, the limit, and their ratio (time / time).
  benchsupport::reportLimit(state, fileBytes / median(walks), fileBytes / median(opens), kIndexTargetRatio);
  state.counters["ratio"] = median(ratios);
  state.counters["walk_s"] = median(walks);
  state.counters["open_s"] = median(opens);
  state.counters["full_index_s"] = median(fullIndexes);
  state.counters["full_index_ratio"] = median(fullIndexes) / median(walks);
  state.counters["page_ms"] = median(pages) * 1000.0;
  state.counters["page_limit_ms"] = median(pageLimits) * 1000.0;
}

BENCHMARK(BM_OpenAndPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace traceviewerbench
