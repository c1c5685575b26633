// Data-span downloads through the client from a simulated logger that went through the client's
// online initialisation: sorted and unsorted, folder and zip, time and id spans; a download the
// user cancelled, resumed through the client, gives the set a clean download gives.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "client/KRNXClient.h"
#include "clientops/DownloadStatusFiles.h"
#include "device/DeviceInterface.h"
#include "device/MemberTestSupport.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SortedSetSupport.h"

namespace ClientDataSpanDownloadTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";
constexpr int kModules = 2;
constexpr int kBlocksPerModule = 2;
constexpr uint64_t kRecordsPerBlock = 30;
constexpr uint64_t kStep = 100000;  // 0.1 s between records

// "YYYYMMDD_HHMMSS" of a UTC time in µs.
std::string utcText(uint64_t micros) {
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts);
  return text;
}

// One block of the logger: its row and the local file the logger serves it from.
struct Block {
  RdbTraceBlock row;
  std::string local;
};

class ClientDataSpanDownload : public clienttest::ConnectedLoggers {
 protected:
  void TearDown() override { stop(); }

  // The logger 26 records blocks of two CAN modules, written by the independent writer, and
  // is initialised online by the client. Still recording: one more block of the first module
  // is open; closing the trace files completes it in the logger's tree and its database,
  // which the logger then serves.
  void startLogger(bool stillRecording = false) {
    std::vector<seqtest::FileSpec> specs;
    uint64_t id = 1;
    for (int b = 0; b < kBlocksPerModule + (stillRecording ? 1 : 0); ++b) {
      for (int m = 0; m < (b < kBlocksPerModule ? kModules : 1); ++m) {
        seqtest::FileSpec spec;
        spec.name = "block" + std::to_string(id) + ".qdt";
        const uint64_t first = seqtest::kBaseTime + (static_cast<uint64_t>(b) * kRecordsPerBlock) * kStep;
        spec.fileTime = first;
        for (uint64_t r = 0; r < kRecordsPerBlock; ++r) {
          spec.records.push_back(seqtest::canRecord(first + r * kStep + static_cast<uint64_t>(m) * 7, m,
                                                    static_cast<uint32_t>(0x100 + id * 0x40 + r), "0102030405"));
        }
        specs.push_back(spec);
        Block block;
        block.local = dir_.file(spec.name);
        RdbTraceBlock& row = block.row;
        row.DataBaseEntryId = id;
        row.LoggerModuleName = "can" + std::to_string(m) + "Logger0";
        row.FilePath = "can" + std::to_string(m) + "/";
        row.DataStartTimeUTC = first;
        row.DataEndTimeUTC = first + (kRecordsPerBlock - 1) * kStep + static_cast<uint64_t>(m) * 7;
        row.FileName = "can" + std::to_string(m) + "_Block" + std::string(5 - std::to_string(id).size(), '0') +
                       std::to_string(id) + "_" + utcText(row.DataStartTimeUTC) + "_" +
                       utcText(row.DataEndTimeUTC) + ".qdt";
        row.TimeZone = "UTC0";
        blocks_.push_back(block);
        ++id;
      }
    }
    seqtest::writeFiles(dir_, specs);
    RdbTraceBlockTbl table;
    for (Block& block : blocks_) {
      block.row.DataFileSize = block.row.DataSize = fs::file_size(block.local);
      table.push_back(block.row);
    }
    RdbEventTbl events(2);
    events[0].DataBaseEntryId = 100;
    events[0].Type = EVENT_STARTUP;
    events[0].EventTimeUTC = seqtest::kBaseTime - 1000000;
    events[1].DataBaseEntryId = 101;
    events[1].Type = EVENT_SHUTDOWN;
    events[1].EventTimeUTC = seqtest::kBaseTime + 3600000000ull;
    const size_t closed = static_cast<size_t>(kModules * kBlocksPerModule);
    const auto writeRdb = [&](const std::string& path, size_t rows) {
      RdbWrapper writer(nullptr);
      writer.setTables(RdbTraceBlockTbl(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(rows)), events);
      fs::create_directories(fs::path(path).parent_path());
      return writer.saveToRdbFile(path, "1.4.0");
    };
    const std::string rdb = dir_.file("logger/rdb.sqlite");
    ASSERT_TRUE(writeRdb(rdb, closed));
    std::string closeTraceFiles = "request 0x08 ok\n";
    std::string rdbAfterClosing;
    if (stillRecording) {
      const std::string grown = dir_.file("logger/rdb_closed.sqlite");
      ASSERT_TRUE(writeRdb(grown, table.size()));
      const RdbTraceBlock& open = blocks_.back().row;
      closeTraceFiles = "request 0x08 write " + std::string(kDataRoot) + open.FilePath.str() + open.FileName +
                        " from " + blocks_.back().local + " ; ok\n";
      rdbAfterClosing = "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdb +
                        " | prepare 1 /tmp/rdb.sqlite from " + grown + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(start({clustertest::LoggerSpec{
        "26", membertest::initialisationRules(dir_, "", rdb) + closeTraceFiles + rdbAfterClosing}}));
    for (const Block& block : std::vector<Block>(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(closed))) {
      const std::string served = ftp(0).local(kDataRoot + block.row.FilePath.str() + block.row.FileName);
      fs::create_directories(fs::path(served).parent_path());
      fs::copy_file(block.local, served);
    }
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
  }

  // The name an unsorted set stores a block under: its local times (the zone is UTC, so the
  // offsets are 0).
  static std::string storedName(const RdbTraceBlock& row) {
    const std::string& name = row.FileName;
    const size_t head = name.find('_', name.find("_Block") + 1);
    return name.substr(0, head) + "_" + utcText(row.DataStartTimeUTC) + "_" + utcText(row.DataEndTimeUTC) +
           "_[+000+000].qdt";
  }

  // The bytes of a file of a set, a folder or a zip (read by unzip).
  std::string setFile(const std::string& set, const std::string& inside) {
    if (!set.ends_with(".zip")) {
      const std::string path = set + "/" + inside;
      return fs::exists(path) ? testsupport::readFile(path) : std::string("(missing)");
    }
    const std::string out = dir_.file("unzipped");
    fs::remove_all(out);
    // The whole archive: unzip would take the brackets of the names for a pattern.
    const std::string command = "unzip -q -o '" + set + "' -d '" + out + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(out + "/" + inside)) return "(missing)";
    return testsupport::readFile(out + "/" + inside);
  }

