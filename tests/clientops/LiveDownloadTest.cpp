// Live downloads against simulated loggers that go on recording while they are downloaded:
// every block recorded up to the stop arrives once, checks run after the refresh period of the
// (scaled) clock, the caller stops from another thread or cancels, "ENDTIME" names, a cluster.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clientops/LiveDownload.h"
#include "clientops/LiveDownloadFlags.h"
#include "clientops/LiveDownloadHost.h"
#include "clientops/LiveDownloadWorker.h"
#include "communication/ftp/FtpTimeouts.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "platform/Clock.h"
#include "rdb/ReferenceDb.h"
#include "rdb/SharedTraceBlockList.h"
#include "simlogger/SimLiveRecording.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"
#include "support/TestTime.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/UnsortedSetSupport.h"

namespace livedownloadtest {

using simlogger::SimLiveRecording;

// One recording logger of the device: the simulated logger, its FTP tree and what it records.
struct Logger {
  Logger(const std::string& address, SimLiveRecording::Options options)
      : address(address), options(std::move(options)), rig(std::make_unique<simlogger::SimLoggerWithFtp>("", address)) {}
  void startRecording() { recording = std::make_unique<SimLiveRecording>(rig->ftp(), options); }
  FtpConnectionSettings settings() const {
    return FtpConnectionSettings(address, testsupport::FtpTestServer::kUser,
                                 testsupport::FtpTestServer::kPassword, rig->ftp().port(), "", 0);
  }
  std::string address;
  SimLiveRecording::Options options;
  std::unique_ptr<simlogger::SimLoggerWithFtp> rig;
  std::unique_ptr<SimLiveRecording> recording;
};

// The client side: the device's database as the loggers' rows make it (a cluster's merged one
// numbers its rows in the order it learns them), the listeners' answers and what they were told.
class Host : public LiveDownloadHost, public UnsortedDownloadProgressSink, public FileTransferConnectionStateListener {
 public:
  // The loggers start recording together, when the host is made.
  explicit Host(std::vector<Logger*> loggers) : loggers_(std::move(loggers)) {
    for (Logger* logger : loggers_) logger->startRecording();
    rebuild();
  }

