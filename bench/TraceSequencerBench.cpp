// The time merge of N trace sources (N = 1 ... 64), each a chain of real QDT and XQDT files
// on disk with mixed CAN, CAN FD, LIN and Ethernet records whose time stamps change by random
// steps. One iteration initialises a sequencer (its loader threads read the files) and takes
// every record. The limit: a plain k-way heap merge of the same time stamps, already decoded,
// in memory. Beside the rate of the whole (files read by the loader threads included),
// merge_rate is the rate on the merging thread's own CPU time and cpu_rate the rate on the CPU
// time of every thread of the process (which a busy machine disturbs less than the wall clock);
// init_ms is the wall time of initialise, which waits for every source's first file.
//
// BM_SequencerReadAhead: the read-ahead a conversion reads through (the reading thread taking
// the records from the sequencer, the decoding threads), every message dropped at once, over one
// source's chain of 32 MiB files of classic CAN frames and, one record in eight, an Ethernet
// frame of 60 to 1514 bytes. Rates are MB of trace data per second. The limit: the same files'
// bytes read with plain reads into one buffer, as the loader threads read them. cpu_rate is the
// rate on the CPU time of every thread of the process.

#include <fcntl.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <algorithm>
#include <map>
#include <unistd.h>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "TraceRecordWriter.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/SequencerReadAhead.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSequencer2.h"

namespace {

namespace fs = std::filesystem;
namespace F = TraceFileFormat;

constexpr uint64_t kBenchStart = 1700000000000000;
constexpr size_t kTotalRecords = 2000000;
constexpr int kFilesPerSource = 3;

// One file: header, file-time record, the records, end record.
void benchWriteFile(const std::string& path, bool extended, const std::vector<uint64_t>& times, std::mt19937_64& rng) {
  std::vector<uint8_t> out;
  const auto& magic = extended ? F::kXqdtMagic : F::kQdtMagic;
  out.insert(out.end(), magic.begin(), magic.end());
  const auto version = F::versionBytes(extended ? F::kXqdtWriteVersion : F::kQdtWriteVersion);
  out.insert(out.end(), version.begin(), version.end());
  if (extended) out.resize(F::kXqdtHeaderSize, 0);
  const uint64_t fileTime = F::fileTimeFor(times.front());
  uint8_t word[8];
  writeUInt64BE(word, fileTime);
  benchsupport::putTraceRecord(out, 0x88, extended ? times.front() - fileTime : 0, word, 8);
  uint8_t payload[1600];
  for (auto& b : payload) b = static_cast<uint8_t>(rng());
  for (uint64_t t : times) {
    // New bytes at the front of every record; the rest of the pool changes position by length.
    for (size_t i = 0; i < 16; ++i) payload[i] = static_cast<uint8_t>(rng());
    const unsigned kind = static_cast<unsigned>(rng() % 10);
    if (kind < 5) {  // CAN: channel, flags, DLC, identifier, up to 8 bytes
      const size_t n = rng() % 9;
      payload[0] = static_cast<uint8_t>(rng() % 8);
      payload[3] = static_cast<uint8_t>(n);
      payload[4] &= 0x1F;
      benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 8 + n);
    } else if (kind < 7) {  // CAN FD
      const size_t n = 12 + rng() % 53;
      payload[0] = static_cast<uint8_t>(rng() % 8);
      payload[3] = static_cast<uint8_t>(n);
      payload[4] = static_cast<uint8_t>((payload[4] & 0x1F) | 0x40);
      benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 8 + n);
    } else if (kind < 9) {  // LIN
      benchsupport::putTraceRecord(out, 0x06, t - fileTime, payload, 4 + rng() % 9);
    } else {  // Ethernet frame
      benchsupport::putTraceRecord(out, 0x04, t - fileTime, payload, 64 + rng() % 1450);
    }
  }
  uint8_t checksum[4] = {0, 0, 0, 0};
  benchsupport::putTraceRecord(out, 0xFF, times.back() - fileTime, checksum, 4);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                               static_cast<std::streamsize>(out.size()));
}