  // The entry names of a zip, as unzip lists them.
  std::vector<std::string> entriesOf(const std::string& zip) {
    const std::string out = dir_.file("entries.txt");
    EXPECT_EQ(testsupport::runCommand("unzip -Z1 '" + zip + "' > '" + out + "'"), 0) << zip;
    std::vector<std::string> names;
    std::istringstream in(testsupport::readFile(out));
    for (std::string name; std::getline(in, name);) names.push_back(name);
    return names;
  }
  // One entry of a zip as unzip extracts it; empty when it is missing.
  std::string zipEntry(const std::string& zip, const std::string& name) {
    const std::string out = dir_.file("entry.bin");
    if (testsupport::runCommand("unzip -p '" + zip + "' '" + name + "' > '" + out + "' 2>/dev/null") != 0) return {};
    return testsupport::readFile(out);
  }
  // The trace-block rows of a zip part's reference database, counted by sqlite3.
  size_t traceBlockRowsOf(const std::string& zip) {
    const std::string rdb = dir_.file("part_rdb.sqlite");
    fs::remove(rdb);
    EXPECT_EQ(testsupport::runCommand("unzip -p '" + zip + "' rdb/rdb.sqlite > '" + rdb + "'"), 0) << zip;
    const std::string out = dir_.file("rows.txt");
    EXPECT_EQ(testsupport::runCommand("sqlite3 '" + rdb + "' 'SELECT COUNT(*) FROM TraceBlockTbl' > '" + out + "'"), 0);
    return static_cast<size_t>(std::stoul("0" + testsupport::readFile(out)));
  }

