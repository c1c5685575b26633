// Data-span downloads from the simulated logger through the real passes: sorted and unsorted,
// folder and zip sets, and downloads interrupted at a point chosen by a seed (or killed at a
// moment chosen by a seed) and then resumed from their status files, which must give the set
// that an uninterrupted download gives.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/ClientTextTables.h"
#include "clientops/DataSpanDownload.h"
#include "clientops/DownloadPassHost.h"
#include "clientops/DownloadResume.h"
#include "clientops/PseudoEventBlock.h"
#include "clientops/SortedDownloadPass.h"
#include "clientops/TraceBlocksForSpans.h"
#include "clientops/UnsortedDownloadPass.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataBase.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/SortedSetSupport.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"
#include "support/SingleLoggerPassHost.h"

// A kill point for a download in a child process: the rename that gives its set the final name.
// The child dies just before that rename or just after it.
namespace finalrename {
enum class Kill { kNever, kBefore, kAfter };
Kill point = Kill::kNever;
std::string setPath;  // the set's final name

template <typename Rename>
int renameOrDie(const char* to, Rename rename) {
  const bool atPoint = point != Kill::kNever && to != nullptr && setPath == to;
  if (atPoint && point == Kill::kBefore) ::kill(::getpid(), SIGKILL);
  const int result = rename();
  if (atPoint && point == Kill::kAfter && result == 0) ::kill(::getpid(), SIGKILL);
  return result;
}
}  // namespace finalrename

// The sets rename with renameat2, and with rename where the file system lacks its flags.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
  using Real = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
  return finalrename::renameOrDie(to, [&] { return real(fromFolder, from, toFolder, to, flags); });
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Real = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
  return finalrename::renameOrDie(to, [&] { return real(from, to); });
}

namespace dataspanonline {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";

// The client of one simulated logger as the download and its passes see it. Progress reports
// from `refuseFrom` on (counted from 1, over both passes' reports) are refused; 0: none is.
class OnlineHost final : public DataSpanDownload::Host, public testsupport::SingleLoggerPassHost {
 public:
  OnlineHost(RdbWrapper& rdb, FtpConnectionSettings logger, std::string work)
      : SingleLoggerPassHost(std::move(logger), std::move(work), LogInstance("client", "dataspan-online")), rdb_(rdb) {}