struct BenchSet {
  fs::path folder;
  std::vector<RdbTraceBlockTbl> lists;
  std::vector<std::vector<uint64_t>> times;  // per source, every record's time, the end records' too
  size_t records = 0;                        // what the sequencer hands out
};

// The files of every N, removed when the program ends.
struct BenchSets {
  ~BenchSets() {
    std::error_code ec;
    for (auto& [n, set] : sets) fs::remove_all(set.folder, ec);
  }
  std::map<int, BenchSet> sets;
};

// Written once per N; the files stay for the whole run.
const BenchSet& benchSet(int sources) {
  static BenchSets all;
  auto& sets = all.sets;
  auto found = sets.find(sources);
  if (found != sets.end()) return found->second;
  BenchSet& set = sets[sources];
  set.folder = fs::temp_directory_path() / ("krnx-seq-bench-" + std::to_string(::getpid()) + "-" + std::to_string(sources));
  fs::create_directories(set.folder);
  std::mt19937_64 rng(4711 + static_cast<uint64_t>(sources));
  const size_t perFile = kTotalRecords / static_cast<size_t>(sources) / kFilesPerSource;
  uint64_t entryId = 1;
  for (int s = 0; s < sources; ++s) {
    set.lists.emplace_back();
    set.times.emplace_back();
    uint64_t t = kBenchStart + rng() % 1000;
    for (int f = 0; f < kFilesPerSource; ++f) {
      std::vector<uint64_t> times;
      for (size_t r = 0; r < perFile; ++r) {
        t += rng() % 4 == 0 ? 0 : rng() % 200;  // bursts with equal stamps, else up to 200 µs
        times.push_back(t);
      }
      const bool extended = (s + f) % 2 == 1;
      std::string name = "s";
      name += std::to_string(s);
      name += '_';
      name += std::to_string(f);
      name += extended ? ".xqdt" : ".qdt";
      benchWriteFile((set.folder / name).string(), extended, times, rng);
      RdbTraceBlock b;
      b.DataBaseEntryId = entryId++;
      b.LoggerModuleName = "module" + std::to_string(s);
      b.FilePath = set.folder.string() + "/";
      b.FileName = name;
      b.DataSize = b.DataFileSize = fs::file_size(set.folder / name);
      set.lists.back().push_back(b);
      times.push_back(times.back());  // the end record
      set.times.back().insert(set.times.back().end(), times.begin(), times.end());
      set.records += times.size();
    }
  }
  return set;
}

// The limit: a k-way heap merge of the decoded time stamps, the same sizes and order.
size_t benchHeapMerge(const std::vector<std::vector<uint64_t>>& times, uint64_t& check) {
  using Head = std::pair<uint64_t, uint32_t>;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heap;
  std::vector<size_t> pos(times.size(), 0);
  for (uint32_t i = 0; i < times.size(); ++i) {
    if (!times[i].empty()) heap.emplace(times[i][0], i);
  }
  size_t n = 0;
  while (!heap.empty()) {
    const Head top = heap.top();
    heap.pop();
    check += top.first;
    ++n;
    if (++pos[top.second] < times[top.second].size()) heap.emplace(times[top.second][pos[top.second]], top.second);
  }
  return n;
}

