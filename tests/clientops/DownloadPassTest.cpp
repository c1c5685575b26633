#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clientops/BlockOutputName.h"
#include "clientops/DownloadPassHost.h"
#include "clientops/SortedDownloadPass.h"
#include "clientops/UnsortedDownloadPass.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "communication/ftp/IFileTransferClient.h"
#include "download/DownloadFileTask.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/TransferClientFactory.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbWrapper.h"
#include "support/SmallDisk.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/ITraceStartOffsetsSource.h"
#include "common/ChannelStartOffsets.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/SortedSetSupport.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"

namespace DownloadPassTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";

// The real transfer clients, except that the FTP transfers from one logger (by its FTP port)
// fail from the `failFrom`-th on (counted over all its clients) as a client whose own threads
// failed: the file is not fetched, and no connection listener hears of it.
class FailingLoggerFactory final : public TransferClientFactory {
 public:
  FailingLoggerFactory(uint32_t ftpPort, int failFrom) : port_(ftpPort), failFrom_(failFrom) {}

  std::unique_ptr<IFileTransferClient> createFtpClient(const LogInstance* identity) override {
    return std::make_unique<Client>(standard().createFtpClient(identity), *this);
  }
  std::unique_ptr<IFileTransferClient> createSfpClient(const LogInstance* identity, const std::string& name) override {
    return standard().createSfpClient(identity, name);
  }
  bool connectFtp(IFileTransferClient& client, const FtpConnectionSettings& settings) override {
    auto& wrapper = dynamic_cast<Client&>(client);
    wrapper.failing = settings.getFtpPort() == port_;
    return standard().connectFtp(*wrapper.inner, settings);
  }
  bool checkFtpLink(const FtpConnectionSettings& settings, int64_t seconds) override {
    return standard().checkFtpLink(settings, seconds);
  }
  void setSfpDelays(IFileTransferClient& client, const SfpDelays& delays) override {
    standard().setSfpDelays(client, delays);
  }
  bool connectSfp(IFileTransferClient& client, const std::string& address, int32_t port) override {
    return standard().connectSfp(client, address, port);
  }

 private:
  struct Client final : IFileTransferClient {
    Client(std::unique_ptr<IFileTransferClient> real, FailingLoggerFactory& owner)
        : inner(std::move(real)), factory(owner) {}
    bool isSFPClient() override { return false; }
    bool checkConnection() override { return inner->checkConnection(); }
    void disconnect() override { inner->disconnect(); }
    bool downloadFile(const std::string& remote, const std::string& local, uint32_t hint) override {
      return inner->downloadFile(remote, local, hint);
    }
    bool downloadFileContent(const std::string& remote, MemoryCache& content, uint32_t hint) override {
      failed = failing && ++factory.transfers_ >= factory.failFrom_;
      return !failed && inner->downloadFileContent(remote, content, hint);
    }
    FileTransferError getLastErrorCode() override {
      return failed ? static_cast<FileTransferError>(DownloadFileTask::kClientThreadFailedCode)
                    : inner->getLastErrorCode();
    }
    const std::string& getLastErrorText() override { return failed ? threadsFailed : inner->getLastErrorText(); }
    std::string getHost() override { return inner->getHost(); }
    int32_t getPort() override { return inner->getPort(); }
    void cancelTransfers() override { inner->cancelTransfers(); }

    std::unique_ptr<IFileTransferClient> inner;
    FailingLoggerFactory& factory;
    bool failing = false;
    bool failed = false;
    const std::string threadsFailed = "transfer threads failed";
  };

  uint32_t port_;
  int failFrom_;
  std::atomic<int> transfers_{0};
};