  // ---- the download
  const LogInstance& log() override { return passLog(); }
  std::string text(int32_t number) override { return ClientTextTables::englishText(number); }
  int32_t initState() override { return DataSpanDownload::kOnline; }
  bool javaClientMode() override { return false; }
  void setLastError(int32_t code, const std::string& text) override { SingleLoggerPassHost::setLastError(code, text); }
  void clearDownloadErrors() override { errors.clear(); }
  void addDownloadError(int32_t code, const std::string& text) override { errors.add(code, text); }
  void setLastDownloadedPath(const std::string& path) override { lastPath = path; }
  void onProgressText(const std::string&) override {}
  void onDownloadComplete(uint64_t, uint64_t) override {}
  void onDownloadSize(uint64_t) override {}
  void onFileRenamed(const std::string&, const std::string&) override {}
  int onFileExists(const std::string&) override { return -1; }
  void showOnDisplays(const std::string&) override {}
  OfflineDataListener* setListener() override { return nullptr; }
  bool isTargetPathTooLong(std::string&) override { return false; }
  bool checkJumboFrames() override { return false; }
  bool use10GLink() override { return false; }
  std::string systemSoftwareVersion() override { return "5.0.0.40"; }
  void setLink10G(bool) override {}
  bool stopLoggingDuringDownload() override { return false; }
  void stopDataLogging() override {}
  void startDataLogging() override {}
  void setDownloadSpans(const std::vector<DataSpan>& requested) override { spans = requested; }
  RdbTraceBlockTbl selectBlocks(const std::vector<DataSpan>& requested, std::vector<uint32_t>& sfp) override {
    std::set<uint32_t> loggers;
    RdbTraceBlockTbl blocks = TraceBlocksForSpans::select(rdb_, requested, {}, loggers, passLog());
    sfp.assign(loggers.begin(), loggers.end());
    return blocks;
  }
  bool requestMissingSfpAddresses(const std::vector<uint32_t>&) override { return true; }
  void noteConfigBackups(const RdbTraceBlockTbl&) override {}
  RdbTraceBlockTbl pseudoEventBlock(const std::vector<DataSpan>& requested, const RdbTraceBlockTbl& blocks) override {
    RdbTraceBlockTbl table = PseudoEventBlock::build(rdb_, requested, blocks, workFolder());
    if (!table.empty()) pseudoFiles.push_back(table.front().FilePath.str() + table.front().FileName);
    return table;
  }
  bool checkDiskSpace(const std::string&, uint64_t) override { return true; }
  OfflineDataBase::FileList collectSetFiles() override { return {}; }
  size_t memberCount() override { return 1; }
  uint64_t mainboardSerialNumber() override { return 42; }
  std::string rdbVersion() override { return "1.4.0"; }
  RdbEventTbl rdbEvents() override { return rdb_.getEventTbl(); }
  uint64_t latestBlockEndTime() override { return rdb_.getLatestDataEndTime(); }
  QLXTbl clusterTable() override { return {}; }
  uint32_t maxZipSizeMB() override { return 3891; }
  uint32_t maxSortedFileSizeMB() override { return sortedFileMB; }
  std::string workingFolder() override { return SingleLoggerPassHost::workingFolder(); }
  DownloadResumeInfo* resumeRecord() override { return resume; }
  int32_t prepareNmlDownload(RdbTraceBlockTbl&) override { return 1; }
  int32_t runPass(bool sorted, RdbTraceBlockTbl& blocks, OfflineDataBase& set, uint64_t bytes) override {
    if (!sorted) return UnsortedDownloadPass(*this).run(blocks, dynamic_cast<OfflineDataUnsorted&>(set), bytes);
    SortedDownloadPass pass(*this);
    // A report before every record, so that any record can be the last one.
    pass.setProgressPeriod(std::chrono::nanoseconds(-1));
    return pass.run(blocks, dynamic_cast<OfflineDataSorted&>(set), bytes);
  }

  int refuseFrom = 0;
  uint32_t sortedFileMB = 100;
  std::function<void()> onReport;  // called with every progress report
  std::atomic<int> reports{0};
  std::string lastPath;
  std::vector<std::string> pseudoFiles;

 private:
  int answerProgress(uint64_t) override {
    if (onReport) onReport();
    const int n = ++reports;
    return refuseFrom != 0 && n >= refuseFrom ? 0 : 1;
  }

  RdbWrapper& rdb_;
};

// One logger's recording: a start-up, three blocks of each of two CAN modules (records of one
// time stamp spread over both), a marker inside the second block of the first module, and a
// shutdown. Blocks lie on the simulated logger's FTP server.
// Where two record lists part: the sizes and the first lines that differ, for a readable failure.
std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "equal";
  return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", at " + std::to_string(i) +
         ": " + (i < got.size() ? got[i] : "-") + " | " + (i < want.size() ? want[i] : "-");
}

// The merge without the NG event records, which a sorted set keeps as rows of its database.
std::vector<std::string> withoutEventRecords(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (line.find(" 0080 0f") == std::string::npos) kept.push_back(line);
  return kept;
}

class DataSpanDownloadOnline : public SimLoggerFixture {
 protected:
  // Records in each block, and bytes of each record's payload.
  virtual int recordsPerBlock() const { return 30; }
  virtual size_t payloadBytes() const { return 0; }
  // The name of a block on the logger.
  virtual std::string blockName(int /*module*/, int block) const { return "t" + std::to_string(block) + ".qdt"; }

