// Data-span downloads through the client from a simulated logger that went through the client's
// online initialisation: sorted and unsorted, folder and zip, time and id spans; a download the
// user cancelled, resumed through the client, gives the set a clean download gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "client/KRNXClient.h"
#include "clientops/DownloadStatusFiles.h"
#include "config/ConfigTestSupport.h"
#include "device/DeviceInterface.h"
#include "device/MemberTestSupport.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestTime.h"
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

// One block of a logger: its row, the local file the logger serves it from and the logger's
// place (0 for a single logger, the member's for a cluster).
struct Block {
  RdbTraceBlock row;
  std::string local;
  size_t logger = 0;
};

class ClientDataSpanDownload : public clienttest::ConnectedLoggers {
 protected:
  void TearDown() override { stop(); }

  // The logger 26 records blocks of two CAN modules, written by the independent writer, and
  // is initialised online by the client. Still recording: one more block of the first module
  // is open; closing the trace files completes it in the logger's tree and its database,
  // which the logger then serves.
  void startLogger(bool stillRecording = false) {
    const RdbTraceBlockTbl table = recordBlocks(0, 1, stillRecording);
    const size_t closed = static_cast<size_t>(kModules * kBlocksPerModule);
    const std::string rdb = dir_.file("logger/rdb.sqlite");
    ASSERT_TRUE(writeRdb(rdb, RdbTraceBlockTbl(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(closed)), 0,
                         {100, 101}));
    std::string closeTraceFiles = "request 0x08 ok\n";
    std::string rdbAfterClosing;
    if (stillRecording) {
      const std::string grown = dir_.file("logger/rdb_closed.sqlite");
      ASSERT_TRUE(writeRdb(grown, table, 0, {100, 101}));
      const RdbTraceBlock& open = blocks_.back().row;
      closeTraceFiles = "request 0x08 write " + std::string(kDataRoot) + open.FilePath.str() + open.FileName +
                        " from " + blocks_.back().local + " ; ok\n";
      rdbAfterClosing = "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdb +
                        " | prepare 1 /tmp/rdb.sqlite from " + grown + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(start({clustertest::LoggerSpec{
        "26", membertest::initialisationRules(dir_, "", rdb) + closeTraceFiles + rdbAfterClosing}}));
    serveBlocks(closed);
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
  }

  // A cluster of the loggers 101, 102 and 103 on 127.0.0.2-4, each recording blocks of two CAN
  // modules as the single logger does, its records between the others' in time; initialised
  // online by the client. Each logger numbers its own blocks, so that the members' blocks carry
  // the same file names, as they do on real loggers.
  void startCluster() {
    std::vector<clustertest::LoggerSpec> specs = clienttest::threeSpecs();
    for (size_t i = 0; i < specs.size(); ++i) {
      const std::string rdb = dir_.file("logger" + std::to_string(i) + "/rdb.sqlite");
      // The merge gives a member's blocks to the member by the ids of its start-up and
      // shut-down, which enclose them.
      const RdbTraceBlockTbl rows = recordBlocks(i, 2, false);
      ASSERT_TRUE(writeRdb(rdb, rows, i, {1, rows.back().DataBaseEntryId + 1}));
      specs[i].extraRules = clustertest::memberInitialisationRules(dir_, static_cast<int>(i), rdb) + "request 0x08 ok\n";
    }
    ASSERT_NO_FATAL_FAILURE(start(specs));
    serveBlocks(blocks_.size());
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
  }

  // The blocks of the logger at `logger`: kBlocksPerModule of each module (and an open one of
  // the first module when stillRecording), written by the independent writer; their rows, in
  // id order from firstId on, are added to blocks_ and returned. Each logger's records lie 13 µs
  // after the previous logger's, so that no two records of a cluster share a time (nor a second
  // of the names); its block numbers (in the names) start at 1.
  RdbTraceBlockTbl recordBlocks(size_t logger, uint64_t firstId, bool stillRecording) {
    std::vector<seqtest::FileSpec> specs;
    RdbTraceBlockTbl table;
    const size_t firstBlock = blocks_.size();
    uint64_t id = firstId;
    for (int b = 0; b < kBlocksPerModule + (stillRecording ? 1 : 0); ++b) {
      for (int m = 0; m < (b < kBlocksPerModule ? kModules : 1); ++m) {
        const uint64_t number = id - firstId + 1;
        const uint64_t shift = static_cast<uint64_t>(m) * 7 + logger * 13;
        seqtest::FileSpec spec;
        spec.name = "logger" + std::to_string(logger) + "_block" + std::to_string(id) + ".qdt";
        const uint64_t first = seqtest::kBaseTime + (static_cast<uint64_t>(b) * kRecordsPerBlock) * kStep;
        spec.fileTime = first;
        for (uint64_t r = 0; r < kRecordsPerBlock; ++r) {
          spec.records.push_back(seqtest::canRecord(first + r * kStep + shift, m,
                                                    static_cast<uint32_t>(0x100 + number * 0x40 + r), "0102030405"));
        }
        specs.push_back(spec);
        Block block;
        block.local = dir_.file(spec.name);
        block.logger = logger;
        RdbTraceBlock& row = block.row;
        row.DataBaseEntryId = id;
        row.LoggerModuleName = "can" + std::to_string(m) + "Logger0";
        row.FilePath = "can" + std::to_string(m) + "/";
        row.DataStartTimeUTC = first + shift;
        row.DataEndTimeUTC = first + (kRecordsPerBlock - 1) * kStep + shift;
        row.FileName = "can" + std::to_string(m) + "_Block" + std::string(5 - std::to_string(number).size(), '0') +
                       std::to_string(number) + "_" + testsupport::utcFileTime(row.DataStartTimeUTC) + "_" +
                       testsupport::utcFileTime(row.DataEndTimeUTC) + ".qdt";
        row.TimeZone = "UTC0";
        row.CfgBackupFile = backupName_;
        blocks_.push_back(block);
        ++id;
      }
    }
    seqtest::writeFiles(dir_, specs);
    for (size_t i = firstBlock; i < blocks_.size(); ++i) {
      Block& block = blocks_[i];
      block.row.DataFileSize = block.row.DataSize = fs::file_size(block.local);
      table.push_back(block.row);
    }
    return table;
  }

  // A logger's database with the rows and its start-up and shut-down (of the ids given), `logger`
  // ms after the previous logger's.
  static bool writeRdb(const std::string& path, const RdbTraceBlockTbl& rows, size_t logger,
                       std::pair<uint64_t, uint64_t> eventIds) {
    RdbEventTbl events(2);
    events[0].DataBaseEntryId = eventIds.first;
    events[0].Type = EVENT_STARTUP;
    events[0].EventTimeUTC = seqtest::kBaseTime - 1000000 + logger * 1000;
    events[1].DataBaseEntryId = eventIds.second;
    events[1].Type = EVENT_SHUTDOWN;
    events[1].EventTimeUTC = seqtest::kBaseTime + 3600000000ull + logger * 1000;
    RdbWrapper writer(nullptr);
    writer.setTables(rows, events);
    fs::create_directories(fs::path(path).parent_path());
    return writer.saveToRdbFile(path, "1.4.0");
  }

  // The first `count` blocks on their loggers' FTP servers.
  void serveBlocks(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Block& block = blocks_[i];
      const std::string served = ftp(block.logger).local(kDataRoot + block.row.FilePath.str() + block.row.FileName);
      fs::create_directories(fs::path(served).parent_path());
      fs::copy_file(block.local, served);
    }
  }