  // The merge of the chosen blocks by the independent reader, one chain per module.
  std::vector<std::string> expectedMerge(const std::vector<size_t>& chosen) {
    std::vector<std::vector<std::string>> chains(kModules);
    for (size_t i : chosen) {
      chains[static_cast<size_t>(blocks_[i].row.LoggerModuleName.str()[3] - '0')].push_back(
          fs::path(blocks_[i].local).filename().string());
    }
    std::vector<std::vector<std::string>> used;
    for (auto& chain : chains) {
      if (!chain.empty()) used.push_back(chain);
    }
    return seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, used));
  }

  // The records of a sorted folder set's trace files, in file-name order, without the meta
  // records and the end records.
  static std::vector<std::string> sortedSetRecords(const std::string& set) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(set + "/data/trace")) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::string& file : files) {
      for (const std::string& line : seqtest::withoutEndAndMetaInfo(seqtest::sortedFileLines(file))) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  testsupport::TempDir dir_;
  std::vector<Block> blocks_;
  const membertest::HiddenSettingsFile hidden_{dir_, "recoverCorruptFiles=false\n"};
};

// Unsorted and sorted, into a folder and a zip, by a time span and by an id span: the set
// holds what the spans select and nothing else, every block with the logger's bytes under the
// name with its local times; a sorted set holds the independent reader's merge of them.
TEST_F(ClientDataSpanDownload, SpansOfOneLoggerBecomeCompleteSets) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  struct Case {
    const char* name;
    bool sorted;
    bool zip;
    DataSpan span;
    std::vector<size_t> chosen;
  };
  const uint64_t secondHalf = blocks_[2].row.DataStartTimeUTC;
  const std::vector<Case> cases = {
      {"unsorted folder, all by time", false, false, DataSpan{DataSpan::kTimeSpan, 0, ~0ull, 0}, {0, 1, 2, 3}},
      {"unsorted zip, ids 2 to 3", false, true, DataSpan{DataSpan::kIdRange, 2, 3, 0}, {1, 2}},
      {"sorted folder, second half by time", true, false, DataSpan{DataSpan::kTimeSpan, secondHalf, ~0ull, 0}, {2, 3}},
      {"sorted folder, all by ids", true, false, DataSpan{DataSpan::kIdRange, 1, 4, 0}, {0, 1, 2, 3}},
      {"sorted zip, all by time", true, true, DataSpan{DataSpan::kTimeSpan, 0, ~0ull, 0}, {0, 1, 2, 3}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.file("set" + std::to_string(++n) + (c.zip ? ".zip" : ""));
    ASSERT_EQ(object().downloadDataSpans(1, &c.span, target.c_str(), c.sorted ? 1 : 0), 1)
        << clienttest::lastError(client());
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
    if (c.zip) {
      EXPECT_EQ(std::system(("unzip -tq '" + target + "' >/dev/null").c_str()), 0);
    }
    if (!c.sorted) {
      for (size_t i = 0; i < blocks_.size(); ++i) {
        const bool chosen = std::find(c.chosen.begin(), c.chosen.end(), i) != c.chosen.end();
        const std::string inside = "data/" + blocks_[i].row.FilePath.str() + storedName(blocks_[i].row);
        const std::string bytes = setFile(target, inside);
        if (chosen) {
          EXPECT_EQ(bytes, testsupport::readFile(blocks_[i].local)) << inside;
        } else {
          EXPECT_EQ(bytes, "(missing)") << inside;
        }
      }
    } else if (!c.zip) {
      EXPECT_EQ(sortedSetRecords(target), expectedMerge(c.chosen));
    }
  }
}

