// The client's download passes fetching a recording of 1 GiB (two modules, blocks of 16 MiB of
// a logger's mixed traffic) from the FTP test server into folder sets, beside the limit
// measured in the same run on the same blocks: what lies below the pass, doing what any such
// download must do. Both sets make every file durable before they list it, so the limits do
// too. Unsorted: the download pipeline alone (its thread pool and file writer) storing each
// block as a file of a folder the plainest durable way (written under a temporary name with
// the disk's write started every 8 MiB, synced, renamed, the folder synced). Sorted: the merge
// alone, the sequencer fetching the same blocks from the same server and the sorted set
// writing the merged records into its files and database as the pass has it do (records that
// need nothing but copying straight from the sources' buffers; each file and the database
// synced before they take their names), without progress, points or status files. Beside
// each: the pipeline's rate when it writes the blocks into the page cache alone
// (transfer_MiB_per_s), and for the unsorted case the median ratio of the pass to that
// (ratio_to_unsynced), what the disk's own part of the work costs. Sorted and unsorted
// passes store their progress as they go (database and status files after every file or
// block), so that a killed download can be resumed: that cost is part of what is measured.
// Target: at most 1.1 times the limit's time; the ratio reported is the median of the rounds'
// ratios, which one round disturbed by the other work of a shared machine does not move.
//
// Resume: a download interrupted at half and then resumed fetches the blocks it had not
// stored, and the blocks that straddle its resume point once more. Reported: the bytes the
// resumed run fetched (whole files named in the server's RETR commands) over the missing part
// (the recording's bytes less those done when the download was interrupted); target at most
// 1.05. Also reported: the bytes both runs fetched over the recording's. The interrupted sorted
// pass reports its progress every millisecond rather than every 300: it then stops at half
// however fast the build runs, rather than up to 300 ms of transfer later, which on a slow
// build and a small recording leaves next to nothing missing and makes the figure meaningless.
// Each module's block at the resume point is fetched again whole, so a small recording (few
// blocks of 16 MiB) cannot reach the target.
//
// The limits and the pass download the recording once, untimed, before the first round: the
// first downloads of the process take several times as long as the later ones, and charged to
// either side they made the ratio a figure of the order in which things ran.
//
// KRNX_BENCH_DOWNLOAD_MIB scales the recording (default 1024) for quick runs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PipelineBenchSupport.h"
#include "clientops/DownloadPassHost.h"
#include "clientops/DownloadResume.h"
#include "clientops/SortedDownloadPass.h"
#include "clientops/UnsortedDownloadPass.h"
#include "common/CommonFunc.h"
#include "common/LogInstance.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "support/FtpTestServer.h"
#include "support/SingleLoggerPassHost.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SortedTraceFile.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceSequencer2.h"

namespace clientdownloadbench {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";
constexpr uint64_t kBlockBytes = 16ull << 20;
constexpr int kModules = 2;
constexpr uint64_t kBaseTime = 1700000000000000;

uint64_t recordingBytes() {
  const char* text = std::getenv("KRNX_BENCH_DOWNLOAD_MIB");
  const uint64_t mib = text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : 1024;
  return std::max<uint64_t>(mib, 2 * kModules * (kBlockBytes >> 20)) << 20;
}

// One record of a logger's traffic: classic CAN (0 to 8 bytes), CAN FD (up to 64 bytes) and
// Ethernet frames of 64 to 1518 bytes, which carry most of the bytes.
std::vector<uint8_t> trafficRecord(std::mt19937_64& random, uint64_t t, int module) {
  static constexpr uint8_t kFdSizes[] = {8, 12, 16, 20, 24, 32, 48, 64};
  uint8_t data[1518];
  for (size_t i = 0; i < sizeof data; i += 8) {
    const uint64_t word = random();
    std::memcpy(data + i, &word, std::min<size_t>(8, sizeof data - i));
  }
  const uint8_t channel = static_cast<uint8_t>(module * 2 + random() % 2);
  std::vector<uint8_t> bytes;
  const unsigned kind = static_cast<unsigned>(random() % 100);
  if (kind < 60) {
    CANExtTraceMessage(t, channel, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, static_cast<uint8_t>(random() % 9),
                       static_cast<uint32_t>(random() % 0x7FF), data)
        .serialize(bytes, false, false);
  } else if (kind < 80) {
    CANExtTraceMessage(t, channel, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, kFdSizes[random() % std::size(kFdSizes)],
                       static_cast<uint32_t>(random() % 0x7FF), data)
        .serialize(bytes, false, false);
  } else {
    const size_t frame = random() % 4 == 0 ? 1518 : 64 + random() % 960;
    EthernetTraceMessage_RX(t, static_cast<uint8_t>(module), ETHPROTO_RAW, data, data + frame)
        .serialize(bytes, false, false);
  }
  return bytes;
}

// The recording on the server: per module a chain of blocks, their rows as the logger's
// database lists them.
struct Recording {
  testsupport::FtpTestServer server{testsupport::FtpServing::ThreadPerConnection};
  RdbTraceBlockTbl blocks;
  std::map<std::string, uint64_t> sizeOfFile;  // by file name, each unique
  uint64_t bytes = 0;