void BM_SequencerMerge(benchmark::State& state) {
  registerAllMessageFactories();
  const int sources = static_cast<int>(state.range(0));
  const BenchSet& set = benchSet(sources);

  // The limit, measured here on the same stamps.
  uint64_t check = 0;
  size_t merged = 0;
  const auto limitStart = std::chrono::steady_clock::now();
  int limitRounds = 0;
  do {
    merged = benchHeapMerge(set.times, check);
    ++limitRounds;
  } while (std::chrono::steady_clock::now() - limitStart < std::chrono::milliseconds(300));
  const double limitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - limitStart).count();
  benchmark::DoNotOptimize(check);

  size_t handed = 0;
  timespec cpuStart{};
  timespec processStart{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processStart);
  const auto loopStart = std::chrono::steady_clock::now();
  double initSeconds = 0;
  for (auto _ : state) {
    const auto initStart = std::chrono::steady_clock::now();
    TraceSequencer2 sequencer(nullptr, set.folder.string(), nullptr, nullptr);
    if (!sequencer.initialise(set.lists, false, nullptr, FtpConnectionSettings())) {
      state.SkipWithError("initialise failed");
      return;
    }
    initSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - initStart).count();
    handed = 0;
    bool changed = false;
    while (!sequencer.isEmpty()) {
      const MessageArray* record = sequencer.getNextRecord(changed);
      benchmark::DoNotOptimize(record);
      ++handed;
    }
  }
  const double loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
  timespec cpuEnd{};
  timespec processEnd{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processEnd);
  const auto seconds = [](const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) + 1e-9 * static_cast<double>(to.tv_nsec - from.tv_nsec);
  };
  const double mergeSeconds = seconds(cpuStart, cpuEnd);
  const double processSeconds = seconds(processStart, processEnd);
  if (handed != set.records || merged != set.records) {
    state.SkipWithError("record counts differ");
    return;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * handed));
  const double limit = static_cast<double>(merged) * limitRounds / limitSeconds;
  const double rate = static_cast<double>(handed) * static_cast<double>(state.iterations()) / loopSeconds;
  benchsupport::reportLimit(state, limit, rate);
  state.counters["rate"] = rate;
  state.counters["ns_per_record"] = 1e9 / rate;
  // The merging thread's own time, without the loader threads that read the files beside it.
  state.counters["merge_rate"] = static_cast<double>(handed) * static_cast<double>(state.iterations()) / mergeSeconds;
  state.counters["cpu_rate"] = static_cast<double>(handed) * static_cast<double>(state.iterations()) / processSeconds;
  if (sources == 16) state.counters["min_rate"] = 5e6;
  state.counters["init_ms"] = 1e3 * initSeconds / static_cast<double>(state.iterations());
}

// ---- the read-ahead

constexpr uint64_t kReadAheadFileBytes = uint64_t{32} << 20;
constexpr int kReadAheadFiles = 8;

struct ReadAheadSet {
  fs::path folder;
  RdbTraceBlockTbl list;
  std::vector<std::string> paths;
  uint64_t bytes = 0;
  size_t records = 0;  // what the read-ahead hands out
  ~ReadAheadSet() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

const ReadAheadSet& readAheadSet() {
  static ReadAheadSet set;
  if (!set.paths.empty()) return set;
  set.folder = fs::temp_directory_path() / ("krnx-readahead-bench-" + std::to_string(::getpid()));
  fs::create_directories(set.folder);
  std::mt19937_64 rng(20261229);
  uint64_t t = kBenchStart;
  uint8_t payload[1600];
  for (int f = 0; f < kReadAheadFiles; ++f) {
    std::vector<uint8_t> out;
    out.reserve(kReadAheadFileBytes + 2048);
    const uint64_t fileTime = F::fileTimeFor(t);
    benchsupport::putTraceFileStart(out, fileTime);
    while (out.size() < kReadAheadFileBytes) {
      t += 1 + rng() % 400;
      if (rng() % 8 == 0) {  // Ethernet: port, capture kind, the frame
        const size_t n = 60 + rng() % 1455;
        payload[0] = 1;
        payload[1] = 5;
        for (size_t i = 2; i < 2 + n; ++i) payload[i] = static_cast<uint8_t>(rng());
        benchsupport::putTraceRecord(out, 0x04, t - fileTime, payload, 2 + n);
      } else {  // classic CAN: channel, flags, DLC, identifier, up to 8 bytes
        const size_t n = rng() % 9;
        payload[0] = 0;
        payload[1] = 0;
        payload[2] = 0;
        payload[3] = static_cast<uint8_t>(n);
        writeUInt32BE(&payload[4], static_cast<uint32_t>(rng() % 0x800));
        for (size_t i = 0; i < n; ++i) payload[8 + i] = static_cast<uint8_t>(rng());
        benchsupport::putTraceRecord(out, 0x0B, t - fileTime, payload, 8 + n);
      }
      ++set.records;
    }
    uint8_t checksum[4] = {0, 0, 0, 0};
    benchsupport::putTraceRecord(out, 0xFF, t - fileTime, checksum, 4);
    ++set.records;
    const std::string name = "r" + std::to_string(f) + ".qdt";
    const fs::path path = set.folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                 static_cast<std::streamsize>(out.size()));
    RdbTraceBlock b;
    b.DataBaseEntryId = static_cast<uint64_t>(f) + 1;
    b.LoggerModuleName = "module0";
    b.FilePath = set.folder.string() + "/";
    b.FileName = name;
    b.DataSize = b.DataFileSize = out.size();
    set.list.push_back(b);
    set.paths.push_back(path.string());
    set.bytes += out.size();
  }
  return set;
}