// The client as a pass sees it: loggers of the simulated logger (cluster members numbered by
// their place), listeners that record and answer as the case says, and the lists.
class PassHost final : public DownloadPassHost,
                       public ITraceStartOffsetsSource,
                       public UnsortedDownloadProgressSink,
                       public FileTransferConnectionStateListener,
                       public TraceSequencerListener {
 public:
  const LogInstance& passLog() override { return log_; }
  bool isOnline() override { return online; }
  std::vector<FtpConnectionSettings> loggerConnections(bool) override { return loggers; }
  bool blockConnection(const RdbTraceBlock& block, FtpConnectionSettings& connection) override {
    const int32_t number = TraceSequencer2::mainboardNumberOf(block.LoggerModuleName.str());
    const size_t index = number < 0 ? 0 : static_cast<size_t>(number);
    if (index >= loggers.size()) return false;
    connection = loggers[index];
    return true;
  }
  std::string blockOutputName(const RdbTraceBlock& block) override { return "dl_" + block.FileName; }
  UnsortedDownloadProgressSink& progressSink() override { return *this; }
  FileTransferConnectionStateListener& connectionStateListener() override { return *this; }
  TraceSequencerListener& sequencerListener() override { return *this; }
  int onProgress(int, uint64_t, uint64_t) override { return answer(); }
  void showDisplayProgress(int) override {}
  void setLastError(int32_t code, const std::string&) override { lastError = code; }
  DownloadErrorList& downloadErrors() override { return errors; }
  std::vector<DownloadErrorList::Entry> preparationErrors() override { return preparation; }
  DownloadResumeInfo* resumeInfo() override { return resume; }
  std::vector<DataSpan> requestedSpans() override { return {DataSpan{DataSpan::kIdRange, 1, UINT64_MAX, 0}}; }
  std::string statusFolder() override { return statusDir; }
  DownloadStatusFiles::DeviceTexts statusTexts() override {
    return {"abstract.txt", "Device=simulated", "device_ips=127.0.0.1", ""};
  }
  bool isCluster() override { return loggers.size() > 1; }
  std::string workingFolder() override { return work; }
  bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> tables) override {
    if (factory != nullptr) sequencer.setTransferClientFactory(*factory);
    if (!isCluster()) return sequencer.initialise(std::move(tables), false, nullptr, loggers.front());
    std::map<int32_t, FtpConnectionSettings> members;
    for (size_t m = 0; m < loggers.size(); ++m) members.emplace(static_cast<int32_t>(m), loggers[m]);
    return sequencer.initialiseCluster(std::move(tables), false, nullptr, *this, members);
  }
  ChannelStartOffsets getChannelStartOffsets(int32_t) const override { return {}; }
  bool metaInfoFor(const TraceSequencer2&, TraceFileMetaInfo&) override { return false; }
  const ChannelMapping& channelMapping(const RdbTraceBlock&) override { return mapping_; }

  int onDownloadProgress(int, uint64_t, uint64_t) override { return answer(); }
  bool isDownloadStopRequested() override { return false; }
  void onDownloadError(const std::string&) override {}
  bool areFileTransferConnectionsStable() override { return true; }
  void reportDownloadProgress(int) override {}

  // A broken connection is given up at once.
  bool onFileTransferConnectionBroken(const std::string&) override { return false; }
  void onTraceFileError(std::string text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    fileErrors.push_back(std::move(text));
  }

  bool online = true;
  std::vector<FtpConnectionSettings> loggers;
  int32_t lastError = 0;
  DownloadErrorList errors;
  std::vector<DownloadErrorList::Entry> preparation;
  DownloadResumeInfo* resume = nullptr;
  // The merge's transfer clients (null: the real ones).
  TransferClientFactory* factory = nullptr;
  std::string statusDir;
  std::string work;
  // Progress reports from this one on (counted from 1) are refused; 0: none is.
  int refuseFrom = 0;
  std::atomic<int> reports{0};
  // Called with the number of every progress report.
  std::function<void(int)> onReport;
  std::vector<std::string> fileErrors;

 private:
  int answer() {
    const int n = ++reports;
    if (onReport) onReport(n);
    return refuseFrom != 0 && n >= refuseFrom ? 0 : 1;
  }
  LogInstance log_{"passes", "test"};
  ChannelMapping mapping_;
  std::mutex mutex_;
};

// One module's blocks: each a list of records.
struct ModuleSpec {
  std::string module;  // "<name>Logger0", with "|N" for cluster member N
  std::vector<std::vector<std::string>> blocks;
};

class DownloadPass : public SimLoggerFixture {
 protected:
  void SetUp() override {
    SimLoggerFixture::SetUp();
    fs::create_directories(dir_.path() / "src");
    fs::create_directories(dir_.path() / "work");
    fs::create_directories(dir_.path() / "status");
    fs::create_directories(dir_.path() / "tmp");
    freshHost(dir_.file("status"));
  }