  // The name an unsorted set stores a block under: its local times (the zone is UTC, so the
  // offsets are 0).
  static std::string storedName(const RdbTraceBlock& row) {
    const std::string& name = row.FileName;
    const size_t head = name.find('_', name.find("_Block") + 1);
    return name.substr(0, head) + "_" + testsupport::utcFileTime(row.DataStartTimeUTC) + "_" + testsupport::utcFileTime(row.DataEndTimeUTC) +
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

  // Every block of the recording in the set folder under its stored name, with its logger's
  // bytes, and no other data file.
  void expectEveryBlockOnce(const std::string& set) {
    for (const Block& block : blocks_) {
      const std::string inside = "data/" + block.row.FilePath.str() + storedName(block.row);
      EXPECT_EQ(setFile(set, inside), testsupport::readFile(block.local)) << inside;
    }
    EXPECT_EQ(dataFiles(set).size(), blocks_.size());
  }

  // A cluster's set: every member's block once, with its logger's bytes, at the place its row in
  // the set's database (read by sqlite3) gives, under the name with its local times; each row
  // says which member recorded the block (its module name ends in "|" and the member's
  // mainboard number); no two rows share a place and the set holds no other data file.
  void expectEveryMembersBlockOnce(const std::string& set) {
    std::map<std::pair<std::string, std::string>, const Block*> byModuleAndName;
    for (const Block& block : blocks_) {
      const std::string module = block.row.LoggerModuleName.str() + "|" + std::to_string(101 + block.logger);
      byModuleAndName[{module, storedName(block.row)}] = &block;
    }
    std::set<std::string> places;
    const std::vector<std::string> rows =
        sqliteRows(set, "SELECT LoggerModuleName || ' ' || FilePath || ' ' || FileName FROM TraceBlockTbl");
    for (const std::string& row : rows) {
      const size_t first = row.find(' ');
      const size_t second = row.find(' ', first + 1);
      const std::string module = row.substr(0, first);
      const std::string folder = row.substr(first + 1, second - first - 1);
      const std::string name = row.substr(second + 1);
      places.insert(folder + name);
      const auto it = byModuleAndName.find({module, name});
      if (it == byModuleAndName.end()) {
        ADD_FAILURE() << "a row of no member's block: " << row;
        continue;
      }
      EXPECT_TRUE(setFile(set, "data/" + folder + name) == testsupport::readFile(it->second->local))
          << row << ": not the bytes of its member's block";
      byModuleAndName.erase(it);
    }
    EXPECT_TRUE(byModuleAndName.empty()) << byModuleAndName.size() << " blocks without a row";
    EXPECT_EQ(places.size(), rows.size()) << "two rows name one place";
    EXPECT_EQ(dataFiles(set).size(), blocks_.size());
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

  // The merge of the chosen blocks by the independent reader, one chain per module of each
  // logger.
  std::vector<std::string> expectedMerge(const std::vector<size_t>& chosen) {
    std::map<std::pair<size_t, std::string>, std::vector<std::string>> chains;
    for (size_t i : chosen) {
      chains[{blocks_[i].logger, blocks_[i].row.LoggerModuleName.str()}].push_back(
          fs::path(blocks_[i].local).filename().string());
    }
    std::vector<std::vector<std::string>> used;
    for (auto& [source, chain] : chains) used.push_back(chain);
    return seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, used));
  }
  // The same for a cluster's set: each member's CAN frames carry their channel moved to the
  // member's place in the cluster's numbering, which the set's database (read by sqlite3) gives
  // as the member's first CAN channel.
  std::vector<std::string> expectedClusterMerge(const std::string& set) {
    std::map<std::string, int> firstCan;
    for (const std::string& row : sqliteRows(set, "SELECT Mainboardnumber, CANOffset FROM QLXTbl")) {
      firstCan[row.substr(0, row.find('|'))] = std::stoi(row.substr(row.find('|') + 1));
    }
    std::map<std::pair<size_t, std::string>, std::vector<std::string>> chains;
    for (const Block& block : blocks_) {
      chains[{block.logger, block.row.LoggerModuleName.str()}].push_back(fs::path(block.local).filename().string());
    }
    std::vector<std::pair<uint64_t, std::string>> timed;
    for (const auto& [source, chain] : chains) {
      const int shift = firstCan.at(std::to_string(101 + source.first)) - 1;
      for (std::string line : seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, {chain}))) {
        // "TIME 000b CHANNEL...": the channel is the payload's first byte.
        const size_t at = line.find(" 000b ") + 6;
        char channel[3];
        std::snprintf(channel, sizeof channel, "%02x", std::stoi(line.substr(at, 2), nullptr, 16) + shift);
        line.replace(at, 2, channel);
        timed.emplace_back(std::stoull(line.substr(0, line.find(' '))), line);
      }
    }
    // No two records of the cluster share a time.
    std::sort(timed.begin(), timed.end());
    std::vector<std::string> lines;
    for (auto& [time, line] : timed) lines.push_back(std::move(line));
    return lines;
  }
  std::vector<size_t> allBlocks() const {
    std::vector<size_t> all(blocks_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }

  // The parts of a zip set unpacked by unzip one after the other into one folder of dir_;
  // each part must pass unzip's test.
  std::string unpacked(const std::vector<std::string>& parts, const std::string& name) {
    const std::string out = dir_.file(name);
    for (const std::string& part : parts) {
      EXPECT_EQ(std::system(("unzip -tq '" + part + "' >/dev/null").c_str()), 0) << part;
      EXPECT_EQ(std::system(("unzip -q -o '" + part + "' -d '" + out + "' >/dev/null 2>&1").c_str()), 0) << part;
    }
    return out;
  }
  // Every data file of a set folder: its path in the set and its bytes, in path order.
  static std::vector<std::string> dataFiles(const std::string& set) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(set + "/data")) {
      if (entry.is_regular_file()) {
        files.push_back(fs::relative(entry.path(), set).string() + " " + testsupport::readFile(entry.path().string()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // The lines of a query by sqlite3 on a set folder's database.
  std::vector<std::string> sqliteRows(const std::string& set, const std::string& query) {
    const std::string out = dir_.file("query.txt");
    EXPECT_EQ(testsupport::runCommand("sqlite3 '" + set + "/rdb/rdb.sqlite' \"" + query + "\" > '" + out + "'"), 0);
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(out));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The trace files of a sorted set folder, in name order (their block numbers).
  static std::vector<std::string> traceFilesOf(const std::string& set) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(set + "/data/trace")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Lines of one message ID ("000b" for CAN frames).
  static std::vector<std::string> onlyId(const std::vector<std::string>& lines, const std::string& id) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      if (line.find(" " + id + " ") != std::string::npos) kept.push_back(line);
    }
    return kept;
  }

  // The records of a sorted set folder below dir_ as the independent reader reads them: its
  // trace files one after the other, without the end records and the meta records.
  std::vector<std::string> sortedSetRecords(const std::string& set) {
    std::vector<std::string> chain;
    const std::string relative = fs::relative(set, dir_.path()).string();
    for (const std::string& name : traceFilesOf(set)) chain.push_back(relative + "/data/trace/" + name);
    return seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir_, {chain}));
  }

  static std::string abortedName(const std::string& target) {
    return target.ends_with(".zip") ? target.substr(0, target.size() - 4) + "_(Aborted).zip" : target + "_(Aborted)";
  }

  // All of the recording downloaded into `clean`; then into `target` with the listener refusing
  // the progress (between `slow(true)` and `slow(false)`), which leaves the set marked aborted,
  // with one abstract (the `abstract` file, saying so) and status our reader resumes from; then
  // resumed through the client.
  void cleanThenCancelledAndResumed(const std::string& clean, const std::string& target, bool sorted,
                                    const std::string& abstract, const std::function<void(bool)>& slow = nullptr) {
    const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
    ASSERT_EQ(object().downloadDataSpans(1, &all, clean.c_str(), sorted ? 1 : 0), 1)
        << clienttest::lastError(client());
    host().answer("onDownloadProgress", "0");
    if (slow) slow(true);
    EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), sorted ? 1 : 0), -1);
    if (slow) slow(false);
    host().answer("onDownloadProgress", "1");
    const std::string aborted = abortedName(target);
    ASSERT_EQ(std::string(functions().getLastDownloadedOfflinePath()), aborted);
    const bool zip = target.ends_with(".zip");
    if (zip) {
      const std::vector<std::string> names = entriesOf(aborted);
      EXPECT_EQ(std::count(names.begin(), names.end(), abstract), 1);
      EXPECT_EQ(std::count(names.begin(), names.end(), "aborted.txt"), 1);
    }
    const std::string abstractText = zip ? zipEntry(aborted, abstract) : testsupport::readFile(aborted + "/" + abstract);
    EXPECT_NE(abstractText.find("Status=CANCELLED"), std::string::npos) << abstractText;
    std::string why;
    ASSERT_NE(DownloadStatusFiles::read(aborted, zip, dir_.file(""), why), nullptr) << why;
    ASSERT_EQ(object().resumeDownload(aborted.c_str()), 1) << clienttest::lastError(client());
  }

  // The parts of a resumed zip set: each sound for unzip, no entry twice; every part but the
  // last an ordinary earlier part (split information naming the next part, the placeholder
  // abstract, no status files), the last one's abstract saying the set is complete; our status
  // reader finds nothing to resume in any. A host opens the set from its first part through
  // the client: one database of every part's blocks (each part's counted by sqlite3).
  void expectResumedZipParts(const std::vector<std::string>& parts, const std::string& abstract) {
    size_t rows = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      SCOPED_TRACE(part);
      EXPECT_EQ(std::system(("unzip -tq '" + part + "' >/dev/null").c_str()), 0);
      std::vector<std::string> names = entriesOf(part);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "an entry twice";
      const bool last = i + 1 == parts.size();
      for (const char* status : {"aborted.txt", "blocks", "lastWrittenMessage.bin"}) {
        EXPECT_FALSE(std::binary_search(names.begin(), names.end(), status)) << status;
      }
      EXPECT_EQ(std::binary_search(names.begin(), names.end(), "splittedZip.txt"), !last);
      if (last) {
        const std::string text = zipEntry(part, abstract);
        EXPECT_NE(text.find("Status=OK"), std::string::npos) << text;
      } else {
        EXPECT_FALSE(abstract != "abstract.txt" && std::binary_search(names.begin(), names.end(), abstract));
        const std::string text = zipEntry(part, "abstract.txt");
        EXPECT_EQ(text.rfind("splitted offline data set - original abstract file in last zip part\n", 0), 0u) << text;
        EXPECT_NE(zipEntry(part, "splittedZip.txt").find("nextZip=" + fs::path(parts[i + 1]).filename().string()),
                  std::string::npos);
      }
      std::string why;
      EXPECT_EQ(DownloadStatusFiles::read(part, true, dir_.file(""), why), nullptr);
      rows += traceBlockRowsOf(part);
    }
    EXPECT_EQ(blocksAsAHostOpensThem(parts.front()), rows);
  }

  // The trace blocks of the set a host opens through a client of its own (0 when it cannot).
  size_t blocksAsAHostOpensThem(const std::string& set) {
    clienttest::ClientHandle reader;
    EXPECT_EQ(reader.client().setOfflineData(set.c_str()), 1);
    if (reader.client().initialize() != 1) {
      ADD_FAILURE() << set << ": " << clienttest::lastError(reader.client());
      return 0;
    }
    return reader->session().deviceInterface()->getRdbWrapper()->getTraceBlockTbl().size();
  }

  testsupport::TempDir dir_;
  std::vector<Block> blocks_;
  // The configuration backup the recorded blocks name ("" for none).
  std::string backupName_;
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