// The user cancels a download through the progress report: the set is marked aborted. Resumed
// through the client, the download completes the same set, which gets its name back and holds
// what a clean download of the same span holds, every block once.
TEST_F(ClientDataSpanDownload, ACancelledDownloadResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "sorted" : "unsorted";
    const std::string clean = dir_.file(kind + "_clean");
    ASSERT_EQ(object().downloadDataSpans(1, &all, clean.c_str(), sorted ? 1 : 0), 1)
        << clienttest::lastError(client());

    const std::string target = dir_.file(kind + "_resumed");
    host().answer("onDownloadProgress", "0");
    EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), sorted ? 1 : 0), -1);
    host().answer("onDownloadProgress", "1");
    const std::string aborted = target + "_(Aborted)";
    ASSERT_EQ(std::string(functions().getLastDownloadedOfflinePath()), aborted);
    ASSERT_TRUE(fs::exists(aborted + "/aborted.txt"));

    ASSERT_EQ(object().resumeDownload(aborted.c_str()), 1) << clienttest::lastError(client());
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
    EXPECT_FALSE(fs::exists(aborted));
    EXPECT_FALSE(fs::exists(target + "/aborted.txt"));
    if (sorted) {
      std::vector<std::string> records = sortedSetRecords(target);
      EXPECT_EQ(records, sortedSetRecords(clean));
      // The logger's start-up event leads, the merge of every block follows, its shut-down event
      // ends the set.
      ASSERT_GE(records.size(), 2u);
      EXPECT_EQ(records.front(), std::to_string(seqtest::kBaseTime - 1000000) + " 0085 -");
      EXPECT_EQ(records.back(), std::to_string(seqtest::kBaseTime + 3600000000ull) + " 0086 0000");
      EXPECT_EQ(std::vector<std::string>(records.begin() + 1, records.end() - 1), expectedMerge({0, 1, 2, 3}));
    } else {
      for (const Block& block : blocks_) {
        const std::string inside = "data/" + block.row.FilePath.str() + storedName(block.row);
        EXPECT_EQ(setFile(target, inside), testsupport::readFile(block.local)) << inside;
      }
      size_t stored = 0;
      for (const auto& entry : fs::recursive_directory_iterator(target + "/data")) stored += entry.is_regular_file();
      EXPECT_EQ(stored, blocks_.size());
    }
  }
}