  void SetUp() override {
    SimLoggerFixture::SetUp();
    const int perBlock = recordsPerBlock();
    std::mt19937_64 payloads(7);
    fs::create_directories(dir_.file("work"));
    fs::create_directories(dir_.file("src"));
    std::vector<seqtest::FileSpec> files;
    RdbTraceBlockTbl rows;
    uint64_t id = 3;  // 1 the start-up, 2 the marker
    uint64_t n = 0;
    for (int module = 0; module < 2; ++module) {
      for (int b = 0; b < 3; ++b) {
        seqtest::FileSpec file;
        file.name = "src/can" + std::to_string(module) + "_" + blockName(module, b);
        for (int r = 0; r < perBlock; ++r, ++n) {
          const uint64_t time = seqtest::kBaseTime + (static_cast<uint64_t>(b) * perBlock + r) / 2 * 100;
          const std::string data = payloadBytes() == 0 ? "abcd" : seqtest::hexBytes(payloads, payloadBytes());
          file.records.push_back(seqtest::canRecord(time, module, static_cast<uint32_t>(0x100 + n % 0x600), data));
        }
        files.push_back(file);
        chains_.resize(2);
        chains_[module].push_back(file.name);
      }
    }
    seqtest::writeFiles(dir_, files);
    for (int module = 0; module < 2; ++module) {
      for (int b = 0; b < 3; ++b) {
        const std::string folder = "can" + std::to_string(module) + "Logger0";
        const std::string name = blockName(module, b);
        const std::string target = rig_.ftp().root() + kDataRoot + folder + "/" + name;
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(dir_.file("src/can" + std::to_string(module) + "_" + name), target);
        RdbTraceBlock row;
        row.DataBaseEntryId = id++;
        row.LoggerModuleName = folder;
        row.FilePath = folder + "/";
        row.FileName = name;
        row.DataFileSize = row.DataSize = fs::file_size(target);
        const uint64_t half = static_cast<uint64_t>(perBlock) / 2;
        row.DataStartTimeUTC = seqtest::kBaseTime + static_cast<uint64_t>(b) * half * 100;
        row.DataEndTimeUTC = seqtest::kBaseTime + (static_cast<uint64_t>(b) * half + half - 1) * 100;
        row.TimeZone = "UTC";
        row.CfgBackupFile = "cfg.zip";
        row.setDataRootPath(kDataRoot);
        row.setLssFlag(true);
        rows.push_back(row);
      }
    }
    RdbEventTbl events;
    events.push_back(event(1, EVENT_STARTUP, seqtest::kBaseTime));
    events.push_back(event(2, EVENT_MARKER, seqtest::kBaseTime + 1600, 5));
    events.push_back(event(id++, EVENT_SHUTDOWN, seqtest::kBaseTime + static_cast<uint64_t>(perBlock) * 150));
    rdb_.setTables(rows, events);
  }

  static RdbEvent event(uint64_t id, eventid_t type, uint64_t time, uint16_t index = 0) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = type;
    e.EventTimeUTC = time;
    e.EventTimeZone = "UTC";
    e.TypeIndex = index;
    return e;
  }

  std::unique_ptr<OnlineHost> host() {
    return std::make_unique<OnlineHost>(rdb_, settings(), dir_.file("work"));
  }

  std::vector<std::string> recordsOfSortedSet(const std::string& set) { return seqtest::recordsOfSortedSet(dir_, set); }

  RdbWrapper rdb_{nullptr};
  std::vector<std::vector<std::string>> chains_;
  const std::vector<DataSpan> allIds_{DataSpan{DataSpan::kIdRange, 1, 100, 0}};
};