// A sorted set's files say which configuration their data was recorded under: blocks that name
// a configuration backup get it from the logger's backup folder into the set, and the set's
// rows of its trace files name it (read by sqlite3); blocks that name none ("" or "n/a") take
// the default configuration. Neither is a fault worth a warning.
TEST_F(ClientDataSpanDownload, SortedFilesNameTheConfigurationTheirBlocksWereRecordedUnder) {
  for (const std::string backup : {"", "n/a", "cfg_20231114.zip"}) {
    SCOPED_TRACE(backup.empty() ? "no backup named" : backup);
    blocks_.clear();
    fs::remove_all(dir_.file("logger"));
    backupName_ = backup;
    ASSERT_NO_FATAL_FAILURE(startLogger());
    if (backup.size() > 3) {
      std::vector<std::string> config;
      for (const auto& [name, text] : configtest::wholeConfigurationFiles()) config.push_back(name + ":=" + text);
      const std::string served = ftp(0).local("/var/opt/ostrelin/etc_backup/" + backup);
      fs::create_directories(fs::path(served).parent_path());
      fs::copy_file(offlineset::makeZip(dir_, dir_.file("backup.zip"), config), served,
                    fs::copy_options::overwrite_existing);
    }
    testsupport::LogCapture log;
    const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
    const std::string target = dir_.file("sorted" + std::to_string(backup.size()));
    ASSERT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 1), 1) << clienttest::lastError(client());
    EXPECT_EQ(log.count("Couldn't initialise meta container"), 0u) << ::testing::PrintToString(log.lines());
    const std::vector<std::string> named =
        sqliteRows(target, "SELECT DISTINCT CfgBackupFile FROM TraceBlockTbl WHERE FilePath = 'trace/'");
    if (backup.size() <= 3) {
      EXPECT_EQ(named, std::vector<std::string>{""});
    } else {
      EXPECT_EQ(named, std::vector<std::string>{backup});
      EXPECT_EQ(setFile(target, "etc_backup/" + backup), testsupport::readFile(dir_.file("backup.zip")));
    }
    stop();
  }
}

