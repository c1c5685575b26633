#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "SortedSetSupport.h"
#include "common/CommonFunc.h"
#include "common/LogInstance.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/TraceSequencer2.h"
#include "SimLoggerFixture.h"
#include "UnsortedSetSupport.h"

// A whole download from the simulated logger, end to end: blocks of three modules with
// interleaved times (LSS blocks over SFP, plain and extended trace files over FTP) fetched as
// they are into an unsorted set, zip parts and folder; the set reopened and merged in time
// into a sorted set; the same blocks merged straight from the logger into a second sorted set.
// Every part is checked by unzip, every database by sqlite3, every trace file by the
// independent reader, and both sorted sets against the independent reader's stable merge.
namespace OfflineDataEndToEndTest {
namespace {

using unsortedtest::commandOutput;
using unsortedtest::RecordingSink;

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using testsupport::TempDir;

const std::string kRoot = "/var/opt/ostrelin/data/";
constexpr uint64_t kBaseTime = seqtest::kBaseTime;
constexpr uint64_t kSeed = 20231114;

// One block on the logger: its module, where it lies, and how the source file is made.
struct SourceBlock {
  std::string module;
  std::string folder;  // "lss/", "can/", "eth/"
  std::string name;
  uint32_t lssFileId = 0;  // LSS blocks only
  std::vector<std::string> records;  // qdtwrite/lssgen record objects
  uint64_t lastTime = 0;             // absolute time of the last record
};

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

class OfflineEndToEnd : public SimLoggerFixture {
 protected:
  // Module order: the order of the sequencer's block lists, and of the chains of the
  // independent merge, so that records of equal time come in the same order in both.
  const std::vector<std::string> modules_ = {"lssLogger0", "canLogger0", "ethLogger0"};

  void SetUp() override {
    SimLoggerFixture::SetUp();
    setInvalidMessageMode(1);
    fs::create_directories(dir_.path() / "src");
    fs::create_directories(dir_.path() / "work");
    makeSources();
  }
  std::string source(const std::string& name) const { return dir_.file("src/" + name); }

  // Two blocks per module, each module stepping on a 100 µs grid so that the modules' times
  // interleave and often meet; enough records for the unsorted zip set to need several parts.
  void makeSources() {
    std::mt19937_64 rng(kSeed);
    const struct {
      const char* module;
      const char* folder;
      const char* prefix;
      const char* extension;
    } kinds[] = {{"lssLogger0", "lss/", "l", ".qdt"}, {"canLogger0", "can/", "c", ".qdt"},
                 {"ethLogger0", "eth/", "e", ".xqdt"}};
    int channel = 1;
    for (const auto& kind : kinds) {
      uint64_t t = kBaseTime + 100 * (rng() % 5);
      for (int f = 0; f < 2; ++f) {
        SourceBlock b;
        b.module = kind.module;
        b.folder = kind.folder;
        b.name = std::string(kind.prefix) + std::to_string(f) + kind.extension;
        if (b.folder == "lss/") b.lssFileId = 40 + f;
        for (int r = 0; r < 24000; ++r) {
          t += 100 * (rng() % 4);
          // LSS files store times relative to their file time.
          const uint64_t stamp = b.folder == "lss/" ? t - kBaseTime : t;
          b.records.push_back(R"({"kind": "can", "time": )" + std::to_string(stamp) + R"(, "channel": )" +
                              std::to_string(channel) + R"(, "can_id": )" + std::to_string(rng() % 0x7FF) +
                              R"(, "data": ")" + seqtest::hexBytes(rng, 8) + R"("})");
        }
        b.lastTime = t;
        blocks_.push_back(b);
      }
      ++channel;
    }
    writeSourceFiles();
    uint64_t id = 1;
    for (const SourceBlock& b : blocks_) rows_.push_back(row(b, id++));
  }