  std::vector<FtpConnectionSettings> downloadConnections() override {
    std::vector<FtpConnectionSettings> all;
    for (Logger* logger : loggers_) all.push_back(logger->settings());
    return all;
  }
  std::optional<FtpConnectionSettings> connectionOf(const RdbTraceBlock& block) override {
    const int32_t member = block.getMemberIndex();
    if (member < 0 || static_cast<size_t>(member) >= loggers_.size()) return std::nullopt;
    return loggers_[static_cast<size_t>(member)]->settings();
  }
  std::string blockFileName(const RdbTraceBlock& block) override { return "out_" + block.FileName; }
  bool refreshDatabase(bool final) override {
    for (Logger* logger : loggers_) logger->recording->catchUp(final);
    rebuild();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      (final ? finalChecks_ : checks_).push_back(platform::clock().now());
    }
    changed_.notify_all();
    return !failRefresh;
  }
  RdbTraceBlockTbl traceBlocks() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return blocks_;
  }
  RdbEventTbl events() override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::pair<int32_t, std::string> takeDeviceError() override { return {9, "database not read"}; }
  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener* connectionStateListener() override { return this; }
  void onSetFileChanged(const std::string& oldPath, const std::string& newPath) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    renames_.emplace_back(oldPath, newPath);
  }
  std::vector<std::pair<std::string, std::string>> renames() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return renames_;
  }
  // A lost logger: the user gives up waiting for it.
  bool onFileTransferConnectionBroken(const std::string&) override { return false; }
  void progressText(const std::string& text) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      texts_.push_back(text);
    }
    changed_.notify_all();
  }
  // Waits (real time, bounded) until the text was shown.
  bool waitForText(const std::string& text) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return std::find(texts_.begin(), texts_.end(), text) != texts_.end(); });
  }
  std::string text(int32_t id) override {
    static const std::map<int32_t, std::string> kTexts = {
        {kTextTerminating, "Terminating live download..."}, {kTextWaiting, "All data downloaded - waiting for new data..."},
        {kTextChecking, "Check for new trace data..."},      {kTextOneNewFile, "One new file added to download queue."},
        {kTextNewFiles, "new files added to download queue."}, {LiveDownload::kTextAborted, "Aborted"},
        {LiveDownload::kTextRenameFailed, "Failed to rename offline dataset."}};
    const auto it = kTexts.find(id);
    return it == kTexts.end() ? std::string() : it->second;
  }

  int onDownloadProgress(int, uint64_t, uint64_t) override {
    return refuseAfter >= 0 && ++reports_ > refuseAfter ? 0 : 1;
  }
  bool isDownloadStopRequested() override { return stop.load(); }
  void onDownloadError(const std::string&) override {}
  bool areFileTransferConnectionsStable() override { return true; }
  void reportDownloadProgress(int) override {}

  // Waits (real time, bounded) until the periodic checks reached the count.
  bool waitForChecks(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return checks_.size() >= count; });
  }
  std::vector<platform::Clock::TimePoint> checks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
  }
  size_t finalChecks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return finalChecks_.size();
  }
  std::vector<std::string> texts() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> failRefresh{false};
  std::atomic<int> refuseAfter{-1};

 private:
  void rebuild() {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool cluster = loggers_.size() > 1;
    if (!cluster) {
      blocks_.clear();
      events_.clear();
      known_.clear();
    }
    for (size_t m = 0; m < loggers_.size(); ++m) {
      for (const SimLiveRecording::Row& row : loggers_[m]->recording->rows()) {
        if (!known_.insert(row.module + "/" + row.fileName).second) continue;
        RdbTraceBlock block;
        block.DataBaseEntryId = cluster ? blocks_.size() + 1 : row.id;
        block.LoggerModuleName = row.module;
        block.FilePath = row.folder;
        block.FileName = row.fileName;
        block.DataFileSize = block.DataSize = row.fileSize;
        block.DataStartTimeUTC = row.startTimeUtc;
        block.DataEndTimeUTC = row.endTimeUtc;
        block.TimeZone = "UTC0";
        block.setDataRootPath(SimLiveRecording::kDataRoot);
        block.setMemberIndex(row.member);
        blocks_.push_back(block);
        RdbEvent event;
        event.DataBaseEntryId = block.DataBaseEntryId;
        event.EventTimeUTC = row.startTimeUtc;
        events_.push_back(event);
      }
    }
  }

  std::vector<Logger*> loggers_;
  std::atomic<int> reports_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> known_;
  RdbTraceBlockTbl blocks_;
  RdbEventTbl events_;
  std::vector<platform::Clock::TimePoint> checks_;
  std::vector<platform::Clock::TimePoint> finalChecks_;
  std::vector<std::string> texts_;
  std::vector<std::pair<std::string, std::string>> renames_;
};

std::string fileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using unsortedtest::commandOutput;

class LiveDownloadTest : public ::testing::Test {
 protected:
  // One minute of recording takes 0.1 s: a refresh period of 180 s takes 0.3 s.
  static constexpr double kSpeed = 600;