// The user cancels a download through the progress report: the set is marked aborted. Resumed
// through the client, the download completes the same set, which gets its name back and holds
// what a clean download of the same span holds, every block once, and nothing of its resume: no
// status files, no database put aside.
TEST_F(ClientDataSpanDownload, ACancelledDownloadResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "sorted" : "unsorted";
    const std::string clean = dir_.file(kind + "_clean");
    const std::string target = dir_.file(kind + "_resumed");
    ASSERT_NO_FATAL_FAILURE(cleanThenCancelledAndResumed(clean, target, sorted, "abstract.txt"));
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
    EXPECT_FALSE(fs::exists(abortedName(target)));
    const auto namesIn = [](const std::string& folder) {
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
      return names;
    };
    EXPECT_EQ(namesIn(target), namesIn(clean));
    EXPECT_EQ(namesIn(target + "/rdb"), namesIn(clean + "/rdb"));
    if (sorted) {
      std::vector<std::string> records = sortedSetRecords(target);
      EXPECT_EQ(records, sortedSetRecords(clean));
      // The logger's start-up event leads, the merge of every block follows, its shut-down event
      // ends the set.
      ASSERT_GE(records.size(), 2u);
      EXPECT_EQ(records.front(), std::to_string(seqtest::kBaseTime - 1000000) + " 0085 -");
      EXPECT_EQ(records.back(), std::to_string(seqtest::kBaseTime + 3600000000ull) + " 0086 0000");
      EXPECT_EQ(std::vector<std::string>(records.begin() + 1, records.end() - 1), expectedMerge(allBlocks()));
    } else {
      expectEveryBlockOnce(target);
    }
  }
}