  Recording() {
    registerAllMessageFactories();
    const uint64_t perModule = recordingBytes() / kModules / kBlockBytes;
    std::mt19937_64 random(20261218);
    uint64_t id = 1;
    for (int module = 0; module < kModules; ++module) {
      const std::string folder = "can" + std::to_string(module) + "Logger0";
      uint64_t t = kBaseTime;
      for (uint64_t b = 0; b < perModule; ++b) {
        SortedTraceFile file;
        while (file.getSize() < kBlockBytes - 2048) {
          t += (random() % 4) * 10;
          const std::vector<uint8_t> bytesOut = trafficRecord(random, t, module);
          MessageArray record(bytesOut.data(), bytesOut.size());
          file.write(record);
        }
        TraceFileMetaInfo meta;
        meta.setStartTime(file.getFirstTimeStamp());
        meta.setEndTime(file.getLastTimeStamp());
        file.complete(meta);
        RdbTraceBlock row;
        row.DataBaseEntryId = id++;
        row.LoggerModuleName = folder;
        row.FilePath = folder + "/";
        row.FileName = "b" + std::to_string(module) + "_" + std::to_string(b) + ".qdt";
        row.DataStartTimeUTC = file.getFirstTimeStamp();
        row.DataEndTimeUTC = file.getLastTimeStamp();
        row.TimeZone = "UTC";
        row.CfgBackupFile = "cfg.zip";
        row.setDataRootPath(kDataRoot);
        row.setLssFlag(true);
        const std::string remote = std::string(kDataRoot) + folder + "/" + row.FileName;
        fs::create_directories(fs::path(server.local(remote)).parent_path());
        CommonFunc::writeBuffersToFile(file.bytes(), server.local(remote));
        row.DataFileSize = row.DataSize = fs::file_size(server.local(remote));
        sizeOfFile[row.FileName] = row.DataFileSize;
        bytes += row.DataFileSize;
        blocks.push_back(row);
      }
    }
  }

  FtpConnectionSettings settings() const {
    return FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser,
                                 testsupport::FtpTestServer::kPassword, server.port(), "", 0);
  }

  // Bytes of the whole files fetched since the last call (RETR names a file with or without
  // its folder).
  uint64_t fetchedBytes() {
    uint64_t total = 0;
    for (const std::string& command : server.commands()) {
      if (command.rfind("RETR ", 0) != 0) continue;
      auto it = sizeOfFile.find(fs::path(command.substr(5)).filename().string());
      if (it != sizeOfFile.end()) total += it->second;
    }
    server.clearCommands();
    return total;
  }
};

Recording& recording() {
  static Recording made;
  return made;
}

// The client of the logger as the passes see it. Progress from `stopAt` bytes on is refused,
// which interrupts the pass.
class BenchHost final : public testsupport::SingleLoggerPassHost {
 public:
  BenchHost(FtpConnectionSettings logger, std::string work)
      : SingleLoggerPassHost(std::move(logger), std::move(work), LogInstance("bench", "client-download")) {}

  uint64_t stopAt = 0;  // 0: never
  // The bytes done at the first refused report (the download threads report too).
  std::atomic<uint64_t> stoppedAt{0};

 private:
  int answerProgress(uint64_t done) override {
    if (stopAt == 0 || done < stopAt) return 1;
    uint64_t none = 0;
    stoppedAt.compare_exchange_strong(none, done);
    return 0;
  }
};

// The period of the progress reports of the interrupted sorted pass (see the head comment).
constexpr std::chrono::milliseconds kInterruptedReportPeriod{1};