  // Writes the modules' blocks as trace files (in dir/src) and places each on the logger of
  // `ftpRoots[member]` (null: a local image below dir/image). Rows in id order; the chains of
  // local file names, per module, into chains.
  RdbTraceBlockTbl place(const std::vector<ModuleSpec>& modules, const std::vector<std::string>& ftpRoots,
                         std::vector<std::vector<std::string>>* chains = nullptr) {
    std::vector<seqtest::FileSpec> files;
    for (const ModuleSpec& m : modules) {
      for (size_t b = 0; b < m.blocks.size(); ++b) {
        seqtest::FileSpec file;
        file.name = "src/" + folderOf(m.module) + "_t" + std::to_string(b) + ".qdt";
        file.records = m.blocks[b];
        files.push_back(file);
      }
    }
    seqtest::writeFiles(dir_, files);
    RdbTraceBlockTbl rows;
    uint64_t id = 1;
    for (const ModuleSpec& m : modules) {
      if (chains != nullptr) chains->emplace_back();
      const int32_t member = std::max(0, TraceSequencer2::mainboardNumberOf(m.module));
      for (size_t b = 0; b < m.blocks.size(); ++b) {
        const std::string name = "t" + std::to_string(b) + ".qdt";
        const std::string local = dir_.file("src/" + folderOf(m.module) + "_" + name);
        if (chains != nullptr) chains->back().push_back("src/" + folderOf(m.module) + "_" + name);
        const bool remote = !ftpRoots.empty();
        const std::string root = remote ? std::string(kDataRoot) : dir_.file("image") + "/";
        const std::string target = (remote ? ftpRoots[static_cast<size_t>(member)] + kDataRoot : root) +
                                   folderOf(m.module) + "/" + name;
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(local, target, fs::copy_options::overwrite_existing);
        RdbTraceBlock r;
        r.DataBaseEntryId = id++;
        r.LoggerModuleName = m.module;
        r.FilePath = folderOf(m.module) + "/";
        r.FileName = name;
        r.DataFileSize = r.DataSize = fs::file_size(target);
        r.TimeZone = "UTC";
        r.CfgBackupFile = "cfg.zip";
        r.setDataRootPath(root);
        r.setLssFlag(remote);
        rows.push_back(r);
      }
    }
    // Start and end times from the records, as the logger's rows give them.
    size_t row = 0;
    for (const ModuleSpec& m : modules) {
      for (const std::vector<std::string>& block : m.blocks) {
        rows[row].DataStartTimeUTC = timeOf(block.front());
        rows[row].DataEndTimeUTC = timeOf(block.back());
        ++row;
      }
    }
    return rows;
  }

  static std::string folderOf(const std::string& module) {
    std::string folder;
    for (const char c : module) folder += (c == '|') ? '_' : c;
    return folder;
  }
  static uint64_t timeOf(const std::string& record) {
    const size_t at = record.find("\"time\": ") + 8;
    return std::stoull(record.substr(at));
  }

  std::vector<std::string> recordsOfSortedSet(const std::string& set) { return seqtest::recordsOfSortedSet(dir_, set); }

  // A host for one case: loggers, folders and answers as the fixture sets them up.
  void freshHost(const std::string& statusDir) {
    host_ = std::make_unique<PassHost>();
    host_->work = dir_.file("work");
    host_->statusDir = statusDir;
    host_->loggers = {settings()};
  }

  // Loggers for the host: the fixture's one, and for a cluster two more; the FTP roots of all.
  std::vector<std::string> useLoggers(size_t count) {
    more_.clear();
    std::vector<std::string> roots = {rig_.ftp().root()};
    host_->loggers = {settings()};
    while (roots.size() < count) {
      more_.push_back(std::make_unique<simlogger::SimLoggerWithFtp>(""));
      roots.push_back(more_.back()->ftp().root());
      host_->loggers.emplace_back("127.0.0.1", testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword,
                                  more_.back()->ftp().port(), "", 0);
    }
    return roots;
  }

  std::unique_ptr<PassHost> host_;
  LogInstance log_{"passes", "test"};
  std::vector<std::unique_ptr<simlogger::SimLoggerWithFtp>> more_;

  testsupport::FtpTestServer& ftpOf(size_t member) { return member == 0 ? rig_.ftp() : more_[member - 1]->ftp(); }
};

// Records of one module: `count` CAN frames, three at every time stamp, the time stamps shared
// with the other modules, so that records of one time come from several modules.
std::vector<std::vector<std::string>> moduleRecords(int module, size_t blocks, size_t perBlock,
                                                    size_t payloadBytes = 4, uint64_t firstRecord = 0) {
  std::vector<std::vector<std::string>> out(blocks);
  uint64_t n = firstRecord;
  for (size_t b = 0; b < blocks; ++b) {
    for (size_t r = 0; r < perBlock; ++r, ++n) {
      const uint64_t time = seqtest::kBaseTime + (n / 3) * 100;
      std::string data;
      for (size_t i = 0; i < payloadBytes; ++i) data += "ab";
      out[b].push_back(seqtest::canRecord(time, module, static_cast<uint32_t>(0x100 + n % 0x600), data));
    }
  }
  return out;
}