  void writeSourceFiles() {
    std::vector<seqtest::FileSpec> traceFiles;
    for (const SourceBlock& b : blocks_) {
      if (b.folder == "lss/") {
        std::string records;
        for (size_t i = 0; i < b.records.size(); ++i) records += (i ? ", " : "") + b.records[i];
        const std::string spec = source(b.name) + ".json";
        testsupport::writeFile(spec, R"({"file_time": )" + std::to_string(kBaseTime) +
                                         R"(, "checksum": "good", "records": [)" + records + "]}");
        std::string output;
        ASSERT_EQ(testsupport::runPython(dir_, shellQuoted(KRNX_LSSGEN_SCRIPT) + " " + shellQuoted(spec) + " " +
                                                   shellQuoted(source(b.name)),
                                         &output),
                  0)
            << output;
        ASSERT_TRUE(rig_.logger().sfp("path " + std::to_string(b.lssFileId) + " " + source(b.name)));
        continue;
      }
      seqtest::FileSpec f;
      f.name = "src/" + b.name;
      f.records = b.records;
      if (b.folder == "eth/") {
        // Extended files bring a meta-info trailer of their own, stamped with their last time.
        f.extra = R"(, "variant": "xqdt", "trailer": [{"kind": "meta_span", "time": )" + std::to_string(b.lastTime) +
                  R"(, "start": 1, "end": 2}])";
      }
      traceFiles.push_back(f);
    }
    seqtest::writeFiles(dir_, traceFiles);
    for (const SourceBlock& b : blocks_) {
      if (b.folder == "lss/") continue;
      const std::string local = rig_.ftp().local(kRoot + b.folder + b.name);
      fs::create_directories(fs::path(local).parent_path());
      fs::copy_file(source(b.name), local);
    }
  }

  // The logger's row of a block.
  RdbTraceBlock row(const SourceBlock& b, uint64_t id) {
    RdbTraceBlock r;
    r.DataBaseEntryId = id;
    r.LoggerModuleName = b.module;
    r.FilePath = b.folder;
    r.FileName = b.name;
    r.DataFileSize = r.DataSize = fs::file_size(source(b.name));
    r.DataStartTimeUTC = kBaseTime;
    r.DataEndTimeUTC = kBaseTime + 3600ull * 1000000;
    r.TimeZone = "UTC";
    r.CfgBackupFile = "cfg.zip";
    r.setDataRootPath(kRoot);
    r.setLssFlag(true);
    if (b.lssFileId != 0) {
      char comment[32];
      std::snprintf(comment, sizeof comment, "lss0x%x", b.lssFileId);
      r.Comment = comment;
    }
    return r;
  }

  // Per module in module order, the rows ordered by their logger's entry id.
  std::vector<RdbTraceBlockTbl> blockLists(const RdbTraceBlockTbl& rows) const {
    std::vector<RdbTraceBlockTbl> lists(modules_.size());
    for (const RdbTraceBlock& r : rows) {
      const auto at = std::find(modules_.begin(), modules_.end(), r.LoggerModuleName.str());
      EXPECT_NE(at, modules_.end()) << r.LoggerModuleName;
      if (at != modules_.end()) lists[at - modules_.begin()].push_back(r);
    }
    for (RdbTraceBlockTbl& list : lists) {
      std::sort(list.begin(), list.end(),
                [](const RdbTraceBlock& a, const RdbTraceBlock& b) { return a.DataBaseEntryId < b.DataBaseEntryId; });
    }
    return lists;
  }

  // The independent reader's stable merge of the source files, chains in module order.
  std::vector<std::string> expectedMerge() const {
    std::vector<std::vector<std::string>> chains(modules_.size());
    for (const SourceBlock& b : blocks_) {
      const auto at = std::find(modules_.begin(), modules_.end(), b.module);
      chains[at - modules_.begin()].push_back("src/" + b.name);
    }
    return seqtest::pythonMerge(dir_, chains);
  }