// One pass into a new folder set at `target`, or into the set of `resume`; its result. A sorted
// pass reports its progress every `reportPeriod` (0: as the pass does on its own).
int32_t runPass(bool sorted, const std::string& target, const std::string& work, BenchHost& host,
                std::chrono::nanoseconds reportPeriod = std::chrono::nanoseconds(0)) {
  RdbTraceBlockTbl blocks = recording().blocks;
  uint64_t bytes = 0;
  for (const RdbTraceBlock& block : blocks) bytes += sorted ? block.DataSize : block.DataFileSize;
  std::unique_ptr<OfflineDataBase> set;
  if (sorted) {
    set = std::make_unique<OfflineDataSorted>(nullptr, OfflineDataType(2), "1.4.0", "00042", 3891, 100);
  } else {
    set = std::make_unique<OfflineDataUnsorted>(nullptr, OfflineDataType(0), "1.4.0", RdbEventTbl(), 3891);
  }
  const bool opened = host.resume != nullptr ? set->initFromOfflineDataset(host.resume, work)
                                             : set->create(target, work, false);
  if (!opened) return -100;
  int32_t result = 0;
  if (sorted) {
    SortedDownloadPass pass(host);
    if (reportPeriod.count() > 0) pass.setProgressPeriod(reportPeriod);
    result = pass.run(blocks, static_cast<OfflineDataSorted&>(*set), bytes);
  } else {
    result = UnsortedDownloadPass(host).run(blocks, static_cast<OfflineDataUnsorted&>(*set), bytes);
  }
  set->finish(false);
  if (!set->close()) return -101;
  return result;
}

// The pipeline's consumer that writes each fetched block into a file of the folder: durable,
// as the unsorted set stores a block (under a temporary name, synced, renamed, the folder
// synced), or only into the page cache.
class FolderConsumer final : public benchsupport::PipelineConsumer {
 public:
  FolderConsumer(std::string folder, bool durable) : folder_(std::move(folder)), durable_(durable) {}