// ---- unsorted

struct UnsortedCase {
  const char* name;
  size_t members;      // loggers (0: the blocks lie in a local image)
  bool resumed;        // the first block is listed as fetched by an interrupted download
  bool hostileRow;     // an image row whose folder leads out of the image
};

// Every block is fetched from its logger (one, or each of a cluster of three) or copied from the
// local image into the set, byte for byte; fetched blocks carry their output names, copied ones
// keep theirs. A resumed download fetches only what is missing. A row that leads out of the
// image is refused and named, the others are copied all the same.
TEST_F(DownloadPass, UnsortedBlocksArriveWholeFromEverySource) {
  const std::vector<UnsortedCase> cases = {
      {"one logger", 1, false, false},
      {"cluster of three", 3, false, false},
      {"resumed", 1, true, false},
      {"local image", 0, false, true},
  };
  for (const UnsortedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    freshHost(dir_.file("status"));
    host_->online = c.members > 0;
    const std::vector<std::string> roots = c.members > 0 ? useLoggers(c.members) : std::vector<std::string>();
    std::vector<ModuleSpec> modules;
    for (size_t m = 0; m < std::max<size_t>(c.members, 1); ++m) {
      const std::string suffix = c.members > 1 ? "|" + std::to_string(m) : "";
      modules.push_back({"can" + std::to_string(m) + "Logger0" + suffix, moduleRecords(static_cast<int>(m), 2, 30)});
    }
    RdbTraceBlockTbl rows = place(modules, roots);
    const RdbTraceBlockTbl original = rows;
    if (c.hostileRow) {
      fs::create_directories(dir_.path() / "outside");
      testsupport::writeFile(dir_.file("outside/secret.qdt"), "not for the set");
      RdbTraceBlock r = rows.front();
      r.FilePath = "../outside/";
      r.FileName = "secret.qdt";
      rows.push_back(r);
    }
    DownloadResumeInfo resume;
    if (c.resumed) {
      resume.blockStates = {{"t0.qdt", true}, {"t1.qdt", false}};
      host_->resume = &resume;
    }
    rig_.ftp().clearCommands();

    const std::string setPath = caseDir.file("Set");
    OfflineDataUnsorted set(&log_, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 100);
    ASSERT_TRUE(set.create(setPath, dir_.file("tmp"), false));
    uint64_t total = 0;
    for (const RdbTraceBlock& r : original) total += r.DataFileSize;
    const int32_t result = UnsortedDownloadPass(*host_).run(rows, set, total);
    set.finish(false);
    ASSERT_TRUE(set.close());

    if (c.hostileRow) {
      EXPECT_EQ(result, UnsortedDownloadPass::kFinishedWithErrors);
      ASSERT_EQ(host_->errors.size(), 1u);
      EXPECT_EQ(host_->errors.entries()[0], DownloadErrorList::Entry(OfflineDataUnsorted::kErrorReadFailed, "secret.qdt"));
      EXPECT_EQ(host_->lastError, UnsortedDownloadPass::kErrorStorage);
      for (const auto& entry : fs::recursive_directory_iterator(setPath)) {
        if (entry.is_regular_file()) {
          EXPECT_NE(testsupport::readFile(entry.path()), "not for the set") << entry.path();
        }
      }
    } else {
      EXPECT_EQ(result, UnsortedDownloadPass::kFinished);
      EXPECT_TRUE(host_->errors.empty());
    }
    for (size_t i = 0; i < original.size(); ++i) {
      const RdbTraceBlock& r = original[i];
      if (c.resumed && r.FileName == "t0.qdt") continue;
      const std::string stored = setPath + "/data/" + r.FilePath.str() + (c.members > 0 ? "dl_" : "") + r.FileName;
      SCOPED_TRACE(stored);
      ASSERT_TRUE(fs::exists(stored));
      EXPECT_EQ(testsupport::readFile(stored), testsupport::readFile(r.getDataRootPath() == kDataRoot
                                                                         ? roots[i / 2] + kDataRoot + r.FilePath.str() + r.FileName
                                                                         : r.getDataRootPath() + r.FilePath.str() + r.FileName));
    }
    if (c.resumed) {
      for (const std::string& command : rig_.ftp().commands()) EXPECT_EQ(command.find("t0.qdt"), std::string::npos);
    }
    // A finished download leaves its abstract, and nothing to resume from; one with a refused
    // row what to fetch again.
    EXPECT_NE(testsupport::readFile(setPath + "/abstract.txt").find(c.hostileRow ? "Status=ERROR" : "Status=OK"),
              std::string::npos);
    EXPECT_EQ(fs::exists(setPath + "/aborted.txt"), c.hostileRow);
  }
}