  // An unsorted download of the blocks rows_[first, end) into a new set at path, or into the
  // set a resume reopens (the blocks before first came with the interrupted download). A
  // download that leaves blocks behind ends as interrupted, with split information. The
  // parts (or the folder).
  std::vector<std::string> downloadUnsorted(OfflineDataType type, const std::string& path, size_t first, size_t end,
                                            DownloadResumeInfo* resume = nullptr) {
    OfflineDataUnsorted set(&owner_, type, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
    std::string failedPath;
    if (resume == nullptr) {
      EXPECT_TRUE(set.create(path, dir_.file("work"), false));
    } else {
      EXPECT_TRUE(set.initFromOfflineDataset(resume, dir_.file("work")))
          << set.getLastError(failedPath) << " " << failedPath;
    }
    RecordingSink sink;
    UnsortedDownloadListener listener(&sink, nullptr, 1u << 24);
    set.addDownloadListener(&listener);
    EXPECT_TRUE(set.createConnections({settings()}));
    std::set<std::string> expected;
    for (size_t i = 0; i < end; ++i) {
      const RdbTraceBlock& r = rows_[i];
      if (i < first)
        set.addDownloadedFile(r.FileName, r.DataFileSize);
      else
        set.downloadTraceBlock(r.getLssFileId(), r, settings());
      expected.insert(r.FileName);
    }
    set.waitForAllThreads();
    EXPECT_TRUE(set.getErrors(false).empty());
    EXPECT_EQ(set.getDownloadedFiles(), expected);
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    }
    set.removeDownloadListener(&listener);
    set.finish(end < rows_.size());
    EXPECT_TRUE(set.close()) << set.getLastError(failedPath) << " " << failedPath;
    return set.getParts();
  }

  // The trace-block rows of a set's database (a folder's, or one taken out of a zip part),
  // after sqlite3's integrity check.
  RdbTraceBlockTbl rowsOf(const std::string& setPath) {
    SCOPED_TRACE(setPath);
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(setPath, false, dir_.file("work"), &owner_, error);
    EXPECT_TRUE(resume && resume->rdb) << error;
    if (!resume || !resume->rdb) return {};
    EXPECT_EQ(commandOutput("sqlite3 " + shellQuoted(resume->rdbPath) + " 'PRAGMA integrity_check'"), "ok\n");
    RdbTraceBlockTbl rows = resume->rdb->getTraceBlockTbl();
    // sqlite3 itself reads the same rows.
    std::vector<std::string> sortedNames;
    for (const RdbTraceBlock& r : rows) sortedNames.push_back(r.FileName);
    std::sort(sortedNames.begin(), sortedNames.end());
    std::string names;
    for (const std::string& name : sortedNames) names += name + "\n";
    EXPECT_EQ(commandOutput("sqlite3 " + shellQuoted(resume->rdbPath) +
                            " 'SELECT FileName FROM TraceBlockTbl ORDER BY FileName'"),
              names);
    return rows;
  }

  // Every stored block byte-exact, and passed by the independent reader.
  void checkStoredBlock(const std::string& name, const std::string& bytes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bytes, testsupport::readFile(source(name)));
    const std::string copy = dir_.file("work/check_" + name);
    testsupport::writeFile(copy, bytes);
    std::string output;
    EXPECT_EQ(testsupport::runPython(dir_, shellQuoted(KRNX_QDTREAD_SCRIPT) + " " + shellQuoted(copy), &output), 0)
        << output.substr(output.size() > 300 ? output.size() - 300 : 0);
    fs::remove(copy);
  }

  // The rows of the unsorted set's parts as local sources: each block read where the set
  // stores it ("PART.zip/data/..." or "FOLDER/data/...").
  RdbTraceBlockTbl localRowsOf(const std::vector<std::string>& parts) {
    RdbTraceBlockTbl local;
    for (const std::string& part : parts) {
      for (RdbTraceBlock r : rowsOf(part)) {
        r.setDataRootPath(part + "/data/");
        r.setLssFlag(false);
        local.push_back(r);
      }
    }
    return local;
  }