// A resume that cannot go on says which set and what it lacks: the name the download was asked
// for (a cut-off download renamed its set: the message names the set to resume), a folder
// without a download's status files.
TEST_F(ClientDataSpanDownload, ResumeRefusalsNameTheSetAndWhatItLacks) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  const std::string target = dir_.file("cut.zip");
  host().answer("onDownloadProgress", "0");
  EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 1), -1);
  host().answer("onDownloadProgress", "1");
  const std::string plain = dir_.file("plain");
  fs::create_directories(plain);
  const std::string prefix = "87 Failed to initialize for download resume.\nOffline dataset lacks on aborted information.\n";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {target, prefix + "resumeDownload: " + target + " does not exist; the interrupted set is " +
                   abortedName(target)},
      {plain, prefix + "resumeDownload: " + plain + ": no readable aborted.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(object().resumeDownload(c.path.c_str()), 0);
    EXPECT_EQ(clienttest::lastError(client()), c.error);
  }
  ASSERT_EQ(object().resumeDownload(abortedName(target).c_str()), 1) << clienttest::lastError(client());
}

// What a host hears of a download's progress, and its answer to the question whether to go on
// waiting for a logger (percent -1): go on, or cancel.
class ProgressListener final : public listenertest::RecordingListener {
 public:
  explicit ProgressListener(listenertest::EventLog& log) : RecordingListener("P", log) {}
  int onDownloadProgress(int percent, uint64_t done, uint64_t total) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      reports.push_back({percent, done, total});
    }
    if (done > 0 && during) during("onDownloadProgress");
    return percent == -1 && cancelWaits ? 0 : 1;
  }
  struct Report {
    int percent;
    uint64_t done, total;
  };
  std::mutex mutex;
  std::vector<Report> reports;
  std::atomic<bool> cancelWaits{false};
};