// A sorted download holds the merge of the logger's blocks and the events of the spans, as the
// independent reader merges the same files; an unsorted one holds every block byte for byte.
TEST_F(DataSpanDownloadOnline, CleanDownloadsHoldTheRecording) {
  {
    auto h = host();
    DataSpanDownload download(*h);
    ASSERT_EQ(download.run(allIds_, dir_.file("Sorted"), true), 1) << h->lastError << " " << h->lastErrorText;
    ASSERT_EQ(h->pseudoFiles.size(), 1u);
    std::vector<std::vector<std::string>> chains = chains_;
    // The marker lies in a downloaded block: its marker record is part of the merge.
    EXPECT_EQ(testsupport::runCommand("/usr/bin/python3 '" KRNX_QDTREAD_SCRIPT "' '" + h->pseudoFiles.front() + "' | grep -q ' 0000 '"),
              0);
    chains.push_back({"work/" + fs::path(h->pseudoFiles.front()).filename().string()});
    const std::vector<std::string> merged =
        withoutEventRecords(seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, chains)));
    EXPECT_EQ(firstDifference(recordsOfSortedSet(dir_.file("Sorted")), merged), "equal");
    // The events of the span are rows of the set's database.
    ASSERT_EQ(testsupport::runCommand("sqlite3 '" + dir_.file("Sorted/rdb/rdb.sqlite") +
                                      "' 'SELECT Type FROM EventTbl ORDER BY EventTimeUTC;' > '" +
                                      dir_.file("events.txt") + "'"),
              0);
    EXPECT_EQ(testsupport::readFile(dir_.file("events.txt")), "STARTUP\nMARKER\nSHUTDOWN\n");
  }
  for (const char* target : {"Unsorted", "Unsorted.zip"}) {
    SCOPED_TRACE(target);
    auto h = host();
    DataSpanDownload download(*h);
    ASSERT_EQ(download.run(allIds_, dir_.file(target), false), 1) << h->lastError << " " << h->lastErrorText;
    std::string set = dir_.file(target);
    if (DataSpanDownload::isZipTarget(target)) {
      ASSERT_EQ(testsupport::runCommand("unzip -tq '" + set + "' > /dev/null"), 0);
      fs::create_directories(dir_.file("unzipped"));
      ASSERT_EQ(testsupport::runCommand("unzip -q '" + set + "' -d '" + dir_.file("unzipped") + "'"), 0);
      set = dir_.file("unzipped");
    }
    for (int module = 0; module < 2; ++module) {
      for (int b = 0; b < 3; ++b) {
        const std::string folder = "can" + std::to_string(module) + "Logger0";
        EXPECT_EQ(testsupport::readFile(set + "/data/" + folder + "/dl_t" + std::to_string(b) + ".qdt"),
                  testsupport::readFile(dir_.file("src/can" + std::to_string(module) + "_t" + std::to_string(b) +
                                                  ".qdt")))
            << folder << " " << b;
      }
    }
  }
}

// Interrupted at a point the seed picks, then resumed from the set's status files: the set is
// the clean download's, record for record, and carries its clean name again.
TEST_F(DataSpanDownloadOnline, ResumeAfterAnInterruptionAtARandomPointGivesTheCleanSet) {
  std::vector<std::string> clean;
  {
    auto h = host();
    DataSpanDownload download(*h);
    ASSERT_EQ(download.run(allIds_, dir_.file("Clean"), true), 1);
    clean = recordsOfSortedSet(dir_.file("Clean"));
  }
  const uint32_t seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int round = 0; round < 3; ++round) {
    // Report 1 comes at the start and report 2 before the first record: refusing either leaves
    // nothing written, hence nothing to resume.
    const int refuseFrom = std::uniform_int_distribution<int>(3, static_cast<int>(clean.size()))(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", interrupted at report " + std::to_string(refuseFrom));
    const std::string target = dir_.file("Set" + std::to_string(round));
    auto first = host();
    first->refuseFrom = refuseFrom;
    DataSpanDownload interrupted(*first);
    ASSERT_EQ(interrupted.run(allIds_, target, true), -1);
    const std::string aborted = target + "_(Aborted)";
    ASSERT_TRUE(fs::exists(aborted));

    int32_t refusal = 0;
    std::unique_ptr<DownloadResumeInfo> record =
        DownloadResume::check(aborted, rdb_.getTraceBlockTbl(), dir_.file("work"), LogInstance(), refusal);
    ASSERT_NE(record, nullptr) << refusal;
    auto second = host();
    second->resume = record.get();
    DataSpanDownload resumed(*second);
    ASSERT_EQ(resumed.run(record->spans, aborted, record->isSorted), 1)
        << second->lastError << " " << second->lastErrorText;
    EXPECT_EQ(second->lastPath, target);
    EXPECT_FALSE(fs::exists(target + "/aborted.txt"));
    EXPECT_EQ(firstDifference(recordsOfSortedSet(target), clean), "equal");
  }
}