  // A sorted set's trace files in name order, every part checked by unzip, every database by
  // sqlite3, every file by the independent reader; their records as our reader reads them.
  std::vector<std::string> sortedRecords(const std::vector<std::string>& parts) {
    const fs::path out = dir_.path() / ("x_" + std::to_string(++extractions_));
    size_t rows = 0;
    for (const std::string& part : parts) {
      SCOPED_TRACE(part);
      EXPECT_NE(commandOutput("unzip -t " + shellQuoted(part)).find("No errors detected"), std::string::npos);
      const RdbTraceBlockTbl partRows = rowsOf(part);
      rows += partRows.size();
      for (const RdbTraceBlock& r : partRows) EXPECT_EQ(r.FilePath.str(), "trace/") << r.FileName;
      EXPECT_TRUE(CommonFunc::unzipAll(part, out.string()));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out / "data" / "trace")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(rows, names.size()) << "one row per trace file";
    std::vector<std::string> records;
    for (const std::string& name : names) {
      const std::string path = (out / "data" / "trace" / name).string();
      std::string output;
      EXPECT_EQ(testsupport::runPython(dir_, shellQuoted(KRNX_QDTREAD_SCRIPT) + " " + shellQuoted(path), &output), 0)
          << name << "\n" << output.substr(output.size() > 300 ? output.size() - 300 : 0);
      for (std::string& line : seqtest::sortedFileLines(path)) records.push_back(std::move(line));
    }
    return records;
  }

  // The sequencer's output written into a new sorted zip set; its parts.
  std::vector<std::string> writeSorted(TraceSequencer2& sequencer, const std::string& path, uint32_t maxZipMB) {
    OfflineDataSorted set(&owner_, OfflineDataType::SORTED_ZIP, ReferenceDb::kFormatVersion, "00000", maxZipMB, 1);
    EXPECT_TRUE(set.create(path, dir_.file("work"), false));
    seqtest::writeSequencerOutput(sequencer, set);
    bool fatal = false;
    EXPECT_TRUE(sequencer.getErrors(fatal).empty());
    set.finish(set.isSplitted());
    EXPECT_TRUE(set.close());
    return set.getParts();
  }

  void expectEqualRecords(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
    // The first record that differs tells more than the counts.
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) ASSERT_EQ(got[i], expected[i]) << "record " << i;
    ASSERT_EQ(got.size(), expected.size());
  }

  LogInstance owner_{"logger1", "download"};
  std::vector<SourceBlock> blocks_;
  RdbTraceBlockTbl rows_;
  int extractions_ = 0;
};