// A download cancelled by the caller, or one whose block broke off mid-file, leaves the set with
// the status files that tell what to fetch on a resume; the broken block is named in the error
// list and not listed as fetched.
TEST_F(DownloadPass, UnsortedCancelAndBrokenTransferLeaveResumableStatus) {
  struct Case {
    const char* name;
    bool cancel;
  };
  for (const Case c : {Case{"cancelled", true}, Case{"broken mid-file", false}}) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    freshHost(caseDir.file(""));
    // The second block is far larger than the first: a transfer cut after 20000 bytes breaks it only.
    std::vector<std::vector<std::string>> records = moduleRecords(0, 1, 30);
    records.push_back(moduleRecords(0, 1, 3000, 8).front());
    RdbTraceBlockTbl rows = place({{"can0Logger0", records}}, {rig_.ftp().root()});
    ASSERT_LT(rows[0].DataFileSize, 20000u);
    ASSERT_GT(rows[1].DataFileSize, 40000u);
    if (c.cancel) {
      host_->refuseFrom = 1;
    } else {
      testsupport::FtpFaults faults;
      faults.dataFaults.push_back({"RETR", "drop", 20000, 1});
      rig_.ftp().setFaults(faults);
    }
    const std::string setPath = caseDir.file("Set");
    OfflineDataUnsorted set(&log_, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 100);
    ASSERT_TRUE(set.create(setPath, dir_.file("tmp"), false));
    const int32_t result = UnsortedDownloadPass(*host_).run(rows, set, rows[0].DataFileSize + rows[1].DataFileSize);
    rig_.ftp().setFaults(testsupport::FtpFaults{});
    set.finish(false);
    ASSERT_TRUE(set.close());
    const std::string aborted = testsupport::readFile(setPath + "/aborted.txt");
    const std::string blocks = testsupport::readFile(setPath + "/blocks");
    if (c.cancel) {
      EXPECT_TRUE(result == UnsortedDownloadPass::kCancelled || result == UnsortedDownloadPass::kCancelledWithErrors)
          << result;
      EXPECT_NE(aborted.find("Status=CANCELLED"), std::string::npos) << aborted;
    } else {
      EXPECT_EQ(result, UnsortedDownloadPass::kFinishedWithErrors);
      EXPECT_EQ(host_->lastError, UnsortedDownloadPass::kErrorStorage);
      ASSERT_FALSE(host_->errors.empty());
      bool named = false;
      for (const auto& entry : host_->errors.entries()) named = named || entry.second.find("t1.qdt") != std::string::npos;
      EXPECT_TRUE(named);
      EXPECT_NE(aborted.find("Status=ERROR"), std::string::npos) << aborted;
      EXPECT_NE(blocks.find("t0.qdt=true"), std::string::npos) << blocks;
      EXPECT_NE(blocks.find("t1.qdt=false"), std::string::npos) << blocks;
      EXPECT_FALSE(fs::exists(setPath + "/data/can0Logger0/dl_t1.qdt"));
    }
  }
}

// ---- sorted

// Two modules of one logger, or one module on each logger of a cluster of three, their records
// sharing time stamps, merged into a sorted set: the set's records, file after file, are the
// independent reader's stable merge of the blocks.
TEST_F(DownloadPass, SortedSetHoldsTheMergeOfTheLoggersBlocks) {
  for (const size_t members : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(members);
    TempDir caseDir;
    freshHost(caseDir.file(""));
    const std::vector<std::string> roots = useLoggers(members);
    std::vector<ModuleSpec> modules;
    for (int m = 0; m < (members == 1 ? 2 : 3); ++m) {
      const std::string suffix = members > 1 ? "|" + std::to_string(m) : "";
      modules.push_back({"can" + std::to_string(m) + "Logger0" + suffix, moduleRecords(m, 2, 40)});
    }
    std::vector<std::vector<std::string>> chains;
    RdbTraceBlockTbl rows = place(modules, roots, &chains);
    const std::string setPath = caseDir.file("Set");
    OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
    ASSERT_TRUE(set.create(setPath, dir_.file("tmp"), false));
    const int32_t result = SortedDownloadPass(*host_).run(rows, set, 1 << 20);
    set.finish(false);
    ASSERT_TRUE(set.close());
    EXPECT_EQ(result, SortedDownloadPass::kFinished);
    EXPECT_TRUE(host_->errors.empty());
    EXPECT_EQ(recordsOfSortedSet(setPath), seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, chains)));
    EXPECT_FALSE(fs::exists(setPath + "/aborted.txt"));
  }
}

// How a sorted download ends early.
enum class EarlyEnd {
  Cancel,          // a progress report is refused (reports come before every record)
  BreakLastBlock,  // the last block of the second module breaks off mid-file
  RefuseBlock,     // the logger of the second module refuses its second block (550)
  LoggerGone,      // the logger of the second module goes away; the host gives it up
  SilentFailure,   // the second module's logger's transfers fail, unheard by any listener
};

struct ResumeCase {
  const char* name;
  size_t members;  // loggers: 1, or a cluster (one module each)
  EarlyEnd end;
  int atReport;    // Cancel: the first refused report; LoggerGone: the report it goes at;
                   // SilentFailure: the first transfer of that logger that fails
  // A report before every record, which takes every record on its own; else records are
  // merged straight into the set's file, and the news of a file that could not be fetched
  // comes amid them.
  bool everyRecord = true;
};

// A sorted download ended early, then resumed from its status files, gives the set a clean
// download gives, record for record: nothing lost, nothing twice. The early end falls between
// two records of one time stamp, or comes from a module whose block could not be fetched
// (broken off mid-file, refused by its logger, its logger gone, or a failure that no listener
// hears of, where only the module leaving the merge tells) while the other modules had records
// left, which the merge must not write past the missing ones.
TEST_F(DownloadPass, SortedResumeGivesTheCleanSet) {
  const std::vector<ResumeCase> cases = {
      {"cancelled amid one time stamp", 1, EarlyEnd::Cancel, 40},
      {"last block broken mid-file", 1, EarlyEnd::BreakLastBlock, 0},
      {"a block refused by the logger", 1, EarlyEnd::RefuseBlock, 0},
      {"cluster: cancelled amid one time stamp", 3, EarlyEnd::Cancel, 40},
      {"cluster: one logger's last block broken mid-file", 3, EarlyEnd::BreakLastBlock, 0},
      {"cluster: a block refused by one logger", 3, EarlyEnd::RefuseBlock, 0},
      {"cluster: one logger gone", 3, EarlyEnd::LoggerGone, 10},
      // The logger's first file loads at the start; its second fails.
      {"cluster: one logger's transfers failing unheard", 3, EarlyEnd::SilentFailure, 2},
      {"merged in place: last block broken mid-file", 1, EarlyEnd::BreakLastBlock, 0, false},
      {"merged in place, cluster: a block refused by one logger", 3, EarlyEnd::RefuseBlock, 0, false},
      {"merged in place, cluster: one logger's transfers failing unheard", 3, EarlyEnd::SilentFailure, 2, false},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    freshHost(caseDir.file(""));
    const std::vector<std::string> roots = useLoggers(c.members);
    const std::string cluster = c.members > 1 ? "|" : "";
    std::vector<std::vector<std::string>> can0 = moduleRecords(0, 3, 40);
    // Gone: blocks enough that some are still to be fetched when the logger goes.
    const bool gone = c.end == EarlyEnd::LoggerGone;
    std::vector<std::vector<std::string>> can1 = moduleRecords(1, gone ? 6 : 2, gone ? 20 : 40);
    const bool breakLastBlock = c.end == EarlyEnd::BreakLastBlock;
    if (breakLastBlock) {
      // A large last block, which a transfer cut after 20000 bytes breaks (and it only), with
      // records up to a time that the other module's last block goes beyond.
      can1.back() = moduleRecords(1, 1, 3000, 8, 40).front();
      can0.back() = moduleRecords(0, 1, 40, 4, 3 * 3000).front();
    }
    std::vector<std::vector<std::string>> chains;
    std::vector<ModuleSpec> modules = {{"can0Logger0" + (c.members > 1 ? cluster + "0" : ""), can0},
                                       {"can1Logger0" + (c.members > 1 ? cluster + "1" : ""), can1}};
    if (c.members > 2) modules.push_back({"can2Logger0|2", moduleRecords(2, 3, 40)});
    RdbTraceBlockTbl rows = place(modules, roots, &chains);
    const std::vector<std::string> clean = seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, chains));
    testsupport::FtpFaults faults;
    if (breakLastBlock) faults.dataFaults.push_back({"RETR", "drop", 20000, 1});
    if (c.end == EarlyEnd::RefuseBlock) {
      const RdbTraceBlock& refused = rows[3 + 1];  // the rows of can0 come first
      faults.fail550.emplace_back("RETR", std::string(kDataRoot + 1) + refused.FilePath.str() + refused.FileName);
    }
    testsupport::FtpTestServer& second = ftpOf(c.members > 1 ? 1 : 0);
    second.setFaults(faults);
    if (c.end == EarlyEnd::LoggerGone) {
      host_->onReport = [&second, at = c.atReport](int n) {
        if (n == at) second.setDown(testsupport::FtpDown::Close);
      };
    }
    FailingLoggerFactory failing(second.port(), c.atReport);
    if (c.end == EarlyEnd::SilentFailure) host_->factory = &failing;

    const std::string setPath = caseDir.file("Set");
    {
      OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
      ASSERT_TRUE(set.create(setPath, dir_.file("tmp"), false));
      host_->refuseFrom = c.end == EarlyEnd::Cancel ? c.atReport : 0;
      SortedDownloadPass pass(*host_);
      if (c.everyRecord) pass.setProgressPeriod(std::chrono::nanoseconds(-1));
      const int32_t result = pass.run(rows, set, 1 << 20);
      EXPECT_NE(result, SortedDownloadPass::kFinished);
      set.finish(false);
      ASSERT_TRUE(set.close());
    }
    host_->onReport = nullptr;
    host_->factory = nullptr;
    second.setFaults(testsupport::FtpFaults{});
    second.setDown(testsupport::FtpDown::Up);
    const std::vector<std::string> first = recordsOfSortedSet(setPath);
    ASSERT_LT(first.size(), clean.size());
    ASSERT_FALSE(first.empty());
    if (c.end == EarlyEnd::Cancel) {
      // The early end lies between two records of one time stamp.
      EXPECT_EQ(first.back().substr(0, first.back().find(' ')),
                clean[first.size()].substr(0, clean[first.size()].find(' ')));
    }

    std::string error;
    std::unique_ptr<DownloadResumeInfo> resume = DownloadStatusFiles::read(setPath, false, dir_.file("work"), error);
    ASSERT_NE(resume, nullptr) << error;
    std::unique_ptr<DownloadResumeInfo> stored = DownloadResumeInfo::fromSet(setPath, true, dir_.file("work"), &log_, error);
    ASSERT_NE(stored, nullptr) << error;
    resume->isSorted = true;
    resume->path = stored->path;
    resume->rdbPath = stored->rdbPath;
    resume->rdb = std::move(stored->rdb);
    resume->highestBlockNumber = stored->highestBlockNumber;
    {
      OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
      ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), dir_.file("tmp")));
      host_->refuseFrom = 0;
      host_->resume = resume.get();
      const int32_t result = SortedDownloadPass(*host_).run(rows, set, 1 << 20);
      EXPECT_EQ(result, SortedDownloadPass::kFinished);
      set.finish(false);
      ASSERT_TRUE(set.close());
    }
    const std::vector<std::string> resumed = recordsOfSortedSet(setPath);
    ASSERT_EQ(resumed.size(), clean.size());
    for (size_t i = 0; i < clean.size(); ++i) ASSERT_EQ(resumed[i], clean[i]) << "record " << i;
  }
}