 private:
  bool store(const DownloadParameter& parameter, const MemoryCache& data, uint64_t& bytes) override {
    const std::string path = folder_ + "/" + parameter.getTraceBlock().FileName;
    if (durable_) {
      std::vector<std::pair<const void*, size_t>> pieces;
      for (size_t i = 0; i < data.getChunkCount(); ++i) pieces.emplace_back(data.getChunkData(i), data.getChunkSize(i));
      if (!benchsupport::writeDurably(path, pieces, true)) return false;
      bytes = data.getSize();
      return true;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bytes = writeChunks(fd, data);
    return ::close(fd) == 0 && bytes == data.getSize();
  }

  std::string folder_;
  bool durable_;
};

double pipelineSeconds(const std::string& folder, bool durable) {
  Recording& rec = recording();
  fs::create_directories(folder);
  LogInstance owner("bench", "pipeline");
  FolderConsumer consumer(folder, durable);
  const auto start = SteadyClock::now();
  if (!consumer.run(rec.blocks, rec.settings(), owner)) return -1;
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  return consumer.failures() == 0 ? seconds : -1;
}

// The sorted download below the pass: the sequencer merges the blocks it fetches from the
// server, the sorted set writes the records, those that need nothing but copying straight from
// the sources' buffers and every other one on its own, starting files at header changes as the
// pass does; no progress is stored and no status file written.
double mergeSeconds(const std::string& target, const std::string& work) {
  Recording& rec = recording();
  const auto start = SteadyClock::now();
  {
    OfflineDataSorted set(nullptr, OfflineDataType(2), "1.4.0", "00042", 3891, 100);
    if (!set.create(target, work, false)) return -1;
    std::map<std::string, RdbTraceBlockTbl> modules;
    for (const RdbTraceBlock& block : rec.blocks) modules[block.LoggerModuleName.str()].push_back(block);
    std::vector<RdbTraceBlockTbl> tables;
    for (auto& [name, table] : modules) tables.push_back(std::move(table));
    BenchHost host(rec.settings(), work);
    TraceSequencer2 sequencer(&host.passLog(), work, &host.sequencerListener(), &host.connectionStateListener());
    if (!sequencer.initialise(std::move(tables), false, nullptr, rec.settings())) return -1;
    set.startMerge(sequencer);
    bool first = true;
    while (!sequencer.isEmpty()) {
      uint64_t taken = 0;
      if (!first && !set.writeMergedRecords(sequencer, UINT64_MAX, taken)) return -1;
      if (sequencer.isEmpty()) break;
      bool changed = false;
      MessageArray* record = sequencer.getNextRecord(changed);
      if (record == nullptr) {
        if (sequencer.isEmpty()) break;
        return -1;
      }
      if (changed || first) {
        set.setHeaderMessages(sequencer.getCurrentHeader());
        set.setLoggerTZ(sequencer.getCurrentTimeZone());
        first = false;
      }
      if (!set.writeMessage(*record)) return -1;
    }
    bool fatal = false;
    if (!sequencer.getErrors(fatal).empty()) return -1;
    set.finish(false);
    if (!set.close()) return -1;
  }
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Every phase starts with nothing of the one before waiting to be written back, so that none
// pays for another's writes.
void settleDisk(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// A clean pass timed beside its limit; then a pass interrupted at half and resumed, with the
// bytes both fetched.
void BM_ClientDownload(benchmark::State& state) {
  const bool sorted = state.range(0) != 0;
  Recording& rec = recording();
  const fs::path scratch = benchsupport::scratchFolder("clientops_download_bench");
  const std::string work = (scratch / "work").string();
  fs::create_directories(work);
  double passTime = 0;
  double limitTime = 0;
  double resumeRatio = 0;
  double bothRunsRatio = 0;
  double transferTime = 0;
  std::vector<double> ratios;
  std::vector<double> unsyncedRatios;
  int round = 0;
  // The limit of the pass's kind.
  auto limitSeconds = [&](const std::string& name) {
    const fs::path folder = scratch / name;
    const double seconds = sorted ? mergeSeconds(folder.string(), work) : pipelineSeconds(folder.string(), true);
    fs::remove_all(folder);
    return seconds;
  };
  const double warmUp = pipelineSeconds((scratch / "warm-up").string(), false);
  fs::remove_all(scratch / "warm-up");
  if (warmUp < 0 || limitSeconds("warm-up") < 0) {
    state.SkipWithError("the limit's download failed");
    return;
  }
  {
    BenchHost warm(rec.settings(), work);
    const int32_t result = runPass(sorted, (scratch / "warm-up-pass").string(), work, warm);
    fs::remove_all(scratch / "warm-up-pass");
    if (result != 1) {
      state.SkipWithError("the pass's warm-up download failed");
      return;
    }
  }
  for (auto _ : state) {
    const std::string tag = std::to_string(round++);
    settleDisk(scratch);
    const double transfer = pipelineSeconds((scratch / ("pipeline" + tag)).string(), false);
    fs::remove_all(scratch / ("pipeline" + tag));
    if (transfer < 0) {
      state.SkipWithError("the pipeline's download failed");
      return;
    }
    transferTime += transfer;
    settleDisk(scratch);
    const double limit = limitSeconds("limit" + tag);
    BenchHost clean(rec.settings(), work);
    rec.fetchedBytes();
    settleDisk(scratch);
    const auto start = SteadyClock::now();
    const int32_t result = runPass(sorted, (scratch / ("clean" + tag)).string(), work, clean);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    if (limit < 0 || result != 1) {
      state.SkipWithError("a download failed");
      return;
    }
    state.SetIterationTime(seconds);
    passTime += seconds;
    limitTime += limit;
    ratios.push_back(seconds / limit);
    unsyncedRatios.push_back(seconds / transfer);
    fs::remove_all(scratch / ("clean" + tag));

    // Interrupted at half, then resumed from its status files.
    const std::string target = (scratch / ("resumed" + tag)).string();
    rec.fetchedBytes();
    BenchHost first(rec.settings(), work);
    first.stopAt = rec.bytes / 2;
    if (runPass(sorted, target, work, first, kInterruptedReportPeriod) != -1) {
      state.SkipWithError("the interrupted download was not interrupted");
      return;
    }
    const uint64_t firstFetched = rec.fetchedBytes();
    const uint64_t missing = rec.bytes - std::min(rec.bytes, first.stoppedAt.load());
    if (missing == 0) {
      state.SkipWithError("the interrupted download was interrupted only when it had stored everything");
      return;
    }
    int32_t refusal = 0;
    std::unique_ptr<DownloadResumeInfo> record =
        DownloadResume::check(target, rec.blocks, work, LogInstance(), refusal);
    if (record == nullptr) {
      state.SkipWithError("the interrupted download cannot be resumed");
      return;
    }
    BenchHost second(rec.settings(), work);
    second.resume = record.get();
    if (runPass(sorted, target, work, second) != 1) {
      state.SkipWithError("the resumed download failed");
      return;
    }
    const uint64_t resumeFetched = rec.fetchedBytes();
    resumeRatio = static_cast<double>(resumeFetched) / static_cast<double>(missing);
    bothRunsRatio = static_cast<double>(firstFetched + resumeFetched) / static_cast<double>(rec.bytes);
    record.reset();
    fs::remove_all(target);
  }
  const double runs = static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(rec.bytes) * runs;
  state.counters["MiB"] = static_cast<double>(rec.bytes) / (1 << 20);
  state.counters["pass_MiB_per_s"] = bytes / passTime / (1 << 20);
  state.counters[sorted ? "merge_MiB_per_s" : "pipeline_MiB_per_s"] = bytes / limitTime / (1 << 20);
  state.counters["transfer_MiB_per_s"] = bytes / transferTime / (1 << 20);
  if (!sorted) state.counters["ratio_to_unsynced"] = benchsupport::medianOf(std::move(unsyncedRatios));
  state.counters["resume_over_missing"] = resumeRatio;
  state.counters["resume_target"] = 1.05;
  state.counters["both_runs_over_recording"] = bothRunsRatio;
  benchsupport::reportLimit(state, bytes / limitTime, bytes / passTime, 1.1);
  state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_ClientDownload)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(9)->UseManualTime();

}  // namespace clientdownloadbench