TEST_F(OfflineEndToEnd, DownloadedSetsReopenAndMergeInTimeOrder) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  // 1. Every block as it is into a zip set split into parts, and once into a folder set.
  //    The zip download is interrupted before its last block and resumed (the set reopened from
  //    its last part), so that the set's parts come from both runs.
  const std::vector<std::string> firstRun =
      downloadUnsorted(OfflineDataType::UNSORTED_ZIP, dir_.file("Dl.zip"), 0, rows_.size() - 1);
  ASSERT_GE(firstRun.size(), 2u) << "the blocks fill more than one part";
  std::vector<std::string> zipParts;
  {
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(firstRun.back(), false, dir_.file("work"), &owner_, error);
    ASSERT_TRUE(resume) << error;
    zipParts = downloadUnsorted(OfflineDataType::UNSORTED_ZIP, "", rows_.size() - 1, rows_.size(), resume.get());
  }
  ASSERT_EQ(zipParts.size(), firstRun.size() + 1) << "the earlier parts and the resumed one: " << joined(firstRun)
                                                  << " then " << joined(zipParts);
  std::multiset<std::string> stored;
  for (const std::string& part : zipParts) {
    SCOPED_TRACE(part);
    EXPECT_NE(commandOutput("unzip -t " + shellQuoted(part)).find("No errors detected"), std::string::npos);
    std::set<std::string> rowsHere;
    for (const RdbTraceBlock& r : rowsOf(part)) {
      rowsHere.insert(r.FileName);
      stored.insert(r.FileName);
    }
    std::set<std::string> entriesHere;
    for (const auto& e : CommonFunc::getArchiveFileList(part)) {
      if (e.name.rfind("data/", 0) != 0) continue;
      const std::string name = e.name.substr(e.name.rfind('/') + 1);
      entriesHere.insert(name);
      std::vector<uint8_t> bytes;
      EXPECT_TRUE(CommonFunc::readZipEntryToBuffer(part, e.name, bytes));
      checkStoredBlock(name, std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_EQ(rowsHere, entriesHere) << "a part's database lists the blocks the part holds";
  }
  std::multiset<std::string> all;
  for (const SourceBlock& b : blocks_) all.insert(b.name);
  EXPECT_EQ(stored, all) << "every block in exactly one part";

  const std::vector<std::string> folderParts =
      downloadUnsorted(OfflineDataType::UNSORTED_FOLDER, dir_.file("DlFolder"), 0, rows_.size());
  ASSERT_EQ(folderParts.size(), 1u);
  for (const SourceBlock& b : blocks_) {
    checkStoredBlock(b.name, testsupport::readFile(fs::path(folderParts[0]) / "data" / b.folder / b.name));
  }

  // 2a. The folder set reopened for a resume and closed again keeps every row; read as local
  //     sources, its blocks merge as the independent reader merges the sources.
  {
    std::string error;
    auto resume = DownloadResumeInfo::fromSet(folderParts[0], false, dir_.file("work"), &owner_, error);
    ASSERT_TRUE(resume) << error;
    OfflineDataUnsorted set(&owner_, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
    ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), dir_.file("work")));
    set.finish(false);
    ASSERT_TRUE(set.close());
  }
  const std::vector<std::string> expected = expectedMerge();
  ASSERT_FALSE(expected.empty());
  {
    RdbTraceBlockTbl local = localRowsOf(folderParts);
    EXPECT_EQ(local.size(), blocks_.size());
    seqtest::RecordingListener listener;
    TraceSequencer2 sequencer(&owner_, dir_.file("work"), &listener, nullptr);
    ASSERT_TRUE(sequencer.initialise(blockLists(local), false, nullptr, FtpConnectionSettings()));
    expectEqualRecords(seqtest::drain(sequencer), expected);
    EXPECT_TRUE(listener.texts.empty());
  }

  // 2b. The zip set's blocks, read out of its parts, merged into a sorted zip set.
  const std::vector<std::string> sortedExpected = seqtest::withoutEndAndMetaInfo(expected);
  std::vector<std::string> fromSet;
  {
    RdbTraceBlockTbl local = localRowsOf(zipParts);
    EXPECT_EQ(local.size(), blocks_.size());
    seqtest::RecordingListener listener;
    TraceSequencer2 sequencer(&owner_, dir_.file("work"), &listener, nullptr);
    ASSERT_TRUE(sequencer.initialise(blockLists(local), false, nullptr, FtpConnectionSettings()));
    fromSet = sortedRecords(writeSorted(sequencer, dir_.file("SortedFromSet.zip"), 100));
    EXPECT_TRUE(listener.texts.empty());
  }
  expectEqualRecords(fromSet, sortedExpected);

  // 3. A sorted download straight from the logger: the sequencer fetches every block itself,
  //    into a sorted set split into parts.
  std::vector<std::string> fromLogger;
  rig_.ftp().clearCommands();
  const size_t sfpBefore = rig_.logger().linesStartingWith("SFP RC ").size();
  {
    seqtest::RecordingListener listener;
    TraceSequencer2 sequencer(&owner_, dir_.file("work"), &listener, nullptr);
    ASSERT_TRUE(sequencer.initialise(blockLists(rows_), false, nullptr, settings()));
    const std::vector<std::string> parts = writeSorted(sequencer, dir_.file("SortedFromLogger.zip"), 1);
    EXPECT_GE(parts.size(), 2u);
    fromLogger = sortedRecords(parts);
    EXPECT_TRUE(listener.texts.empty());
  }
  // Every block came from the logger: the FTP blocks by name, the LSS blocks over SFP.
  std::multiset<std::string> fetched;
  for (const std::string& command : rig_.ftp().commands()) {
    if (command.rfind("RETR", 0) == 0) fetched.insert(command.substr(command.rfind('/') + 1));
  }
  EXPECT_EQ(fetched, (std::multiset<std::string>{"c0.qdt", "c1.qdt", "e0.xqdt", "e1.xqdt"}));
  EXPECT_GE(rig_.logger().linesStartingWith("SFP RC ").size(), sfpBefore + 2);
  expectEqualRecords(fromLogger, sortedExpected);
  expectEqualRecords(fromLogger, fromSet);
}

}  // namespace
}  // namespace OfflineDataEndToEndTest
