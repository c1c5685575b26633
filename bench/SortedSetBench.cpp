// A sorted download from 16 local sources: the sequencer merges their trace files and a sorted
// folder set writes the merged records as its own files with their database, beside the limit
// measured in the same run: the same source bytes stored durably as one file of a new folder,
// the plainest way (copied by the kernel under a temporary name, the disk's write started
// every 8 MiB, synced, renamed, the folder synced), as the set makes each of its files durable
// before it names it. The set writes its database durably too, which the limit leaves out.
// Beside it, `cp` of the source files into a folder (page cache only) as ratio_to_cp. Each of
// the three starts with nothing of the others waiting to be written back, and the ratios are
// the medians of the iterations' own. As the client's download does it, records that need
// nothing but copying go from the sources' buffers straight into the set's file
// (writeMergedRecords), every other one is handed over on its own. A second case hands the
// set the same records merged in memory beforehand, one by one, to show what the set itself
// costs. Each runs on two inputs of about 64 MiB: CAN frames alone (many small records), and
// the mixed traffic of a logger (CAN, CAN FD, LIN and Ethernet), where Ethernet frames carry
// most of the bytes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/CommonFunc.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "messages/core/BigEndian.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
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
constexpr int kRecordsPerFile = 60000;     // CAN alone: about 2 MiB per file, 64 MiB in all
constexpr uint64_t kMixedFileBytes = 2u << 20;  // mixed traffic: files of about 2 MiB too
constexpr uint64_t kBaseTime = 1700000000000000;
constexpr double kTarget = 2.0;  // at least half the speed of the durable copy

struct QuietListener : TraceSequencerListener {
  void onTraceFileError(std::string) override {}
};

enum class Traffic { CanOnly, Mixed };

// One CAN record: data lengths 0 to 8, four channels.
std::vector<uint8_t> canRecord(std::mt19937_64& random, uint64_t t) {
  uint8_t data[8];
  const uint8_t length = static_cast<uint8_t>(random() % 9);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  const CANExtTraceMessage message(t, static_cast<uint8_t>(random() % 4), 0, 0, CAN_FORMAT_STANDARD, length,
                                   static_cast<uint32_t>(random() % 0x7FF), data);
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  return bytes;
}

// One record of a logger's mixed traffic. Shares by record count:
//   55 % classic CAN, 0 to 8 data bytes, channels 0-3 (11- and 29-bit identifiers);
//   20 % CAN FD, channels 4-5, one of the FD sizes 12..64 bytes (or up to 8);
//    5 % LIN, channels 0-1, 2 to 8 data bytes and the checksum;
//   20 % Ethernet (received, raw), channels 0-1, frames of 64 to 1518 bytes: 60 % of them
//        64..127 bytes (control traffic, acknowledgements), 25 % 128..1023, 10 % the full
//        1518 and 5 % 1024..1518 (bulk transfers, camera or diagnostic streams).
// So about 110 bytes per record on average, three quarters of the bytes in Ethernet frames.
std::vector<uint8_t> mixedRecord(std::mt19937_64& random, uint64_t t) {
  static constexpr uint8_t kFdSizes[] = {0, 8, 12, 16, 20, 24, 32, 48, 64, 64};
  uint8_t data[1518];
  for (size_t i = 0; i < sizeof data; i += 8) {
    const uint64_t word = random();
    std::memcpy(data + i, &word, std::min<size_t>(8, sizeof data - i));
  }
  const unsigned kind = static_cast<unsigned>(random() % 100);
  std::vector<uint8_t> bytes;
  if (kind < 55) {
    const bool extended = random() % 4 == 0;
    const CANExtTraceMessage message(t, static_cast<uint8_t>(random() % 4), CAN_FRAME_RX, 0,
                                     extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD,
                                     static_cast<uint8_t>(random() % 9), static_cast<uint32_t>(random()), data);
    message.serialize(bytes, false, false);
  } else if (kind < 75) {
    const bool extended = random() % 2 == 0;
    const CANExtTraceMessage message(t, static_cast<uint8_t>(4 + random() % 2), CAN_FRAME_RX, 0,
                                     extended ? CAN_FORMAT_FD_EXT : CAN_FORMAT_FD_STD,
                                     kFdSizes[random() % std::size(kFdSizes)], static_cast<uint32_t>(random()), data);
    message.serialize(bytes, false, false);
  } else if (kind < 80) {
    const size_t count = 3 + random() % 7;  // data bytes and checksum
    const LINTraceMessage message(t, static_cast<uint8_t>(random() % 2), 0, 52, static_cast<uint16_t>(2000 + count * 520),
                                  700, 52, 1400, static_cast<uint8_t>(random() % 64), data, count);
    message.serialize(bytes, false, false);
  } else {
    const unsigned size = static_cast<unsigned>(random() % 100);
    size_t frame = 0;
    if (size < 60) {
      frame = 64 + random() % 64;
    } else if (size < 85) {
      frame = 128 + random() % 896;
    } else if (size < 95) {
      frame = 1518;
    } else {
      frame = 1024 + random() % 495;
    }
    const EthernetTraceMessage_RX message(t, static_cast<uint8_t>(random() % 2), ETHPROTO_RAW, data, data + frame);
    message.serialize(bytes, false, false);
  }
  return bytes;
}