  void SetUp() override {
    registerAllMessageFactories();
    saved_ = ftpTimeouts();
    // In clock time: the scaled clock makes these 2 s of real time.
    setFtpTimeouts(FtpTimeouts{1200, 1200, 1200});
    std::filesystem::create_directories(dir_.path() / "work");
    std::filesystem::create_directories(dir_.path() / "status");
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  Logger& addLogger(const std::string& address, int32_t member) {
    SimLiveRecording::Options options;
    options.module = "live" + std::to_string(member);
    options.member = member;
    loggers_.push_back(std::make_unique<Logger>(address, options));
    return *loggers_.back();
  }

  // The blocks the device knows at the start (after the recording ran for a while).
  RdbTraceBlockTbl startBlocks(Host& host) {
    host.refreshDatabase(false);
    return host.traceBlocks();
  }

  // One logger on 127.0.0.1 (in place of any before it) recording for its host; the blocks
  // the device knows once it has recorded for `recorded` (clock time).
  struct OneLogger {
    Logger& logger;
    Host& host;
    RdbTraceBlockTbl blocks;
  };
  OneLogger startOneLogger(std::chrono::seconds recorded) {
    host_.reset();
    loggers_.clear();
    Logger& logger = addLogger("127.0.0.1", 0);
    host_ = std::make_unique<Host>(std::vector<Logger*>{&logger});
    platform::sleepFor(recorded);
    return OneLogger{logger, *host_, startBlocks(*host_)};
  }

  int runLive(Host& host, const std::string& target, RdbTraceBlockTbl blocks, LiveDownload& live) {
    setup_.statusFolder = dir_.file("status");
    setup_.spans = {DataSpan{DataSpan::kTimeSpan, 0, ~0ull, 0}};
    uint64_t bytes = 0;
    for (const RdbTraceBlock& block : blocks) bytes += block.DataFileSize;
    // The set starts from the end of what the device had recorded completely.
    const uint64_t recordedUpTo = blocks.empty() ? 0 : blocks.back().DataEndTimeUTC;
    return live.run(target, dir_.file("work"), blocks, bytes, setup_, {}, 3891, ReferenceDb::kFormatVersion,
                    host.events(), recordedUpTo);
  }

  // Every block each logger recorded is in the set once, with the logger's bytes.
  void expectEveryRecordedBlock(const std::filesystem::path& set) {
    size_t expected = 0;
    for (const auto& logger : loggers_) {
      for (const SimLiveRecording::Row& row : logger->recording->recorded()) {
        ++expected;
        const std::filesystem::path stored = set / "data" / row.folder / ("out_" + row.fileName);
        ASSERT_TRUE(std::filesystem::exists(stored)) << stored;
        EXPECT_EQ(fileContent(stored), logger->recording->content(row.fileName)) << stored;
      }
    }
    size_t stored = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(set / "data")) {
      stored += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(stored, expected);
    int status = 0;
    const std::string rows = commandOutput(
        "sqlite3 '" + (set / "rdb" / "rdb.sqlite").string() + "' 'SELECT COUNT(*), COUNT(DISTINCT FileName) FROM TraceBlockTbl'",
        &status);
    EXPECT_EQ(status, 0) << rows;
    EXPECT_EQ(rows, std::to_string(expected) + "|" + std::to_string(expected) + "\n");
  }

  testsupport::ScaledClock clock_{kSpeed, std::chrono::milliseconds(0)};
  platform::ScopedClock scopedClock_{clock_};
  testsupport::TempDir dir_;
  FtpTimeouts saved_;
  std::vector<std::unique_ptr<Logger>> loggers_;
  std::unique_ptr<Host> host_;  // of startOneLogger; goes before its loggers
  LiveDownloadFlags flags_;
  LogInstance log_{"live", "test"};
  LiveDownload::Setup setup_;
};

// Stopped from another thread after two periodic checks: the checks came more than 180 s
// apart, and the set holds every block recorded up to the stop exactly once.
TEST_F(LiveDownloadTest, FollowsTheRecordingUntilStoppedFromAnotherThread) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(150));  // two blocks before the start
  ASSERT_GE(first.size(), 2u);
  const platform::Clock::TimePoint start = platform::clock().now();
  std::thread stopper([&host] {
    host.waitForChecks(3);  // the start's own and two periodic ones
    host.stop = true;
  });
  LiveDownload live(host, flags_, &log_);
  const int result = runLive(host, dir_.file("Set"), first, live);
  stopper.join();

  EXPECT_EQ(result, 1) << live.lastError().second;
  const std::vector<platform::Clock::TimePoint> checks = host.checks();
  ASSERT_GE(checks.size(), 3u);
  EXPECT_GT(checks[1] - start, std::chrono::seconds(180));
  EXPECT_GT(checks[2] - checks[1], std::chrono::seconds(180));
  EXPECT_EQ(host.finalChecks(), 1u);
  EXPECT_GE(logger.recording->recorded().size(), first.size() + 6u);  // at least 360 s more recording
  ASSERT_EQ(live.finalPath(), dir_.file("Set"));
  expectEveryRecordedBlock(live.finalPath());
  EXPECT_EQ(live.maxBlockEndTime(), logger.recording->recorded().back().endTimeUtc);
}

