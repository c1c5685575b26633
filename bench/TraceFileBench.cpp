// Trace files: 200 MiB of CAN records (classic, extended and FD frames on four channels, with
// varied gaps) read as absolute-time records from a cached QDT file, beside the least work the
// reader's interface asks for, measured over the same bytes: into one record the caller keeps,
// a bare length-word walk; as a new record object each, the same walk that also allocates the
// two blocks such an object needs, copies the record into one and frees both (the bare walk is
// printed beside that row too). And the loader's raw reads of the same file gzip-compressed and
// in a zip, beside zcat and unzip -p of those files run as processes in the same run.

#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/KnownFolders.h"
#include "platform/Process.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileFormat.h"

namespace {

namespace F = TraceFileFormat;

constexpr size_t kContentBytes = 200u << 20;
constexpr double kReaderTargetRatio = 3.0;
constexpr double kLoaderTargetRatio = 1.3;
constexpr uint64_t kFileTime = 1700000000000000;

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

// A QDT file of about kContentBytes: header, file time, CAN records, end record.
std::vector<uint8_t> makeCanFile() {
  std::vector<uint8_t> out(F::kQdtMagic.begin(), F::kQdtMagic.end());
  const F::VersionBytes version = F::versionBytes(F::kQdtWriteVersion);
  out.insert(out.end(), version.begin(), version.end());
  out.reserve(kContentBytes + 128);
  uint8_t fileTime[8];
  writeUInt64BE(fileTime, kFileTime);
  putRecord(out, 0x88, 0, fileTime, sizeof fileTime);
  std::mt19937_64 random(20261217);
  static const uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};
  uint64_t time = 0;
  uint8_t payload[8 + 64];
  while (out.size() < kContentBytes) {
    time += 20 + random() % 900;
    const uint64_t kind = random() % 100;
    const bool fd = kind >= 85;
    const bool extended = kind >= 80 && kind < 85;
    const uint8_t length = fd ? kFdLengths[random() % 7] : static_cast<uint8_t>(random() % 9);
    uint32_t ident = extended ? static_cast<uint32_t>(random() & 0x1FFFFFFF) | (1u << 31)
                              : static_cast<uint32_t>(random() % 0x800);
    if (fd) ident |= 1u << 30;
    payload[0] = static_cast<uint8_t>(random() % 4);  // channel
    payload[1] = 0;                                    // data frame
    payload[2] = 0;                                    // state
    payload[3] = length;
    writeUInt32BE(payload + 4, ident);
    for (uint8_t i = 0; i < length; ++i) payload[8 + i] = static_cast<uint8_t>(random());
    putRecord(out, 0x0B, time, payload, 8u + length);
  }
  uint8_t checksum[4] = {};
  putRecord(out, 0xFF, time, checksum, sizeof checksum);
  return out;
}

// The input in memory and on disk (plain, gzip, zip), in a temporary folder removed at exit.
struct Inputs {
  std::vector<uint8_t> content;
  MemoryCache cache;
  std::string folder;
  std::string gz;
  std::string zip;