// A logger that goes away while its data is downloaded: the download waits for it as long as the
// reconnect time-out (a hidden setting; 1 s here), telling the host its bytes so far with each
// question whether to go on, then fails with the logger's name and leaves its set marked
// aborted, never under the name asked for; a resume from there completes it once the logger is
// back (a folder set gets its name back, a zip set goes on in a second part). The transfers'
// retries are logged once each with a count, not at every attempt. A host that answers the
// question with 0 cancels: -1, sorted or not.
TEST_F(ClientDataSpanDownload, ALoggerThatGoesAwayIsWaitedForBoundedlyAndItsSetResumes) {
  testsupport::writeFile(dir_.file("hidden.ini"), "recoverCorruptFiles=false\nreconnectTimeOut=1\n");
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  struct Case {
    bool sorted;
    bool cancel;
    bool zip;
  };
  const std::vector<Case> cases = {
      {false, false, false}, {false, false, true}, {false, true, false},
      {true, false, false},  {true, false, true},  {true, true, false},
  };
  for (const Case& c : cases) {
    {
      const std::string name = std::string(c.sorted ? "s" : "u") + (c.cancel ? "c" : "") + (c.zip ? "z" : "");
      SCOPED_TRACE(std::string(c.sorted ? "sorted" : "unsorted") + (c.cancel ? ", cancelled" : "") +
                   (c.zip ? ", zip" : ""));
      const bool sorted = c.sorted;
      host().log.take();
      ProgressListener listener(host().log);
      listener.cancelWaits = c.cancel;
      object().addListener(&listener);
      testsupport::LogCapture log;
      // Every transfer breaks off part-way and the logger is gone: an unsorted download's from
      // its first transfer on (its threads fetch every block at once), a sorted one's once it
      // has merged records (its first report of data holds it there until the logger is gone),
      // so that there is something to resume.
      testsupport::FtpFaults cut;
      cut.dataFaults.push_back({"RETR", "drop", 300, 1});
      const auto goAway = [&] {
        ftp(0).setFaults(cut);
        ftp(0).setDown(testsupport::FtpDown::Close);
      };
      std::atomic<bool> gone{false};
      std::thread away;
      if (sorted) {
        listener.during = [&](const std::string&) {
          if (!gone.exchange(true)) goAway();
        };
      } else {
        ftp(0).setFaults(cut);
        ftp(0).clearCommands();
        away = std::thread([&] {
          if (ftp(0).waitForCommand("RETR")) goAway();
        });
      }
      const std::string target = dir_.file("away_" + name + (c.zip ? ".zip" : ""));
      const int32_t result = object().downloadDataSpans(1, &all, target.c_str(), sorted ? 1 : 0);
      if (away.joinable()) away.join();
      const std::string error = clienttest::lastError(client());
      object().removeListener(&listener);
      ftp(0).setDown(testsupport::FtpDown::Up);
      ftp(0).setFaults(testsupport::FtpFaults{});
      bool asked = false;
      for (const auto& r : listener.reports) {
        EXPECT_LE(r.done, r.total);
        if (r.percent == -1) {
          asked = true;
          EXPECT_EQ(r.total, listener.reports.front().total) << "the question carries the download's bytes";
        }
      }
      EXPECT_TRUE(asked);
      const std::string left = functions().getLastDownloadedOfflinePath();
      EXPECT_EQ(left, abortedName(target));
      EXPECT_FALSE(fs::exists(target)) << "an incomplete set under the name asked for";
      if (c.cancel) {
        EXPECT_EQ(result, -1) << error;
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, "2 Logger not connected\ndownloadDataSpans: logger26 at 127.0.0.2 did not come back within 1 s; "
                         "the set can be resumed (resumeDownload)");
        EXPECT_GE(log.count("more times)"), 1u) << "the retries' lines come with a count";
        const std::vector<std::string> events = host().log.take();
        EXPECT_NE(std::find(events.begin(), events.end(), "P onProgressText -1 Error occurred - download aborted"),
                  events.end());
      }
      ASSERT_EQ(object().resumeDownload(left.c_str()), 1) << clienttest::lastError(client());
      std::string set = target;
      if (c.zip) {
        const std::string stem = target.substr(0, target.size() - 4);
        const std::vector<std::string> parts = {stem + "_#1.zip", stem + "_#2.zip"};
        EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), parts.front());
        set = unpacked(parts, "away_" + name + "_files");
      } else {
        EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
      }
      if (!sorted) {
        expectEveryBlockOnce(set);
        continue;
      }
      // The logger's start-up and shut-down around the merge of every block.
      const std::vector<std::string> records = sortedSetRecords(set);
      ASSERT_GE(records.size(), 2u);
      EXPECT_EQ(std::vector<std::string>(records.begin() + 1, records.end() - 1), expectedMerge(allBlocks()));
    }
  }
}