// The same into a zip set: the cancelled archive is marked aborted in its name, with one
// abstract (saying so) and the status to resume from; resumed through the client, the download
// goes on in a second part of the set (each sound for unzip), and the parts together hold what
// a clean zip download holds. The first part is then an ordinary earlier part (split
// information and the placeholder abstract, no status files left), the last part's abstract
// says the set is complete, our status reader finds nothing to resume in either, and a host
// opens the set through the client with every block of both parts.
TEST_F(ClientDataSpanDownload, ACancelledZipDownloadResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  // The files of a set's parts, unpacked by unzip one after the other into one folder.
  const auto unpacked = [this](const std::vector<std::string>& parts, const std::string& name) {
    const std::string out = dir_.file(name);
    for (const std::string& part : parts) {
      EXPECT_EQ(std::system(("unzip -tq '" + part + "' >/dev/null").c_str()), 0) << part;
      EXPECT_EQ(std::system(("unzip -q -o '" + part + "' -d '" + out + "' >/dev/null 2>&1").c_str()), 0) << part;
    }
    return out;
  };
  const auto dataFiles = [](const std::string& set) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(set + "/data")) {
      if (entry.is_regular_file()) {
        files.push_back(fs::relative(entry.path(), set).string() + " " + testsupport::readFile(entry.path().string()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "sorted" : "unsorted";
    const std::string clean = dir_.file(kind + "_clean.zip");
    ASSERT_EQ(object().downloadDataSpans(1, &all, clean.c_str(), sorted ? 1 : 0), 1)
        << clienttest::lastError(client());

    const std::string target = dir_.file(kind + "_resumed.zip");
    host().answer("onDownloadProgress", "0");
    EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), sorted ? 1 : 0), -1);
    host().answer("onDownloadProgress", "1");
    const std::string aborted = dir_.file(kind + "_resumed_(Aborted).zip");
    ASSERT_EQ(std::string(functions().getLastDownloadedOfflinePath()), aborted);
    {
      const std::vector<std::string> names = entriesOf(aborted);
      EXPECT_EQ(std::count(names.begin(), names.end(), "abstract.txt"), 1);
      EXPECT_EQ(std::count(names.begin(), names.end(), "aborted.txt"), 1);
      EXPECT_NE(zipEntry(aborted, "abstract.txt").find("Status=CANCELLED"), std::string::npos);
    }
    ASSERT_EQ(object().resumeDownload(aborted.c_str()), 1) << clienttest::lastError(client());

    const std::vector<std::string> parts = {dir_.file(kind + "_resumed_#1.zip"), dir_.file(kind + "_resumed_#2.zip")};
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), parts.front());
    for (const std::string& part : parts) {
      SCOPED_TRACE(part);
      std::vector<std::string> names = entriesOf(part);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "an entry twice";
      const bool last = part == parts.back();
      for (const char* status : {"aborted.txt", "blocks", "lastWrittenMessage.bin"}) {
        EXPECT_FALSE(std::binary_search(names.begin(), names.end(), status)) << status;
      }
      EXPECT_EQ(std::binary_search(names.begin(), names.end(), "splittedZip.txt"), !last);
      const std::string abstract = zipEntry(part, "abstract.txt");
      if (last) {
        EXPECT_NE(abstract.find("Status=OK"), std::string::npos) << abstract;
      } else {
        EXPECT_EQ(abstract.rfind("splitted offline data set - original abstract file in last zip part\n", 0), 0u)
            << abstract;
        EXPECT_NE(zipEntry(part, "splittedZip.txt").find("nextZip=" + fs::path(parts.back()).filename().string()),
                  std::string::npos);
      }
      std::string why;
      EXPECT_EQ(DownloadStatusFiles::read(part, true, dir_.file(""), why), nullptr);
    }
    const std::string resumedSet = unpacked(parts, kind + "_resumed_files");
    const std::string cleanSet = unpacked({clean}, kind + "_clean_files");
    // The host reads the set from its first part on: one database of both parts' blocks.
    {
      clienttest::ClientHandle reader;
      ASSERT_EQ(reader.client().setOfflineData(parts.front().c_str()), 1);
      ASSERT_EQ(reader.client().initialize(), 1) << clienttest::lastError(reader.client());
      size_t rows = 0;
      for (const std::string& part : parts) rows += traceBlockRowsOf(part);
      EXPECT_EQ(reader->session().deviceInterface()->getRdbWrapper()->getTraceBlockTbl().size(), rows);
      if (!sorted) {
        EXPECT_EQ(rows, blocks_.size());
      }
    }
    if (sorted) {
      EXPECT_EQ(sortedSetRecords(resumedSet), sortedSetRecords(cleanSet));
    } else {
      EXPECT_EQ(dataFiles(resumedSet), dataFiles(cleanSet));
      EXPECT_EQ(dataFiles(resumedSet).size(), blocks_.size());
    }
  }
}

// The logger cuts every transfer off part-way: the unsorted download ends with errors and leaves
// its status (the spans asked for among it, on the client's first download too). Once the
// transfers work again, resuming through the client completes the set: every block once, with
// the logger's bytes.
TEST_F(ClientDataSpanDownload, AnUnsortedDownloadCutOffByTheLoggerResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  testsupport::FtpFaults cut;
  cut.dataFaults.push_back({"RETR", "drop", 300, 1});
  ftp(0).setFaults(cut);
  const std::string target = dir_.file("cut");
  EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 0), 0);
  ftp(0).setFaults(testsupport::FtpFaults{});
  ASSERT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
  ASSERT_TRUE(fs::exists(target + "/aborted.txt"));

  ASSERT_EQ(object().resumeDownload(target.c_str()), 1) << clienttest::lastError(client());
  EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
  for (const Block& block : blocks_) {
    const std::string inside = "data/" + block.row.FilePath.str() + storedName(block.row);
    EXPECT_EQ(setFile(target, inside), testsupport::readFile(block.local)) << inside;
  }
  size_t stored = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target + "/data")) stored += entry.is_regular_file();
  EXPECT_EQ(stored, blocks_.size());
}