// A stop within the first 180 s: no periodic check, the worker's last check closes the open
// block and it is still fetched.
TEST_F(LiveDownloadTest, AStopBeforeTheFirstCheckFetchesWhatTheLastCheckFinds) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(70));
  host.stop = true;
  LiveDownload live(host, flags_, &log_);
  EXPECT_EQ(runLive(host, dir_.file("Set"), first, live), 1);
  EXPECT_EQ(host.checks().size(), 1u);  // the start's own
  EXPECT_EQ(host.finalChecks(), 1u);
  EXPECT_GT(logger.recording->recorded().size(), first.size());
  expectEveryRecordedBlock(live.finalPath());
  const std::vector<std::string> texts = host.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Terminating live download..."), texts.end());
  // One block, or more on a slow machine.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.find("added to download queue.") != std::string::npos; }),
            texts.end());
}

// "ENDTIME" becomes the end of the data; a set that already has that name is left alone and
// the new one gets a number. unzip reads the zip set.
TEST_F(LiveDownloadTest, EndTimeInTheTargetNameBecomesTheEndOfTheData) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(70));
  host.stop = true;
  // The last check ends the open block now: the name carries that block's end.
  LiveDownload live(host, flags_, &log_);
  ASSERT_EQ(runLive(host, dir_.file("run_ENDTIME.zip"), first, live), 1);
  const std::string expected = dir_.file("run_" + testsupport::utcFileTime(logger.recording->recorded().back().endTimeUtc) + ".zip");
  EXPECT_EQ(live.finalPath(), expected);
  int status = 0;
  const std::string test = commandOutput("unzip -t '" + expected + "'", &status);
  EXPECT_EQ(status, 0) << test;
  EXPECT_NE(test.find("out_live0_0.qdt"), std::string::npos) << test;

  // A cancelled download is named after the end of the data it started from: here the name of
  // the first set, which stays as it was.
  const RdbTraceBlockTbl known = host.traceBlocks();
  ASSERT_EQ(known.back().DataEndTimeUTC, logger.recording->recorded().back().endTimeUtc);
  const std::string before = fileContent(expected);
  host.stop = false;
  host.refuseAfter = 0;
  LiveDownload cancelled(host, flags_, &log_);
  ASSERT_EQ(runLive(host, dir_.file("run_ENDTIME.zip"), known, cancelled), -1);
  EXPECT_EQ(fileContent(expected), before);
  EXPECT_EQ(cancelled.finalPath(), dir_.file("run_" + testsupport::utcFileTime(known.back().DataEndTimeUTC) + "_2_(Aborted).zip"));
}

// A listener that refuses a progress report cancels: -1, the set marked aborted, its status
// files in it, the requested span ending before the newest data known.
TEST_F(LiveDownloadTest, ACancelMarksTheSetAbortedAndShortensTheSpan) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(250));
  ASSERT_GE(first.size(), 4u);
  host.refuseAfter = 1;
  LiveDownload live(host, flags_, &log_);
  EXPECT_EQ(runLive(host, dir_.file("run.zip"), first, live), -1);
  EXPECT_EQ(live.finalPath(), dir_.file("run_(Aborted).zip"));
  const std::vector<std::pair<std::string, std::string>> renames = host.renames();
  ASSERT_FALSE(renames.empty());
  EXPECT_EQ(renames.back(), std::make_pair(dir_.file("run.zip"), live.finalPath()));
  int status = 0;
  const std::string listing = commandOutput("unzip -l '" + live.finalPath() + "'", &status);
  EXPECT_EQ(status, 0) << listing;
  EXPECT_NE(listing.find("aborted.txt"), std::string::npos) << listing;
  EXPECT_NE(listing.find("blocks"), std::string::npos) << listing;
  ASSERT_EQ(setup_.spans.size(), 1u);
  EXPECT_EQ(setup_.spans[0].end, first.back().DataEndTimeUTC - 1);
  EXPECT_EQ(host.finalChecks(), 0u);  // terminated: no last check
}