  Inputs() {
    registerAllMessageFactories();
    content = makeCanFile();
    cache.append(content.data(), content.size());
    std::string pattern = platform::systemTempFolder() + "/trace_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    gz = folder + "/trace.qdt.gz";
    gzFile out = gzopen(gz.c_str(), "wb6");
    if (out == nullptr) std::abort();
    for (size_t at = 0; at < content.size(); at += 1u << 20) {
      const unsigned n = static_cast<unsigned>(std::min<size_t>(1u << 20, content.size() - at));
      if (gzwrite(out, content.data() + at, n) != static_cast<int>(n)) std::abort();
    }
    gzclose(out);
    zip = folder + "/trace.zip";
    platform::ArchiveZipWriter writer(6);
    if (!writer.open(zip, false) || !writer.beginEntry("data/trace.qdt", std::time(nullptr)) ||
        !writer.write(content.data(), content.size()) || !writer.close()) {
      std::abort();
    }
  }
  ~Inputs() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Inputs& inputs() {
  static Inputs data;
  return data;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The limit: length words only, each record's length read and stepped over. The median of
// several runs, as for the reader, so that a busy moment on the machine moves neither alone.
double bareWalkRate(const std::vector<uint8_t>& bytes, int runs) {
  std::vector<double> rates;
  for (int run = 0; run < runs; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    size_t records = 0;
    uint64_t sum = 0;
    for (size_t at = F::kQdtHeaderSize; at + 2 <= bytes.size();) {
      const size_t size = readUInt16BE(bytes.data() + at) + 2u;
      if (at + size > bytes.size()) break;
      sum += bytes[at + 3];
      ++records;
      at += size;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(records);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    rates.push_back(static_cast<double>(bytes.size()) / elapsed.count());
  }
  return median(rates);
}

// The floor of a reader that hands out each record as an object of its own: the bare walk, and
// per record the two blocks such a record needs (one of MessageArray's size, one of the
// record's), the record copied into the second, both freed again.
double allocatingWalkRate(const std::vector<uint8_t>& bytes) {
  const auto begin = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (size_t at = F::kQdtHeaderSize; at + 2 <= bytes.size();) {
    const size_t size = readUInt16BE(bytes.data() + at) + 2u;
    if (at + size > bytes.size()) break;
    void* object = ::operator new(sizeof(MessageArray));
    auto* copy = static_cast<uint8_t*>(::operator new(size));
    std::memcpy(copy, bytes.data() + at, size);
    benchmark::DoNotOptimize(object);
    benchmark::DoNotOptimize(copy);
    sum += copy[3];
    ::operator delete(copy);
    ::operator delete(object);
    at += size;
  }
  benchmark::DoNotOptimize(sum);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
  return static_cast<double>(bytes.size()) / elapsed.count();
}

// Each iteration reads the whole file right after its limit over the same bytes: the bare
// walk where the interface hands out no objects, the allocating walk where it hands out one per
// record. The rate reported is the median of the iterations' rates, the limit the median of the
// walks, and the ratio the median of the iterations' own ratios, so a busy moment of the machine
// weighs on both sides of one ratio rather than on one side of the figure.
template <typename ReadAll>
void readCachedFile(benchmark::State& state, double allocsNeeded, ReadAll readAll) {
  Inputs& in = inputs();
  RdbTraceBlock block;
  const ChannelStartOffsets offsets;
  const ChannelMapping mapping;
  size_t records = 0;
  uint64_t allocated = 0;
  std::vector<double> rates;
  std::vector<double> limits;
  std::vector<double> ratios;
  std::vector<double> bareLimits;
  std::vector<double> bareRatios;
  for (auto _ : state) {
    bareLimits.push_back(bareWalkRate(in.content, 1));
    limits.push_back(allocsNeeded > 0 ? allocatingWalkRate(in.content) : bareLimits.back());
    QdtFileCache reader(in.cache);
    reader.setTraceBlock(&block);
    if (!reader.checkHeader()) {
      state.SkipWithError("header refused");
      return;
    }
    reader.setPosition(reader.getHeaderSize(), true);
    reader.setProcessedBytes(reader.getHeaderSize());
    if (!reader.readHeaderRecords(offsets, mapping)) {
      state.SkipWithError("no file time");
      return;
    }
    const uint64_t before = benchsupport::allocations();
    const auto begin = std::chrono::steady_clock::now();
    records = readAll(reader, offsets, mapping);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    allocated += benchsupport::allocations() - before;
    state.SetIterationTime(seconds);
    rates.push_back(static_cast<double>(in.content.size()) / seconds);
    ratios.push_back(limits.back() / rates.back());
    bareRatios.push_back(bareLimits.back() / rates.back());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.content.size()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["allocs_per_item"] = static_cast<double>(allocated) / static_cast<double>(records * state.iterations());
  state.counters["allocs_needed_per_item"] = allocsNeeded;
  const double rate = median(rates);
  state.counters["median_rate"] = rate;
  benchsupport::reportLimit(state, median(limits), rate, kReaderTargetRatio);
  state.counters["ratio"] = median(ratios);
  if (allocsNeeded > 0) {
    // Beside the row's own limit: how far the reader is from a walk that allocates nothing,
    // which no reader handing out new objects can reach.
    state.counters["bare_walk_limit"] = median(bareLimits);
    state.counters["bare_walk_ratio"] = median(bareRatios);
  }
}

// Records into one MessageArray the caller keeps, across files as across records: its buffer
// has room for the largest record from the start, as it has after the caller's first file (its
// growth within the first file is two allocations in millions of records, not one per record).
void BM_QdtFileCacheReuse(benchmark::State& state) {
  static const uint8_t kEmpty[14] = {0, 12};
  MessageArray record(kEmpty, sizeof kEmpty);
  record.getRawBytes().reserve(size_t{0xFFFF} + 2);
  readCachedFile(state, 0, [&record](QdtFileCache& reader, const ChannelStartOffsets& offsets, const ChannelMapping& mapping) {
    size_t records = 0;
    uint64_t sum = 0;
    while (reader.nextMessage(record, offsets, mapping)) {
      sum += record.getTimeStamp();
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    return records;
  });
}
BENCHMARK(BM_QdtFileCacheReuse)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// Each record a new MessageArray, as the trace source takes them: the record and its byte
// buffer are the two allocations each needs.
void BM_QdtFileCacheNew(benchmark::State& state) {
  readCachedFile(state, 2, [](QdtFileCache& reader, const ChannelStartOffsets& offsets, const ChannelMapping& mapping) {
    size_t records = 0;
    uint64_t sum = 0;
    while (std::unique_ptr<MessageArray> record = reader.nextMessage(offsets, mapping)) {
      sum += record->getTimeStamp();
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    return records;
  });
}
BENCHMARK(BM_QdtFileCacheNew)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// Seconds of the fastest of a few runs of a program whose output is thrown away.
double programSeconds(const std::vector<std::string>& arguments) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    platform::ProcessOptions options;
    options.arguments = arguments;
    options.stdoutMode = platform::OutputMode::Discard;
    options.stderrMode = platform::OutputMode::Discard;
    const auto begin = std::chrono::steady_clock::now();
    const platform::ProcessResult result = platform::runProcess(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!result.succeeded()) return 0;
    if (run == 0 || seconds < best) best = seconds;
  }
  return best;
}

// The loader thread's use: open, check the header, copy the records in big raw reads.
void loadRaw(benchmark::State& state, const std::string& path, const std::vector<std::string>& program) {
  Inputs& in = inputs();
  std::vector<uint8_t> buffer(8u << 20);
  uint64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    QDTraceFileLoader loader;
    if (!loader.open(path) || !loader.isValid()) {
      state.SkipWithError("the loader refused the file");
      return;
    }
    bytes = loader.getHeaderSize();
    for (uint64_t got; (got = loader.read(buffer.data(), buffer.size())) > 0;) bytes += got;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  if (bytes != in.content.size()) {
    state.SkipWithError("the loader delivered a different length");
    return;
  }
  const double limitSeconds = programSeconds(program);
  if (limitSeconds <= 0) {
    state.SkipWithError("the comparison program failed");
    return;
  }
  const double processed = static_cast<double>(state.iterations() * in.content.size());
  state.SetBytesProcessed(static_cast<int64_t>(processed));
  benchsupport::reportLimit(state, static_cast<double>(in.content.size()) / limitSeconds, processed / seconds,
                            kLoaderTargetRatio);
}

void BM_LoaderGzip(benchmark::State& state) {
  loadRaw(state, inputs().gz, {"zcat", inputs().gz});
}
BENCHMARK(BM_LoaderGzip)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoaderZip(benchmark::State& state) {
  loadRaw(state, inputs().zip + "/data/trace.qdt", {"unzip", "-p", inputs().zip, "data/trace.qdt"});
}
BENCHMARK(BM_LoaderZip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