// A logger whose bus goes away during a sorted download while its files still come by FTP:
// the set completes, and the display texts that could not reach the logger (with a failed
// reconnection) are no error of the download: it answers 1 and getLastError says nothing.
// Further texts do not reconnect again at once, each with its failure in the log.
TEST_F(ClientDataSpanDownload, ADownloadThatCompletesAfterTheBusWentAwaySetsNoError) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  ProgressListener listener(host().log);
  std::atomic<bool> gone{false};
  // The merge's first report of data: from then on the displays' texts find no bus.
  listener.during = [&](const std::string&) {
    if (!gone.exchange(true)) {
      ASSERT_TRUE(logger(0).command("restart never ftp up"));
    }
  };
  object().addListener(&listener);
  testsupport::LogCapture log;
  const std::string target = dir_.file("bus_gone.zip");
  EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 1), 1) << clienttest::lastError(client());
  object().removeListener(&listener);
  EXPECT_TRUE(gone);
  const size_t reconnections = log.count("Connect ip failed");
  EXPECT_GE(reconnections, 1u) << "no reconnection was tried";
  EXPECT_EQ(clienttest::lastError(client()), "0 ");
  // More texts while the logger stays away: a failed reconnection is not tried again at each.
  for (uint32_t percent = 0; percent < 10; ++percent) object().reportDownloadProgress(percent);
  EXPECT_EQ(log.count("Connect ip failed"), reconnections);
  const std::vector<std::string> records = sortedSetRecords(unpacked({target}, "bus_gone_files"));
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(records.begin() + 1, records.end() - 1), expectedMerge(allBlocks()));
}

// The same into a zip set: the download goes on in a second part of the set, and the parts
// together hold what a clean zip download holds; the set's parts say what the set is (see
// expectResumedZipParts).
TEST_F(ClientDataSpanDownload, ACancelledZipDownloadResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "sorted" : "unsorted";
    const std::string clean = dir_.file(kind + "_clean.zip");
    ASSERT_NO_FATAL_FAILURE(cleanThenCancelledAndResumed(clean, dir_.file(kind + "_resumed.zip"), sorted, "abstract.txt"));
    const std::vector<std::string> parts = {dir_.file(kind + "_resumed_#1.zip"), dir_.file(kind + "_resumed_#2.zip")};
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), parts.front());
    ASSERT_NO_FATAL_FAILURE(expectResumedZipParts(parts, "abstract.txt"));
    const std::string resumedSet = unpacked(parts, kind + "_resumed_files");
    const std::string cleanSet = unpacked({clean}, kind + "_clean_files");
    if (sorted) {
      EXPECT_EQ(sortedSetRecords(resumedSet), sortedSetRecords(cleanSet));
    } else {
      EXPECT_EQ(dataFiles(resumedSet), dataFiles(cleanSet));
      EXPECT_EQ(dataFiles(resumedSet).size(), blocks_.size());
    }
  }
}

// The logger cuts every transfer off part-way: the unsorted download ends with errors and leaves
// its status (the spans asked for among it, on the client's first download too), into a folder
// as into a zip. Once the transfers work again, resuming through the client completes the set:
// every block once, with the logger's bytes; a zip set goes on in a second part and its parts
// say what the set is (see expectResumedZipParts).
TEST_F(ClientDataSpanDownload, AnUnsortedDownloadCutOffByTheLoggerResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startLogger());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  for (const bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "zip" : "folder");
    testsupport::FtpFaults cut;
    cut.dataFaults.push_back({"RETR", "drop", 300, 1});
    ftp(0).setFaults(cut);
    const std::string target = dir_.file(zip ? "cut.zip" : "cut");
    EXPECT_EQ(object().downloadDataSpans(1, &all, target.c_str(), 0), 0);
    ftp(0).setFaults(testsupport::FtpFaults{});
    ASSERT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
    std::string why;
    ASSERT_NE(DownloadStatusFiles::read(target, zip, dir_.file(""), why), nullptr) << why;

    ASSERT_EQ(object().resumeDownload(target.c_str()), 1) << clienttest::lastError(client());
    if (!zip) {
      EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
      expectEveryBlockOnce(target);
      continue;
    }
    const std::vector<std::string> parts = {dir_.file("cut_#1.zip"), dir_.file("cut_#2.zip")};
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), parts.front());
    ASSERT_NO_FATAL_FAILURE(expectResumedZipParts(parts, "abstract.txt"));
    expectEveryBlockOnce(unpacked(parts, "cut_files"));
  }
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