// A recording of several MiB: sorted sets of 1 MiB files get several files, and the blocks of
// an unsorted set are written one after another while the kill may come.
class DataSpanDownloadKilled : public DataSpanDownloadOnline {
 protected:
  int recordsPerBlock() const override { return 12000; }
  size_t payloadBytes() const override { return 48; }
  // The resume files name blocks by file name alone: each block's is its own.
  std::string blockName(int module, int block) const override {
    return "m" + std::to_string(module) + "t" + std::to_string(block) + ".qdt";
  }

  std::unique_ptr<OnlineHost> smallFileHost() {
    auto h = host();
    h->sortedFileMB = 1;
    return h;
  }

  // What must be alike in two sets: a sorted set's records file after file, an unsorted
  // set's data files by content; for both the rows of its database (a row twice would show)
  // and its events.
  std::vector<std::string> contentOf(const std::string& set, bool sorted) {
    std::vector<std::string> lines;
    if (sorted) {
      lines = recordsOfSortedSet(set);
    } else {
      std::vector<std::string> files;
      for (const auto& entry : fs::recursive_directory_iterator(set + "/data")) {
        if (!entry.is_regular_file()) continue;
        const std::string content = testsupport::readFile(entry.path().string());
        files.push_back("file " + fs::relative(entry.path(), set).string() + " " + std::to_string(content.size()) +
                        " " + std::to_string(std::hash<std::string>{}(content)));
      }
      std::sort(files.begin(), files.end());
      lines = files;
    }
    const std::string listing = dir_.file("content.txt");
    EXPECT_EQ(testsupport::runCommand("sqlite3 '" + set + "/rdb/rdb.sqlite' \"SELECT 'row ' || FilePath || FileName "
                                      "FROM TraceBlockTbl ORDER BY FilePath, FileName; SELECT 'event ' || Type FROM "
                                      "EventTbl ORDER BY EventTimeUTC;\" > '" + listing + "'"),
              0);
    std::istringstream in(testsupport::readFile(listing));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A download of every block into `target` by a child process, with `arm` applied to its host
  // first; whether the child was killed (false: it finished its download).
  ::testing::AssertionResult downloadInChild(const std::string& target, bool sorted,
                                             const std::function<void(OnlineHost&)>& arm, bool& killed) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
      auto h = smallFileHost();
      arm(*h);
      const int32_t result = DataSpanDownload(*h).run(allIds_, target, sorted);
      ::_exit(result == 1 ? 0 : 3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      return ::testing::AssertionFailure() << "the child's download ended with status " << status;
    return ::testing::AssertionSuccess();
  }
};

// The seed of the random moments: KRNX_TEST_SEED when set, else a fresh one; printed.
uint32_t testSeed() {
  const char* text = std::getenv("KRNX_TEST_SEED");
  const uint32_t seed = text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10))
                                                          : std::random_device{}();
  std::cout << "KRNX_TEST_SEED=" << seed << std::endl;
  return seed;
}

// Files a download has stored below a folder (its hidden temporary files left aside).
size_t storedFiles(const std::string& folder) {
  size_t count = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && it->path().filename().string().front() != '.') ++count;
  }
  return count;
}