// Source files of 16 sources (steps of 0 to 500 µs with equal times across sources), seeded so
// that every run merges the same bytes.
struct Input {
  fs::path root;
  std::vector<std::string> files;
  std::vector<RdbTraceBlockTbl> lists;
  uint64_t bytes = 0;
  // Every record of all sources in merged order (stable by time), back to back, for the set
  // alone without the sequencer.
  std::vector<uint8_t> merged;

  explicit Input(Traffic traffic) {
    registerAllMessageFactories();
    setInvalidMessageMode(1);
    root = fs::temp_directory_path() / ("krnx-sorted-bench-" + std::to_string(::getpid()) +
                                        (traffic == Traffic::Mixed ? "-mixed" : "-can"));
    fs::create_directories(root / "src");
    std::mt19937_64 random(traffic == Traffic::Mixed ? 20261218 : 20261217);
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
        for (int r = 0; traffic == Traffic::Mixed ? file.getSize() < kMixedFileBytes : r < kRecordsPerFile; ++r) {
          t += (random() % 6) * 100;
          std::vector<uint8_t> bytesOut = traffic == Traffic::Mixed ? mixedRecord(random, t) : canRecord(random, t);
          MessageArray record(bytesOut.data(), bytesOut.size());
          file.write(record);
          all.push_back(Ref{t, static_cast<uint32_t>(s), static_cast<uint32_t>(all.size()), std::move(bytesOut)});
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

Input& input(Traffic traffic) {
  if (traffic == Traffic::Mixed) {
    static Input mixed(Traffic::Mixed);
    return mixed;
  }
  static Input canOnly(Traffic::CanOnly);
  return canOnly;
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

// The limit: the source files' bytes as one durable file of a new folder.
bool copyDurably(const Input& in, const fs::path& target) {
  return fs::create_directory(target) && benchsupport::copyDurably(target / "all.xqdt", in.files, true);
}

// Starts with nothing of the step before waiting to be written back, so that neither side
// pays for the other's writes.
void settleDisk(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// Seconds spent in the parts of writeSortedSet over all iterations, so that a missed target
// shows where the time goes: starting the sequencer (the beginnings of the first files
// loaded), the merge with every record written into the set, and finishing and closing the set
// (the rest of the last file written out, the reference database).
struct Phases {
  double start = 0;
  double merge = 0;
  double finish = 0;
  // The merging thread's own processor time in the merge, which a busy machine disturbs less
  // than the wall clock.
  double mergeCpu = 0;
};
Phases phases;

double secondsSince(std::chrono::steady_clock::time_point& from) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - from).count();
  from = now;
  return seconds;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Returns the records written, 0 on failure.
uint64_t writeSortedSet(const Input& in, const fs::path& target, const fs::path& work) {
  auto mark = std::chrono::steady_clock::now();
  QuietListener listener;
  TraceSequencer2 sequencer(nullptr, work.string(), &listener, nullptr);
  if (!sequencer.initialise(in.lists, false, nullptr, FtpConnectionSettings())) return 0;
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 3891, 100);
  if (!set.create(target.string(), work.string(), false)) return 0;
  set.setHeaderMessages(sequencer.getCurrentHeader());
  uint64_t records = 0;
  phases.start += secondsSince(mark);
  const double cpuAtStart = threadCpuSeconds();
  while (!sequencer.isEmpty()) {
    // Records that need nothing but copying go straight in; each of the others as the client
    // hands it over.
    uint64_t taken = 0;
    if (!set.writeMergedRecords(sequencer, UINT64_MAX, taken)) return 0;
    records += taken;
    if (sequencer.isEmpty()) break;
    bool changed = false;
    MessageArray* record = sequencer.getNextRecord(changed);
    if (record == nullptr) continue;
    if (changed) set.setHeaderMessages(sequencer.getCurrentHeader());
    if (!set.writeMessage(*record)) return 0;
    ++records;
  }
  phases.merge += secondsSince(mark);
  phases.mergeCpu += threadCpuSeconds() - cpuAtStart;
  set.finish(false);
  const bool closed = set.close();
  phases.finish += secondsSince(mark);
  return closed ? records : 0;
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

void runAgainstCp(benchmark::State& state, Writer writer, Traffic traffic) {
  Input& in = input(traffic);
  phases = Phases();
  double seconds = 0;
  double limitSeconds = 0;
  double cpSeconds = 0;
  std::vector<double> ratios;
  std::vector<double> cpRatios;
  uint64_t records = 0;
  bool kept = false;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path limit = in.root / "limit";
    const fs::path copy = in.root / "copy";
    const fs::path set = in.root / "set";
    const fs::path work = in.root / "work";
    fs::create_directories(work);
    settleDisk(in.root);
    auto mark = std::chrono::steady_clock::now();
    const bool stored = copyDurably(in, limit);
    const double limitTook = secondsSince(mark);
    settleDisk(in.root);
    mark = std::chrono::steady_clock::now();
    const bool copied = copyWithCp(in, copy);
    const double cpTook = secondsSince(mark);
    settleDisk(in.root);
    state.ResumeTiming();
    mark = std::chrono::steady_clock::now();
    records = writer(in, set, work);
    const double took = secondsSince(mark);
    if (!stored || !copied || records == 0) {
      state.SkipWithError("the durable copy, cp or the sorted set failed");
      break;
    }
    state.SetIterationTime(took);
    seconds += took;
    limitSeconds += limitTook;
    cpSeconds += cpTook;
    ratios.push_back(took / limitTook);
    cpRatios.push_back(took / cpTook);
    state.PauseTiming();
    // KRNX_SORTED_SET_BENCH_KEEP=FOLDER keeps the first set of each row there, for comparing
    // the sets of two builds.
    if (const char* keep = std::getenv("KRNX_SORTED_SET_BENCH_KEEP"); keep != nullptr && !kept) {
      const fs::path to = fs::path(keep) / (std::string(writer == &writeSortedSet ? "sources" : "merged") +
                                            (traffic == Traffic::Mixed ? "-mixed" : "-can"));
      fs::remove_all(to);
      fs::create_directories(to.parent_path());
      fs::copy(set, to, fs::copy_options::recursive);
      kept = true;
    }
    fs::remove_all(limit);
    fs::remove_all(copy);
    fs::remove_all(set);
    fs::remove_all(work);
    state.ResumeTiming();
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(in.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["records"] = static_cast<double>(records);
  if (writer == &writeSortedSet && state.iterations() > 0) {
    const double perIteration = 1000.0 / static_cast<double>(state.iterations());
    state.counters["start_ms"] = phases.start * perIteration;
    state.counters["merge_ms"] = phases.merge * perIteration;
    state.counters["finish_ms"] = phases.finish * perIteration;
    state.counters["merge_cpu_ms"] = phases.mergeCpu * perIteration;
  }
  benchsupport::reportLimit(state, limitSeconds > 0 ? bytes / limitSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kTarget);
  // The medians of the iterations' own ratios: one iteration that met others' write-back on the
  // disk does not move them.
  state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
  // Beside it: cp, which leaves its copies in the page cache.
  state.counters["cp_limit"] = cpSeconds > 0 ? bytes / cpSeconds : 0;
  state.counters["ratio_to_cp"] = benchsupport::medianOf(std::move(cpRatios));
}

void BM_SortedSetFrom16Sources(benchmark::State& state) { runAgainstCp(state, &writeSortedSet, Traffic::CanOnly); }
void BM_SortedSetFromMergedRecords(benchmark::State& state) {
  runAgainstCp(state, &writeSortedSetFromMemory, Traffic::CanOnly);
}
void BM_SortedSetFrom16SourcesMixed(benchmark::State& state) {
  runAgainstCp(state, &writeSortedSet, Traffic::Mixed);
}
void BM_SortedSetFromMergedRecordsMixed(benchmark::State& state) {
  runAgainstCp(state, &writeSortedSetFromMemory, Traffic::Mixed);
}
BENCHMARK(BM_SortedSetFrom16Sources)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_SortedSetFromMergedRecords)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_SortedSetFrom16SourcesMixed)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_SortedSetFromMergedRecordsMixed)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace
