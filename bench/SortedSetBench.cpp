// A sorted download from 16 local sources: the sequencer merges their trace files and a sorted
// folder set writes the merged records as its own files with their database, beside `cp` of
// the same source files into a folder in the same run. A second case hands the set the same
// records merged in memory beforehand, to show what the set itself costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/CommonFunc.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "messages/BigEndian.h"
#include "messages/CANExtTraceMessage.h"
#include "messages/MessageArray.h"
#include "messages/MessageFactory.h"
#include "messages/MessageFactoryRegistration.h"
#include "platform/Process.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/SortedTraceFile.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSources = 16;
constexpr int kFilesPerSource = 2;
constexpr int kRecordsPerFile = 60000;  // about 2 MiB per file, 64 MiB in all
constexpr uint64_t kBaseTime = 1700000000000000;
constexpr double kTarget = 2.0;  // at least half the speed of cp

struct QuietListener : TraceSequencerListener {
  void onTraceFileError(std::string) override {}
};

// Source files of mixed CAN records (data lengths 0 to 8, four channels, steps of 0 to 500 µs
// with equal times across sources), seeded so that every run merges the same bytes.
struct Input {
  fs::path root;
  std::vector<std::string> files;
  std::vector<RdbTraceBlockTbl> lists;
  uint64_t bytes = 0;
  // Every record of all sources in merged order (stable by time), back to back, for the set
  // alone without the sequencer.
  std::vector<uint8_t> merged;

  Input() {
    registerAllMessageFactories();
    setInvalidMessageMode(1);
    root = fs::temp_directory_path() / ("krnx-sorted-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "src");
    std::mt19937_64 random(20261217);
    uint64_t id = 1;
    struct Ref {
      uint64_t time;
      uint32_t source;
      uint32_t order;
      std::vector<uint8_t> bytes;
    };
    std::vector<Ref> all;
    for (int s = 0; s < kSources; ++s) {
      lists.emplace_back();
      uint64_t t = kBaseTime;
      for (int f = 0; f < kFilesPerSource; ++f) {
        SortedTraceFile file;
        for (int r = 0; r < kRecordsPerFile; ++r) {
          t += (random() % 6) * 100;
          uint8_t data[8];
          const uint8_t length = static_cast<uint8_t>(random() % 9);
          for (uint8_t& b : data) b = static_cast<uint8_t>(random());
          const CANExtTraceMessage message(t, static_cast<uint8_t>(random() % 4), 0, 0, CAN_FORMAT_STANDARD, length,
                                           static_cast<uint32_t>(random() % 0x7FF), data);
          std::vector<uint8_t> bytesOut;
          message.serialize(bytesOut, false, false);
          MessageArray record(bytesOut.data(), bytesOut.size());
          file.write(record);
          all.push_back(Ref{t, static_cast<uint32_t>(s), static_cast<uint32_t>(all.size()), bytesOut});
        }
        TraceFileMetaInfo meta;
        meta.setStartTime(file.getFirstTimeStamp());
        meta.setEndTime(file.getLastTimeStamp());
        file.complete(meta);
        std::string name = "s";
        name += std::to_string(s);
        name += "_f";
        name += std::to_string(f);
        name += ".xqdt";
        const std::string path = (root / "src" / name).string();
        CommonFunc::writeBuffersToFile(file.bytes(), path);
        files.push_back(path);
        bytes += fs::file_size(path);
        RdbTraceBlock block;
        block.DataBaseEntryId = id++;
        block.LoggerModuleName = "can" + std::to_string(s);
        block.FilePath = (root / "src").string() + "/";
        block.FileName = name;
        block.TimeZone = std::string("UTC0");
        block.DataSize = block.DataFileSize = fs::file_size(path);
        lists.back().push_back(block);
      }
    }
    std::stable_sort(all.begin(), all.end(), [](const Ref& a, const Ref& b) {
      return a.time != b.time ? a.time < b.time : a.source < b.source;
    });
    for (const Ref& r : all) merged.insert(merged.end(), r.bytes.begin(), r.bytes.end());
  }
  ~Input() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Input& input() {
  static Input in;
  return in;
}

bool copyWithCp(const Input& in, const fs::path& target) {
  fs::create_directories(target);
  platform::ProcessOptions cp;
  cp.arguments = {"cp"};
  for (const std::string& file : in.files) cp.arguments.push_back(file);
  cp.arguments.push_back(target.string());
  const platform::ProcessResult result = platform::runProcess(cp);
  return result.outcome == platform::ProcessOutcome::Exited && result.exitCode == 0;
}

// Returns the records written, 0 on failure.
uint64_t writeSortedSet(const Input& in, const fs::path& target, const fs::path& work) {
  QuietListener listener;
  TraceSequencer2 sequencer(nullptr, work.string(), &listener, nullptr);
  if (!sequencer.initialise(in.lists, false, nullptr, FtpConnectionSettings())) return 0;
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 3891, 100);
  if (!set.create(target.string(), work.string(), false)) return 0;
  set.setHeaderMessages(sequencer.getCurrentHeader());
  uint64_t records = 0;
  while (!sequencer.isEmpty()) {
    bool changed = false;
    MessageArray* record = sequencer.getNextRecord(changed);
    if (record == nullptr) continue;
    if (changed) set.setHeaderMessages(sequencer.getCurrentHeader());
    if (!set.writeMessage(*record)) return 0;
    ++records;
  }
  set.finish(false);
  return set.close() ? records : 0;
}

// The set alone: the merged records handed over one by one in one reused record, as a
// sequencer hands them.
uint64_t writeSortedSetFromMemory(const Input& in, const fs::path& target, const fs::path& work) {
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 3891, 100);
  if (!set.create(target.string(), work.string(), false)) return 0;
  MessageArray record(in.merged.data());
  uint64_t records = 0;
  for (size_t at = 0; at < in.merged.size();) {
    const size_t size = static_cast<size_t>(readUInt16BE(in.merged.data() + at)) + 2;
    record.getRawBytes().assign(in.merged.data() + at, in.merged.data() + at + size);
    if (!set.writeMessage(record)) return 0;
    at += size;
    ++records;
  }
  set.finish(false);
  return set.close() ? records : 0;
}

using Writer = uint64_t (*)(const Input&, const fs::path&, const fs::path&);

void runAgainstCp(benchmark::State& state, Writer writer) {
  Input& in = input();
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t records = 0;
  for (auto _ : state) {
    const fs::path copy = in.root / "copy";
    const fs::path set = in.root / "set";
    const fs::path work = in.root / "work";
    fs::create_directories(work);
    const auto start = std::chrono::steady_clock::now();
    const bool copied = copyWithCp(in, copy);
    const auto middle = std::chrono::steady_clock::now();
    records = writer(in, set, work);
    const auto stop = std::chrono::steady_clock::now();
    if (!copied || records == 0) {
      state.SkipWithError("cp or the sorted set failed");
      break;
    }
    limitSeconds += std::chrono::duration<double>(middle - start).count();
    const double took = std::chrono::duration<double>(stop - middle).count();
    seconds += took;
    state.SetIterationTime(took);
    state.PauseTiming();
    fs::remove_all(copy);
    fs::remove_all(set);
    fs::remove_all(work);
    state.ResumeTiming();
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(in.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["records"] = static_cast<double>(records);
  benchsupport::reportLimit(state, limitSeconds > 0 ? bytes / limitSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kTarget);
}

void BM_SortedSetFrom16Sources(benchmark::State& state) { runAgainstCp(state, &writeSortedSet); }
void BM_SortedSetFromMergedRecords(benchmark::State& state) { runAgainstCp(state, &writeSortedSetFromMemory); }
BENCHMARK(BM_SortedSetFrom16Sources)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_SortedSetFromMergedRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace
