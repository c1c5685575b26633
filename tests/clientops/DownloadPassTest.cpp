#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clientops/DownloadPassHost.h"
#include "clientops/SortedDownloadPass.h"
#include "clientops/UnsortedDownloadPass.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/DownloadResumeInfo.h"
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

// The client as a pass sees it: loggers of the simulated logger (cluster members numbered by
// their place), listeners that record and answer as the case says, and the lists.
class PassHost final : public DownloadPassHost,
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
    return sequencer.initialise(std::move(tables), false, nullptr, loggers.front());
  }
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
  std::string statusDir;
  std::string work;
  // Progress reports from this one on (counted from 1) are refused; 0: none is.
  int refuseFrom = 0;
  std::atomic<int> reports{0};
  std::vector<std::string> fileErrors;

 private:
  int answer() {
    const int n = ++reports;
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

  // The set's files in the order of its database (sqlite3), each file's records as lines.
  std::vector<std::string> recordsOfSortedSet(const std::string& set) {
    const std::string listing = dir_.file("rows.txt");
    EXPECT_EQ(testsupport::runCommand("sqlite3 '" + set + "/rdb/rdb.sqlite' \"SELECT FileName FROM TraceBlockTbl "
                                      "WHERE FilePath = 'trace/' ORDER BY BlockNumber;\" > '" + listing + "'"),
              0);
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(listing));
    for (std::string name; std::getline(in, name);) {
      if (name.empty()) continue;
      for (std::string& line : seqtest::sortedFileLines(set + "/data/trace/" + name)) lines.push_back(std::move(line));
    }
    return lines;
  }

  // A host for one case: loggers, folders and answers as the fixture sets them up.
  void freshHost(const std::string& statusDir) {
    host_ = std::make_unique<PassHost>();
    host_->work = dir_.file("work");
    host_->statusDir = statusDir;
    host_->loggers = {settings()};
  }

  std::unique_ptr<PassHost> host_;
  LogInstance log_{"passes", "test"};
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
    std::vector<std::unique_ptr<simlogger::SimLoggerWithFtp>> more;
    std::vector<std::string> roots;
    freshHost(dir_.file("status"));
    host_->online = c.members > 0;
    host_->loggers.clear();
    for (size_t m = 0; m < c.members; ++m) {
      if (m == 0) {
        roots.push_back(rig_.ftp().root());
        host_->loggers.push_back(settings());
        continue;
      }
      more.push_back(std::make_unique<simlogger::SimLoggerWithFtp>(""));
      roots.push_back(more.back()->ftp().root());
      host_->loggers.emplace_back("127.0.0.1", testsupport::FtpTestServer::kUser,
                                 testsupport::FtpTestServer::kPassword, more.back()->ftp().port(), "", 0);
    }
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
        if (entry.is_regular_file()) EXPECT_NE(testsupport::readFile(entry.path()), "not for the set") << entry.path();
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

// Two modules of one logger, their records sharing time stamps, merged into a sorted set: the
// set's records, file after file, are the independent reader's stable merge of the blocks.
TEST_F(DownloadPass, SortedSetHoldsTheMergeOfTheLoggersBlocks) {
  std::vector<std::vector<std::string>> chains;
  RdbTraceBlockTbl rows = place({{"can0Logger0", moduleRecords(0, 2, 40)}, {"can1Logger0", moduleRecords(1, 2, 40)}},
                                {rig_.ftp().root()}, &chains);
  const std::string setPath = dir_.file("Set");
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

struct ResumeCase {
  const char* name;
  int refuseFrom;      // progress report refused (reports come before every record)
  bool breakLastBlock; // the last block of the second module breaks off mid-file
};

// A sorted download ended early, then resumed from its status files, gives the set a clean
// download gives, record for record: nothing lost, nothing twice. The early end falls between
// two records of one time stamp, or comes from a module whose last block broke off mid-file
// while the other module had records left.
TEST_F(DownloadPass, SortedResumeGivesTheCleanSet) {
  const std::vector<ResumeCase> cases = {
      {"cancelled amid one time stamp", 40, false},
      {"last block broken mid-file", 0, true},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    freshHost(caseDir.file(""));
    std::vector<std::vector<std::string>> can0 = moduleRecords(0, 3, 40);
    std::vector<std::vector<std::string>> can1 = moduleRecords(1, 2, 40);
    if (c.breakLastBlock) {
      // A large last block, which a transfer cut after 20000 bytes breaks (and it only), with
      // records up to a time that the other module's last block goes beyond.
      can1.back() = moduleRecords(1, 1, 3000, 8, 40).front();
      can0.back() = moduleRecords(0, 1, 40, 4, 3 * 3000).front();
    }
    std::vector<std::vector<std::string>> chains;
    RdbTraceBlockTbl rows =
        place({{"can0Logger0", can0}, {"can1Logger0", can1}}, {rig_.ftp().root()}, &chains);
    const std::vector<std::string> clean = seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, chains));
    if (c.breakLastBlock) {
      testsupport::FtpFaults faults;
      faults.dataFaults.push_back({"RETR", "drop", 20000, 1});
      rig_.ftp().setFaults(faults);
    }

    const std::string setPath = caseDir.file("Set");
    {
      OfflineDataSorted set(&log_, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
      ASSERT_TRUE(set.create(setPath, dir_.file("tmp"), false));
      host_->refuseFrom = c.refuseFrom;
      SortedDownloadPass pass(*host_);
      pass.setProgressPeriod(std::chrono::nanoseconds(-1));
      const int32_t result = pass.run(rows, set, 1 << 20);
      EXPECT_NE(result, SortedDownloadPass::kFinished);
      set.finish(false);
      ASSERT_TRUE(set.close());
    }
    rig_.ftp().setFaults(testsupport::FtpFaults{});
    const std::vector<std::string> first = recordsOfSortedSet(setPath);
    ASSERT_LT(first.size(), clean.size());
    ASSERT_FALSE(first.empty());
    if (!c.breakLastBlock) {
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

}  // namespace
}  // namespace DownloadPassTest