// A cluster of three loggers downloaded unsorted into a folder and a zip set and sorted into a
// zip set: the set's database (read by sqlite3) lists the three members and every member's
// blocks; an unsorted set holds each member's blocks, named alike on the three loggers, each at
// a place of its own with its logger's bytes (a zip without an entry twice), a sorted one every
// member's CAN frames in time order on the member's channels of the cluster, read from its
// trace files by the independent reader. A host opens the set through the client with every
// block of its database.
TEST_F(ClientDataSpanDownload, AClusterDownloadHoldsEveryMembersRecords) {
  ASSERT_NO_FATAL_FAILURE(startCluster());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  const struct {
    const char* target;
    bool sorted;
  } cases[] = {{"unsorted_cluster", false}, {"unsorted_cluster.zip", false}, {"sorted_cluster.zip", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string target = dir_.file(c.target);
    const bool zip = target.ends_with(".zip");
    ASSERT_EQ(object().downloadDataSpans(1, &all, target.c_str(), c.sorted ? 1 : 0), 1)
        << clienttest::lastError(client());
    EXPECT_EQ(std::string(functions().getLastDownloadedOfflinePath()), target);
    std::string set = target;
    if (zip) {
      std::vector<std::string> names = entriesOf(target);
      std::sort(names.begin(), names.end());
      const auto twice = std::adjacent_find(names.begin(), names.end());
      EXPECT_TRUE(twice == names.end()) << "an entry twice: " << *twice;
      set = unpacked({target}, std::string(c.target) + "_files");
      EXPECT_EQ(blocksAsAHostOpensThem(target), traceBlockRowsOf(target));
    } else {
      EXPECT_EQ(blocksAsAHostOpensThem(target), sqliteRows(set, "SELECT FileName FROM TraceBlockTbl").size());
    }
    EXPECT_EQ(sqliteRows(set, "SELECT Mainboardnumber FROM QLXTbl ORDER BY Mainboardnumber"),
              (std::vector<std::string>{"101", "102", "103"}));
    if (c.sorted) {
      EXPECT_EQ(sqliteRows(set, "SELECT FileName FROM TraceBlockTbl WHERE FilePath = 'trace/' ORDER BY BlockNumber"),
                traceFilesOf(set));
      EXPECT_EQ(onlyId(sortedSetRecords(set), "000b"), expectedClusterMerge(set));
      continue;
    }
    expectEveryMembersBlockOnce(set);
  }
}

// A cluster download cancelled by the user while one member's transfers are slow (so that the
// cancel falls amid the merge, or before that member's blocks arrive) resumes through the
// client into a zip set that holds what a clean cluster download holds; the set's parts say
// what the set is, the last part's cluster abstract that it is complete.
TEST_F(ClientDataSpanDownload, ACancelledClusterDownloadResumesToTheCleanSet) {
  ASSERT_NO_FATAL_FAILURE(startCluster());
  const auto slowLastMember = [this](bool slow) {
    testsupport::FtpFaults faults;
    if (slow) faults.replyDelay = std::chrono::milliseconds(100);
    ftp(2).setFaults(faults);
  };
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    const std::string kind = sorted ? "sorted" : "unsorted";
    const std::string clean = dir_.file(kind + "_cluster_clean.zip");
    ASSERT_NO_FATAL_FAILURE(cleanThenCancelledAndResumed(clean, dir_.file(kind + "_cluster.zip"), sorted,
                                                         "abstract_QLX.txt", slowLastMember));
    const std::vector<std::string> parts = {dir_.file(kind + "_cluster_#1.zip"), dir_.file(kind + "_cluster_#2.zip")};
    ASSERT_NO_FATAL_FAILURE(expectResumedZipParts(parts, "abstract_QLX.txt"));
    // The cancel left something for the resume to fetch.
    EXPECT_GT(traceBlockRowsOf(parts.back()), 0u);
    const std::string resumedSet = unpacked(parts, kind + "_cluster_files");
    const std::string cleanSet = unpacked({clean}, kind + "_cluster_clean_files");
    if (sorted) {
      const std::vector<std::string> records = sortedSetRecords(resumedSet);
      EXPECT_EQ(records, sortedSetRecords(cleanSet));
      EXPECT_EQ(onlyId(records, "000b"), expectedClusterMerge(cleanSet));
    } else {
      EXPECT_EQ(dataFiles(resumedSet), dataFiles(cleanSet));
      EXPECT_EQ(dataFiles(resumedSet).size(), blocks_.size());
    }
  }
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
  expectEveryBlockOnce(target);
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
  expectEveryBlockOnce(target);
  EXPECT_EQ(object().getLiveDownloadMaxBlockEndTime(), blocks_.back().row.DataEndTimeUTC);
}

}  // namespace
}  // namespace ClientDataSpanDownloadTest