// A sorted download that runs out of disk space has records accepted into a file that can no
// longer be stored, and that file is gone when the set is closed on the full disk. The
// download's points cover only what was stored: resumed once there is room again, the set is
// the clean one, record for record.
TEST_F(DownloadPass, SortedResumeAfterAFullDiskGivesTheCleanSet) {
  std::vector<std::vector<std::string>> chains;
  const RdbTraceBlockTbl rows = place({{"can0Logger0", moduleRecords(0, 1, 30000, 48)},
                                       {"can1Logger0", moduleRecords(1, 1, 30000, 48)}},
                                      {}, &chains);
  const std::vector<std::string> clean = seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, chains));
  const std::string work = dir_.file("work");
  // Room for the set's first files above the least free space a file needs, not for all.
  const uint64_t room = 3ull << 19;
  const std::string why = dir_.file("why.txt");
  testsupport::expectOnSmallDisks(OfflineDataSorted::kMinFreeDiskSpace + (8ull << 20), [&](const std::string& folder) {
    // The check runs in a child process: it notes why it failed for the parent to show.
    auto fail = [&why](const std::string& text) {
      std::FILE* out = std::fopen(why.c_str(), "a");
      if (out != nullptr) {
        std::fprintf(out, "%s\n", text.c_str());
        std::fclose(out);
      }
      return false;
    };
    freshHost(folder);
    host_->online = false;
    host_->work = work;
    const std::string setPath = folder + "/Set";
    const std::string filler = folder + "/filler";
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return fail("statvfs");
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    const bool smallDisk = free < (64ull << 20);
    if (smallDisk) {
      const uint64_t fill = free - OfflineDataSorted::kMinFreeDiskSpace - room;
      if (testsupport::runCommand("fallocate -l " + std::to_string(fill) + " '" + filler + "'") != 0) return fail("fallocate");
    }
    RdbTraceBlockTbl blocks = rows;
    {
      OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 1);
      if (!set.create(setPath, folder + "/tmp", false)) return fail("create");
      const int32_t result = SortedDownloadPass(*host_).run(blocks, set, 1 << 20);
      // Only a disk that fills up ends the download early.
      if ((result == SortedDownloadPass::kFinished) == smallDisk) {
        return fail("first pass " + std::to_string(result) + " on a disk of " + std::to_string(free));
      }
      set.finish(false);
      set.close();
    }
    if (smallDisk) {
      if (recordsOfSortedSet(setPath).empty()) return fail("nothing stored");
      fs::remove(filler);
      std::string error;
      std::unique_ptr<DownloadResumeInfo> resume = DownloadStatusFiles::read(setPath, false, work, error);
      std::unique_ptr<DownloadResumeInfo> stored = DownloadResumeInfo::fromSet(setPath, true, work, &log_, error);
      if (resume == nullptr || stored == nullptr) return fail("no resume record: " + error);
      resume->isSorted = true;
      resume->path = stored->path;
      resume->rdbPath = stored->rdbPath;
      resume->rdb = std::move(stored->rdb);
      resume->highestBlockNumber = stored->highestBlockNumber;
      host_->resume = resume.get();
      OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 1);
      if (!set.initFromOfflineDataset(resume.get(), folder + "/tmp")) return fail("reopen");
      if (SortedDownloadPass(*host_).run(blocks, set, 1 << 20) != SortedDownloadPass::kFinished) return fail("resume");
      set.finish(false);
      if (!set.close()) return fail("close");
    }
    const std::vector<std::string> records = recordsOfSortedSet(setPath);
    if (records != clean) {
      return fail(std::to_string(records.size()) + " records, clean " + std::to_string(clean.size()));
    }
    return true;
  });
  EXPECT_FALSE(fs::exists(why)) << testsupport::readFile(why);
}