// A finished download while the client resumes an interrupted folder set drops the set's
// aborted markers and its "aborted.txt", unless another set already has the cleaned name (that
// one stays untouched and the failure is listed); a zip record or no record leaves the name.
TEST_F(LiveDownloadTest, AResumedFolderLosesItsAbortedMarkersUnlessTheNameIsTaken) {
  struct Case {
    const char* name;
    std::optional<bool> resumedZip;
    bool cleanNameTaken;
    const char* finalName;
    bool refused = false;  // the logger refuses every block: the download ends with errors
  };
  const Case cases[] = {
      {"resumed folder", false, false, "run"},
      {"cleaned name taken", false, true, "run_(2.Aborted)"},
      {"zip record", true, false, "run_(2.Aborted)"},
      {"no record", std::nullopt, false, "run_(2.Aborted)"},
      {"resumed folder, ends with errors again", false, false, "run_(2.Aborted)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir sets;
    const std::string target = sets.file("run_(2.Aborted)");
    const std::string taken = sets.file("run");
    if (c.cleanNameTaken) {
      std::filesystem::create_directories(taken);
      testsupport::writeFile(taken + "/other.txt", "another set");
    }
    auto [logger, host, first] = startOneLogger(std::chrono::seconds(70));
    host.stop = true;
    setup_ = LiveDownload::Setup();
    setup_.resumedZip = c.resumedZip;
    LiveDownload live(host, flags_, &log_);
    if (c.refused) {
      testsupport::FtpFaults faults;
      faults.fail550.emplace_back("RETR", "*");
      logger.rig->ftp().setFaults(faults);
    }
    EXPECT_EQ(runLive(host, target, first, live), c.refused ? 0 : 1);

    EXPECT_EQ(live.finalPath(), sets.file(c.finalName));
    EXPECT_TRUE(std::filesystem::exists(live.finalPath() + "/rdb/rdb.sqlite"));
    // A set that is still incomplete keeps what a further resume needs.
    if (c.refused) {
      EXPECT_NE(fileContent(target + "/aborted.txt").find("Status=ERROR"), std::string::npos);
    }
    const bool renamed = std::string(c.finalName) == "run";
    if (renamed) {
      EXPECT_FALSE(std::filesystem::exists(live.finalPath() + "/aborted.txt"));
      ASSERT_FALSE(host.renames().empty());
      EXPECT_EQ(host.renames().back(), std::make_pair(target, taken));
    }
    const bool failureListed =
        std::find(live.errors().entries().begin(), live.errors().entries().end(),
                  DownloadErrorList::Entry(LiveDownload::kErrorSetRenamed, "Failed to rename offline dataset.")) !=
        live.errors().entries().end();
    EXPECT_EQ(failureListed, c.cleanNameTaken);
    if (c.cleanNameTaken) {
      EXPECT_EQ(fileContent(taken + "/other.txt"), "another set");
    }
  }
}

// Three loggers recording side by side: every block of each, once.
TEST_F(LiveDownloadTest, AClusterOfThreeLoggersIsFollowedToTheStop) {
  std::vector<Logger*> members;
  for (int32_t m = 0; m < 3; ++m) members.push_back(&addLogger("127.0.0." + std::to_string(m + 1), m));
  Host host(members);
  setup_.clusterTable = QLXTbl();
  for (int32_t m = 0; m < 3; ++m) {
    QLXTblEntry entry;
    entry.Mainboardnumber = m;
    entry.Name = "member" + std::to_string(m);
    entry.IP = members[static_cast<size_t>(m)]->address;
    setup_.clusterTable->push_back(entry);
  }
  platform::sleepFor(std::chrono::seconds(70));
  const RdbTraceBlockTbl first = startBlocks(host);
  ASSERT_GE(first.size(), 3u);
  std::thread stopper([&host] {
    host.waitForChecks(2);
    host.stop = true;
  });
  LiveDownload live(host, flags_, &log_);
  const int result = runLive(host, dir_.file("Cluster"), first, live);
  stopper.join();
  EXPECT_EQ(result, 1) << live.lastError().second;
  for (const auto& logger : loggers_) EXPECT_GE(logger->recording->recorded().size(), 4u);
  expectEveryRecordedBlock(live.finalPath());
  int status = 0;
  const std::string table = commandOutput("sqlite3 '" + live.finalPath() +
                                              "/rdb/rdb.sqlite' 'SELECT Mainboardnumber, Name, IP FROM QLXTbl ORDER BY 1'",
                                          &status);
  EXPECT_EQ(status, 0) << table;
  EXPECT_EQ(table, "0|member0|127.0.0.1\n1|member1|127.0.0.2\n2|member2|127.0.0.3\n");
}

// The logger goes away once everything known is fetched and the user gives up on it: the
// download ends as finished, with every block it had.
TEST_F(LiveDownloadTest, ALoggerGoneAfterEverythingWasFetchedEndsTheDownloadAsFinished) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(130));
  ASSERT_GE(first.size(), 2u);
  std::thread unplug([&] {
    host.waitForText("All data downloaded - waiting for new data...");
    logger.rig->ftp().setDown(testsupport::FtpDown::Close);
  });
  LiveDownload live(host, flags_, &log_);
  const int result = runLive(host, dir_.file("Set"), first, live);
  unplug.join();
  EXPECT_EQ(result, 1) << live.lastError().second;
  EXPECT_EQ(host.finalChecks(), 0u);
  for (const RdbTraceBlock& block : first) {
    EXPECT_EQ(fileContent(std::filesystem::path(live.finalPath()) / "data" / block.FilePath.str() / ("out_" + block.FileName)),
              logger.recording->content(block.FileName));
  }
}