// The limit: every file's bytes read into one reused buffer with plain reads; seconds.
double readFilesPlainly(const ReadAheadSet& set) {
  std::vector<char> buffer(size_t{1} << 20);
  uint64_t total = 0;
  const auto start = benchsupport::Clock::now();
  for (const std::string& path : set.paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      total += static_cast<uint64_t>(got);
    }
    ::close(fd);
  }
  const double seconds = benchsupport::secondsSince(start);
  benchmark::DoNotOptimize(total);
  return total == set.bytes ? seconds : -1;
}

void BM_SequencerReadAhead(benchmark::State& state) {
  registerAllMessageFactories();
  const ReadAheadSet& set = readAheadSet();
  std::vector<double> limits;
  double seconds = 0;
  double processSeconds = 0;
  size_t handed = 0;
  const auto cpuNow = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
  };
  for (auto _ : state) {
    // Taking turns with the limit, so that a change of the machine's load weighs on both.
    limits.push_back(readFilesPlainly(set));
    if (limits.back() < 0) {
      state.SkipWithError("reading the files failed");
      return;
    }
    const double cpuStart = cpuNow();
    const auto start = benchsupport::Clock::now();
    TraceSequencer2 sequencer(nullptr, set.folder.string(), nullptr, nullptr);
    if (!sequencer.initialise({set.list}, false, nullptr, FtpConnectionSettings())) {
      state.SkipWithError("initialise failed");
      return;
    }
    SequencerReadAhead reader(sequencer);
    reader.start();
    handed = 0;
    while (SequencerReadAhead::Item* item = reader.next()) {
      if (!item->message) break;
      ++handed;
    }
    reader.stop();
    const double pass = benchsupport::secondsSince(start);
    processSeconds += cpuNow() - cpuStart;
    seconds += pass;
    state.SetIterationTime(pass);
  }
  if (handed != set.records) {
    state.SkipWithError("record counts differ");
    return;
  }
  std::sort(limits.begin(), limits.end());
  const double mb = static_cast<double>(set.bytes) / 1e6;
  const double iterations = static_cast<double>(state.iterations());
  const double rate = mb * iterations / seconds;
  benchsupport::reportLimit(state, mb / limits[limits.size() / 2], rate);
  state.counters["rate"] = rate;
  state.counters["ns_per_record"] = 1e9 * seconds / (iterations * static_cast<double>(handed));
  state.counters["cpu_rate"] = mb * iterations / processSeconds;
}

}  // namespace

BENCHMARK(BM_SequencerMerge)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_SequencerReadAhead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