// ---- output names of fetched blocks

// A logger's block name with UTC times becomes the name with the block's local times and the
// minutes by which UTC differs from each; names of another form stay as they are.
TEST(BlockOutputName, LocalTimesAndOffsetsReplaceTheLoggersTimes) {
  struct Case {
    const char* name;
    const char* module;
    const char* fileName;
    const char* zone;
    const char* expected;
  };
  const Case cases[] = {
      {"summer time", "can0Logger0", "can0_Block00001_20130917_125813_20130917_125815.qdt",
       "CET-1CEST,M3.5.0,M10.5.0/3", "can0_Block00001_20130917_145813_20130917_145815_[-078-078].qdt"},
      {"zone behind UTC", "can0Logger0", "can0_Block00002_20130917_125813_20130917_125815.qdt", "<-0330>3:30",
       "can0_Block00002_20130917_092813_20130917_092815_[+0D2+0D2].qdt"},
      {"complex filter: its own separator", "complexFilterLogger0", "cf_Block7-20130917_125813_20130917_125815.dat",
       "UTC0", "cf_Block7-20130917_125813_20130917_125815_[+000+000].dat"},
      {"no block part", "can0Logger0", "settings.txt", "UTC0", "settings.txt"},
      {"times missing", "can0Logger0", "can0_Block00001_20130917.qdt", "UTC0", "can0_Block00001_20130917.qdt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RdbTraceBlock block;
    block.LoggerModuleName = c.module;
    block.FileName = c.fileName;
    block.TimeZone = c.zone;
    block.DataStartTimeUTC = 1379422693000000;
    block.DataEndTimeUTC = 1379422695000000;
    EXPECT_EQ(BlockOutputName::of(block), c.expected);
  }
}

}  // namespace
}  // namespace DownloadPassTest