// The logger made its database anew: the new blocks, numbered from 1 again, continue after the
// last id known; a check that finds nothing adds nothing and says nothing.
TEST_F(LiveDownloadTest, ARecreatedDatabaseIsRenumberedAfterTheKnownBlocks) {
  auto [logger, host, known] = startOneLogger(std::chrono::seconds(190));
  ASSERT_GE(known.size(), 3u);
  const uint64_t lastId = known.back().DataBaseEntryId;
  logger.recording->recreateDatabase();
  platform::sleepFor(std::chrono::seconds(130));

  SharedTraceBlockList queue;
  OfflineDataUnsorted set(&log_, OfflineDataType::LIVE_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 3891);
  UnsortedDownloadListener listener(&host, &log_, 0);
  LiveDownloadWorker worker(host, flags_, queue, set, listener, &log_);
  ASSERT_TRUE(worker.refresh(false));
  const RdbTraceBlockTbl added = queue.getAllBlocks();
  const std::vector<SimLiveRecording::Row> rows = logger.recording->rows();
  ASSERT_GE(rows.size(), 2u);
  ASSERT_EQ(added.size(), rows.size());
  uint64_t bytes = 0;
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i].FileName, rows[i].fileName);
    EXPECT_EQ(added[i].DataBaseEntryId, lastId + 1 + i);
    bytes += rows[i].fileSize;
  }
  EXPECT_EQ(listener.addToTotalSize(0), bytes);
  EXPECT_EQ(set.getDataEndTime(), rows.back().endTimeUtc);

  const size_t textsBefore = host.texts().size();
  ASSERT_TRUE(worker.refresh(false));  // no time has passed: nothing new
  EXPECT_EQ(queue.getAllBlocks().size(), added.size());
  const std::vector<std::string> texts = host.texts();
  ASSERT_EQ(texts.size(), textsBefore + 1);
  EXPECT_EQ(texts.back(), "Check for new trace data...");
}

// The last check fails: the device's error joins the download's errors and the download ends
// as finished with errors.
TEST_F(LiveDownloadTest, AFailedLastCheckEndsWithTheDevicesError) {
  auto [logger, host, first] = startOneLogger(std::chrono::seconds(70));
  host.failRefresh = true;
  host.stop = true;
  LiveDownload live(host, flags_, &log_);
  EXPECT_EQ(runLive(host, dir_.file("Set"), first, live), 0);
  const std::vector<DownloadErrorList::Entry> errors = live.errors().entries();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], DownloadErrorList::Entry(9, "database not read"));
  EXPECT_EQ(live.lastError().first, LiveDownload::kErrorStorage);
  EXPECT_EQ(live.finalPath(), dir_.file("Set"));
}

}  // namespace livedownloadtest