// A download process killed with SIGKILL at a moment the seed picks (anywhere from its start
// to its end) leaves a set that, once resumed, equals a clean download record for record: as
// soon as it had stored a few files, its progress after the first was stored, so it resumes.
TEST_F(DataSpanDownloadKilled, AKilledDownloadResumesIntoTheCleanSet) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
  const uint32_t seed = testSeed();
  std::mt19937 random(seed);
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(std::string(sorted ? "sorted" : "unsorted") + ", seed " + std::to_string(seed));
    const std::string cleanSet = dir_.file(sorted ? "CleanSorted" : "CleanUnsorted");
    auto cleanHost = smallFileHost();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(DataSpanDownload(*cleanHost).run(allIds_, cleanSet, sorted), 1) << cleanHost->lastError;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::vector<std::string> clean = contentOf(cleanSet, sorted);
    std::cout << (sorted ? "sorted" : "unsorted") << " clean download: " << took.count() << " us" << std::endl;
    ASSERT_GT(storedFiles(cleanSet + "/data"), 3u);

    for (int round = 0; round < 4; ++round) {
      // The kill comes a random time after the set holds a random number of files (none: from
      // the start), so that the moments spread over the whole download.
      const size_t filesBefore = std::uniform_int_distribution<size_t>(0, 3)(random);
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, took.count() / 3)(random));
      SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us after " + std::to_string(filesBefore) + " files");
      const std::string target = dir_.file(std::string(sorted ? "Sorted" : "Unsorted") + std::to_string(round));
      bool killed = false;
      ASSERT_TRUE(downloadInChild(
          target, sorted,
          [&](OnlineHost& h) {
            h.onReport = [&, armed = false, reports = uint64_t{0}]() mutable {
              // The sorted pass reports before every record: its folder is looked at now and then.
              if (armed || (sorted && ++reports % 64 != 0) || storedFiles(target + ".tmp/data") < filesBefore) return;
              armed = true;
              std::thread([delay] {
                std::this_thread::sleep_for(delay);
                ::kill(::getpid(), SIGKILL);
              }).detach();
            };
          },
          killed));
      const std::string left = target + ".tmp";
      const size_t stored = fs::exists(left) ? storedFiles(left + "/data") : 0;

      int32_t refusal = 0;
      std::unique_ptr<DownloadResumeInfo> record =
          DownloadResume::check(target, rdb_.getTraceBlockTbl(), dir_.file("work"), LogInstance(), refusal);
      std::cout << (sorted ? "sorted" : "unsorted") << " round " << round << ": "
                << (killed ? "killed" : "finished") << ", " << stored << " files left, "
                << (record ? "resumed" : "not resumable") << std::endl;
      // A sorted set stores its progress after each file before it goes on; an unsorted one
      // lets the progress lag one block behind while it writes the next.
      if (stored >= (sorted ? 2u : 3u)) {
        ASSERT_NE(record, nullptr) << "refused with text " << refusal;
      }
      auto h = smallFileHost();
      if (record != nullptr) {
        h->resume = record.get();
        ASSERT_EQ(DataSpanDownload(*h).run(record->spans, target, record->isSorted), 1)
            << h->lastError << " " << h->lastErrorText;
      } else if (!fs::exists(target)) {
        // Killed before anything was stored: nothing is left, and the download starts afresh.
        ASSERT_EQ(DataSpanDownload(*h).run(allIds_, target, sorted), 1) << h->lastError;
      }
      EXPECT_FALSE(fs::exists(left));
      EXPECT_FALSE(fs::exists(target + "/aborted.txt"));
      EXPECT_EQ(firstDifference(contentOf(target, sorted), clean), "equal");
    }
  }
}