// The logger refuses the later blocks after the earlier ones were merged: the sorted download
// fails and leaves its status; resumed once the transfers work, the set equals a clean
// download record for record. The merge ends at the refusal: going on with the logger's events
// would put the resume point past the refused blocks' records, which then never arrive.
TEST_F(ClientDataSpanDownload, ASortedDownloadWithRefusedBlocksResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  testsupport::FtpFaults refused;
  for (size_t i = kModules; i < blocks_.size(); ++i) {
    // As the transfers name it: below the server's root.
    refused.fail550.emplace_back("RETR", std::string(kDataRoot + 1) + blocks_[i].row.FilePath.str() +
                                             blocks_[i].row.FileName);
  }
  ftp(0).setFaults(refused);
  const std::string target = dir_.file("refused");
  EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 1), 0);
  ftp(0).setFaults(testsupport::FtpFaults{});
  const std::string left = functions().getLastDownloadedOfflinePath();
  ASSERT_TRUE(fs::exists(left + "/aborted.txt")) << left;

  ASSERT_EQ(object().resumeDownload(left.c_str()), 1) << clienttest::lastError(client());
  EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
  // The clean download after the others, so that it fetches everything afresh too.
  const std::string clean = dir_.file("clean");
  ASSERT_EQ(object().downloadDataSpans(1, &all, clean.c_str(), 1), 1) << clienttest::lastError(client());
  EXPECT_EQ(sortedSetRecords(target), sortedSetRecords(clean));
}

// A live download from the start of the recording, stopped by the listener at once: the worker's
// last check closes the logger's trace files and reads its database again, and the set holds
// every block once, with the logger's bytes, under the names with their local times; the
// set's database lists them (read by sqlite3).
TEST_F(ClientDataSpanDownload, ALiveDownloadStoppedAtOnceHoldsEveryRecordedBlock) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  host().answer("onLiveDownloadStopQuery", "true");
  const std::string target = dir_.file("live");
  ASSERT_EQ(object().startLiveDownload(seqtest::kBaseTime, target.c_str()), 1) << clienttest::lastError(client());
  EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
  for (const Block& block : blocks_) {
    const std::string inside = "data/" + block.row.FilePath.str() + storedName(block.row);
    EXPECT_EQ(setFile(target, inside), testsupport::readFile(block.local)) << inside;
  }
  size_t stored = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target + "/data")) stored += entry.is_regular_file();
  EXPECT_EQ(stored, blocks_.size());
  std::string rows;
  ASSERT_EQ(testsupport::runPython(dir_, "-c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                         "print(c.execute('SELECT COUNT(*) FROM TraceBlockTbl').fetchone()[0])\" '" +
                                             target + "/rdb/rdb.sqlite'",
                                   &rows),
            0)
      << rows;
  EXPECT_EQ(rows, std::to_string(blocks_.size()) + "\n");
  // The last check asked the logger to close its trace files.
  EXPECT_FALSE(requests(0, 0x08).empty());
  EXPECT_EQ(object().getLiveDownloadMaxBlockEndTime(), blocks_.back().row.DataEndTimeUTC);
}

// A live download of a logger that goes on recording, stopped by the listener at once: the
// worker's last check has the logger close its trace files, which completes the open block,
// reads the database again and the download still fetches that block.
TEST_F(ClientDataSpanDownload, ALiveDownloadFetchesTheBlockItsLastCheckCompletes) {
  ASSERT_NO_FATAL_FAILURE(startLogger(true));
  ASSERT_EQ(object().session().deviceInterface()->getRdbWrapper()->getTraceBlockTbl().size(), blocks_.size() - 1);
  host().answer("onLiveDownloadStopQuery", "true");
  const std::string target = dir_.file("live");
  ASSERT_EQ(object().startLiveDownload(seqtest::kBaseTime, target.c_str()), 1) << clienttest::lastError(client());
  for (const Block& block : blocks_) {
    const std::string inside = "data/" + block.row.FilePath.str() + storedName(block.row);
    EXPECT_EQ(setFile(target, inside), testsupport::readFile(block.local)) << inside;
  }
  EXPECT_EQ(object().getLiveDownloadMaxBlockEndTime(), blocks_.back().row.DataEndTimeUTC);
}

}  // namespace
}  // namespace ClientDataSpanDownloadTest