// Killed just before its set takes the final name, when every file and the set's database are
// stored, a download leaves a set that resumes into the clean one. Killed just after, it leaves
// the clean set itself, with nothing of its stored progress once the set is looked at again.
TEST_F(DataSpanDownloadKilled, KilledAtTheSetsFinalRenameResumesOrIsComplete) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
  for (const bool sorted : {true, false}) {
    const std::string cleanSet = dir_.file(sorted ? "CleanSorted" : "CleanUnsorted");
    auto cleanHost = smallFileHost();
    ASSERT_EQ(DataSpanDownload(*cleanHost).run(allIds_, cleanSet, sorted), 1) << cleanHost->lastError;
    const std::vector<std::string> clean = contentOf(cleanSet, sorted);
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(sorted ? "sorted" : "unsorted") + ", killed " + (before ? "before" : "after") +
                   " the rename");
      const std::string target = dir_.file(std::string(sorted ? "Sorted" : "Unsorted") + (before ? "Before" : "After"));
      bool killed = false;
      ASSERT_TRUE(downloadInChild(
          target, sorted,
          [&](OnlineHost&) {
            finalrename::setPath = target;
            finalrename::point = before ? finalrename::Kill::kBefore : finalrename::Kill::kAfter;
          },
          killed));
      ASSERT_TRUE(killed) << "the set was never renamed to " << target;
      ASSERT_NE(fs::exists(target + ".tmp"), fs::exists(target));

      int32_t refusal = 0;
      std::unique_ptr<DownloadResumeInfo> record =
          DownloadResume::check(target, rdb_.getTraceBlockTbl(), dir_.file("work"), LogInstance(), refusal);
      if (before) {
        ASSERT_NE(record, nullptr) << "refused with text " << refusal;
        auto h = smallFileHost();
        h->resume = record.get();
        ASSERT_EQ(DataSpanDownload(*h).run(record->spans, target, record->isSorted), 1)
            << h->lastError << " " << h->lastErrorText;
      } else {
        EXPECT_EQ(record, nullptr) << "a complete set is no interrupted download";
      }
      EXPECT_FALSE(fs::exists(target + ".tmp"));
      EXPECT_FALSE(fs::exists(target + "/aborted.txt"));
      EXPECT_FALSE(fs::exists(target + "/" + OfflineDataBase::kProgressFolder));
      EXPECT_EQ(firstDifference(contentOf(target, sorted), clean), "equal");
    }
  }
}

// The databases a zip download keeps in the working folder while it writes a part never stay
// there: a resumed zip set writes its new part's database and leaves nothing beside it, and what
// a killed download reserved goes when its set is resumed or recovered (the next download into
// it), a killed resume's as much as a first download's.
TEST_F(DataSpanDownloadKilled, ZipDownloadsLeaveNoDatabaseInTheWorkingFolder) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a fork of a process with threads";
#endif
  const auto databasesInWork = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.file("work"))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("rdb_", 0) == 0) names.push_back(name);
    }
    return names;
  };
  const auto killedAtItsFirstReport = [](DownloadResumeInfo* resume) {
    return [resume](OnlineHost& h) {
      h.resume = resume;
      h.onReport = [] { ::kill(::getpid(), SIGKILL); };
    };
  };
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "Sorted" : "Unsorted";
    {
      auto first = smallFileHost();
      first->refuseFrom = 3;
      ASSERT_EQ(DataSpanDownload(*first).run(allIds_, dir_.file(kind + "Resumed.zip"), sorted), -1);
      const auto check = [&](const std::string& path) {
        int32_t refusal = 0;
        std::string why;
        auto record = DownloadResume::check(path, rdb_.getTraceBlockTbl(), dir_.file("work"), LogInstance(), refusal,
                                            &why);
        EXPECT_NE(record, nullptr) << refusal << " " << why;
        return record;
      };
      const std::string aborted = dir_.file(kind + "Resumed_(Aborted).zip");
      std::unique_ptr<DownloadResumeInfo> record = check(aborted);
      ASSERT_NE(record, nullptr);
      bool killed = false;
      ASSERT_TRUE(downloadInChild(aborted, sorted, killedAtItsFirstReport(record.get()), killed));
      ASSERT_TRUE(killed);
      // The killed resume had numbered the earlier part already.
      const std::string firstPart = dir_.file(kind + "Resumed_#1.zip");
      record = check(firstPart);
      ASSERT_NE(record, nullptr);
      auto h = smallFileHost();
      h->resume = record.get();
      ASSERT_EQ(DataSpanDownload(*h).run(record->spans, firstPart, record->isSorted), 1) << h->lastError;
      EXPECT_EQ(databasesInWork(), std::vector<std::string>{}) << "after the resumes";
    }
    const std::string target = dir_.file(kind + "Killed.zip");
    bool killed = false;
    ASSERT_TRUE(downloadInChild(target, sorted, killedAtItsFirstReport(nullptr), killed));
    ASSERT_TRUE(killed);
    auto h = smallFileHost();
    ASSERT_EQ(DataSpanDownload(*h).run(allIds_, target, sorted), 1) << h->lastError;
    EXPECT_EQ(databasesInWork(), std::vector<std::string>{}) << "after the recovery";
  }
}

}  // namespace dataspanonline
