// One logger end to end through the single-logger device interface, the way the client drives
// it: online against the simulated logger and its FTP server (initialisation, the usual
// operations, disconnection), and offline from folder, zip and split zip data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "communication/logger/LoggerTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "device/DefaultDeviceInterface.h"
#include "device/IImage.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "platform/Clock.h"
#include "rdb/RdbTraceSummary.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"
#include "tracefiles/QdtWriteHelper.h"

namespace DeviceEndToEndTest {
namespace {

namespace fs = std::filesystem;
using membertest::DiscoveryTable;
using membertest::HiddenSettingsFile;
using simlogger::SimLoggerWithFtp;
using testsupport::TempDir;

const LogInstance kClientLog("client", "device-e2e");

class EndToEndEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("device_e2e_tests")
        ? ::testing::AddGlobalTestEnvironment(new EndToEndEnvironment)
        : nullptr;

std::string lastErrorOf(DeviceInterface& device) {
  std::string text;
  const int32_t code = device.getLastError(text);
  return std::to_string(code) + " " + text;
}

std::vector<uint64_t> blockIds(DeviceInterface& device) {
  std::vector<uint64_t> ids;
  for (const RdbTraceBlock& b : device.getRdbWrapper()->getTraceBlockTbl()) ids.push_back(b.DataBaseEntryId);
  return ids;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The parts of the logger's configuration that every data set of it shows the same way: its
// name, its channels (by name, all on the logger's mainboard) and the mapped CAN channel.
void expectConfigurationOf(IImage& image, uint32_t mainboardNumber) {
  EXPECT_EQ(image.getMainboardNumber(), mainboardNumber);
  EXPECT_EQ(image.getLoggerName(), "Bench car");
  std::set<std::string> names;
  for (const Channel& c : image.getChannelList()) {
    names.insert(c.getNameText());
    EXPECT_EQ(c.getMainboardNumber(), mainboardNumber) << c.getNameText();
  }
  for (const char* name : {"HS1", "HS2", "Tool"}) EXPECT_EQ(names.count(name), 1u) << name;
  const Channel* hs2 = image.findChannelByName("HS2");
  ASSERT_NE(hs2, nullptr);
  EXPECT_TRUE(hs2->getMappingActive());
  EXPECT_EQ(hs2->getMappedChannelIndex(), 4);
  EXPECT_NE(image.findTesttoolsChannel(7), nullptr);
}

// ---- online -------------------------------------------------------------------------------------

const char* const kOnlineVersions = "mb SN=77;System SW=4.2.0.901;mb Description=qVLito Mainboard";

// A protected logger (alice may delete data), everything an initialisation downloads, and the
// answers of the operations the client uses most.
class DeviceEndToEndOnline : public ::testing::Test {
 protected:
  std::string script() {
    const std::string pw = membertest::pwXml(
        true, "adm1n", membertest::userXml("alice", "wonder land", "00ff10", {"rm_data"}));
    const std::string pwFile = dir_.file("logger/PwdFile.xml");
    testsupport::writeFile(pwFile, pw);
    return membertest::loggerScript("77", kOnlineVersions) +
           membertest::passwordFileAt(pwFile, static_cast<uint32_t>(pw.size())) +
           membertest::initialisationRules(dir_, "SWClientMin=5.0.4.10;Other=1.0", servedRdb_) +
           "request 0x08 ok\n"                      // trace files closed
           "request 0x03 ok\n"                      // data deleted
           "request 0x04 ok\n"                      // time set
           "request 0x05 ok 0000000100000005\n"     // logger time, after 2038
           "request 0x0a ok\n"                      // marker
           "request 0x17 ok 2a\n"                   // status
           "request 0x35 ok " + membertest::text8("UTC") + "\n";
  }

  // The client's side of one logger: its member and the device interface over it.
  struct Client {
    Client(const LoggerConnectionInfo& info, RecordingMemberEvents& events, const std::string& work)
        : member(&kClientLog, info), device(&member) {
      member.setClientListener(&events);
      device.setClientListener(&events);
      device.setTempDirectory(work);
    }
    QLXMember member;
    DefaultDeviceInterface device;
  };

  // The client's working folder, made and handed to the listener.
  std::string workFolder() {
    const std::string work = dir_.str() + "/work/";
    fs::create_directories(work);
    events_.temporary = work;
    return work;
  }

  LoggerConnectionInfo infoFor(SimLoggerWithFtp& sim) {
    LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
    info.name = "bench";
    info.firmwareVersion = "4.2.0.901";
    return info;
  }

  TempDir dir_;
  const std::string servedRdb_ =
      membertest::makeRdb(dir_.file("logger/rdb.sqlite"), 1, {{2, "b2.qdt"}, {3, "b3.qdt"}}, 4);
  RecordingMemberEvents events_;
  const DiscoveryTable discovery_;
  const loggertest::TestFtpAccount account_;
  // The pauses after closing trace files take a tenth of their time. Set before the member
  // starts its threads and kept until they are gone.
  platform::FastClock fast_{10.0};
  platform::ScopedClock clock_{fast_};
};

TEST_F(DeviceEndToEndOnline, InitialisationOperationsAndDisconnection) {
  // Damaged trace blocks are the next test's subject; this logger has none to repair.
  const HiddenSettingsFile hidden(dir_, "recoverCorruptFiles=false\n");
  SimLoggerWithFtp sim(script());
  const std::string work = workFolder();
  Client client(infoFor(sim), events_, work);
  QLXMember& member = client.member;
  DefaultDeviceInterface& device = client.device;

  // Connection and full initialisation, as the client's initialize does it.
  ASSERT_TRUE(device.connect(false));
  EXPECT_TRUE(device.isConnected());
  ASSERT_TRUE(device.initOnline(true)) << lastErrorOf(device);
  const std::string folder = device.getTmpImageFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.rfind(work, 0), 0u) << folder;
  for (const char* present : {"versions.txt", "requiredVersions.txt", "etc/General.xml", "etc/default/General.xml",
                              "rdb/rdb.sqlite", "fdb/fdb.sqlite", "adb/adb.sqlite", "sdb/sdb.sqlite"}) {
    EXPECT_TRUE(fs::exists(folder + present)) << present;
  }
  const char* required = device.getRequiredVersions();
  ASSERT_NE(required, nullptr) << lastErrorOf(device);
  EXPECT_STREQ(required, "SWClientMin=5.0.4.10\nOther=1.0");

  ASSERT_NE(device.getDeviceImage(), nullptr);
  IImage& image = *device.getDeviceImage();
  expectConfigurationOf(image, 77);
  EXPECT_EQ(image.getSystemSoftwareVersion(), "4.2.0.901");
  EXPECT_EQ(blockIds(device), (std::vector<uint64_t>{2, 3}));
  for (const RdbTraceBlock& b : device.getRdbWrapper()->getTraceBlockTbl())
    EXPECT_EQ(b.getDataRootPath(), "/var/opt/ostrelin/data/");
  const std::string header = device.getAbstractHeader();
  EXPECT_EQ(firstLine(header), "#Offline data set of FERROWYN Lito-MB.Nr. 77");
  EXPECT_NE(header.find("\ndevice_ip=127.0.0.1\n"), std::string::npos) << header;
  EXPECT_NE(header.find("\ndevice_name=Bench car\n"), std::string::npos) << header;

  // The operations reach the logger through the member the interface hands out.
  QLXMember* logger = device.getMember(77);
  ASSERT_EQ(logger, &member);
  EXPECT_TRUE(logger->setTime(1700000000));
  const auto sets = loggertest::requestsFor(sim.logger(), 0x04);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(simlogger::toHex(sets[0].payload().data(), sets[0].payload().size()), "000000006553f100");
  EXPECT_EQ(logger->getCurrentLoggerTime(), uint64_t{0x100000005});
  EXPECT_TRUE(logger->setMarker());
  const auto markers = loggertest::requestsFor(sim.logger(), 0x0a);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(simlogger::toHex(markers[0].payload().data(), markers[0].payload().size()), "0300");
  EXPECT_EQ(device.getLoggerStatus(), 42u);
  EXPECT_STREQ(device.readCurrentTimeZone(), "UTC");
  EXPECT_STREQ(device.getCurrentTimeZone(), "UTC");

  // The logger is protected: deleting the first recording section asks for a login once a
  // wrong password was given, and the section ends at the shut-down of the loaded database.
  events_.queueLogin("alice/wrong");
  events_.queueLogin("alice/wonder land");
  const uint64_t startUps[] = {1};
  ASSERT_TRUE(device.deleteSectionsByStartUpIds(1, startUps)) << lastErrorOf(device);
  std::vector<std::string> asked;
  for (const std::string& e : events_.events()) {
    const std::string kind = e.substr(0, e.find(' '));
    if (kind == "getLoginData" || kind == "loginFailed") asked.push_back(kind);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"getLoginData", "loginFailed", "getLoginData"}));
  const auto deletions = loggertest::requestsFor(sim.logger(), 0x03);
  ASSERT_EQ(deletions.size(), 1u);
  EXPECT_EQ(membertest::deletedSpans(deletions[0]), (std::vector<std::pair<uint64_t, uint64_t>>{{1, 4}}));
  // The login holds for the next deletion.
  const size_t eventsBefore = events_.events().size();
  ASSERT_TRUE(device.deleteAllData()) << lastErrorOf(device);
  EXPECT_EQ(events_.events().size(), eventsBefore);
  EXPECT_EQ(loggertest::requestsFor(sim.logger(), 0x03, 2).size(), 2u);

  // The configuration as the client saves it.
  const std::string saved = dir_.file("saved/cfg");
  ASSERT_TRUE(device.getConfig(saved)) << lastErrorOf(device);
  std::string listing;
  ASSERT_EQ(testsupport::runPython(dir_,
                                   "'" + std::string(std::getenv("KRNX_SOURCE_DIR")) +
                                       "/tests/support/offlinezip.py' check '" + saved + ".zip'",
                                   &listing),
            0)
      << listing;
  for (const char* entry :
       {"etc/\t", "etc/General.xml\t", "etc/HighSpeedCAN.xml\t", "abstract.txt\t", "versions.txt\t"})
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;

  // The logger recorded more: the refreshed database replaces the loaded one.
  fs::remove(servedRdb_);
  membertest::makeRdb(servedRdb_, 1, {{2, "b2.qdt"}, {3, "b3.qdt"}, {5, "b5.qdt"}}, 6);
  ASSERT_TRUE(device.refreshRdb(true)) << lastErrorOf(device);
  EXPECT_EQ(blockIds(device), (std::vector<uint64_t>{2, 3, 5}));
  EXPECT_EQ(image.getMainboardNumber(), 77u);

  // A copy of the client (its member list copied, a new interface on the copied member) shares
  // the loaded data and answers from it without a connection of its own.
  {
    QLXMember copiedMember(&kClientLog, infoFor(sim));
    ASSERT_TRUE(copiedMember.initFromInstance(member));
    DefaultDeviceInterface copy(&copiedMember);
    copy.initFromInstance(device);
    copy.setTempDirectory(work);
    EXPECT_EQ(copy.getTmpImageFolder(), folder);
    EXPECT_STREQ(copy.getCurrentTimeZone(), "UTC");
    EXPECT_EQ(copy.getDeviceImage(), &image);
    EXPECT_EQ(blockIds(copy), (std::vector<uint64_t>{2, 3, 5}));
    EXPECT_EQ(firstLine(copy.getAbstractHeader()), "#Offline data set of FERROWYN Lito-MB.Nr. 77");
    EXPECT_FALSE(copy.isConnected());
  }
  // The copy's end leaves the shared image folder and data alone.
  EXPECT_TRUE(fs::exists(folder + "rdb/rdb.sqlite"));
  EXPECT_EQ(blockIds(device), (std::vector<uint64_t>{2, 3, 5}));

  device.disconnect();
  EXPECT_FALSE(device.isConnected());
  // The logger's password entry goes with the connection.
  const PasswordHandler::Table passwords = QLXMember::getPasswordFiles();
  EXPECT_EQ(passwords.find(77), passwords.end());

  // A later request that needs the logger reconnects to the stored address.
  ASSERT_TRUE(device.getConfig(dir_.file("saved/again.zip"))) << lastErrorOf(device);
  EXPECT_TRUE(device.isConnected());
  EXPECT_TRUE(fs::exists(dir_.file("saved/again.zip")));
  device.disconnect();
  EXPECT_FALSE(device.isConnected());
}

// Output of the sqlite3 program for one statement (list mode, "|" between values).
std::string sqliteOutput(const TempDir& dir, const std::string& database, const std::string& sql) {
  const std::string out = dir.file("sqlite3.out");
  EXPECT_EQ(testsupport::runCommand("sqlite3 -batch '" + database + "' '" + sql + "' > '" + out + "' 2>&1"), 0);
  return testsupport::readFile(out);
}

// The absolute times of the CAN records (ID 0x000b) of a trace file, as the independent reader
// sees them; "error ..." when it finds the file broken.
std::vector<std::string> canRecordTimes(const TempDir& dir, const std::string& file) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_QDTREAD_SCRIPT "' '" + file + "'", &output), 0) << output;
  std::vector<std::string> times;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("error", 0) == 0) times.push_back(line);
    if (line.rfind("record ", 0) != 0) continue;
    std::istringstream fields(line.substr(7));
    std::string offset, id, flags, rel, abs;
    fields >> offset >> id >> flags >> rel >> abs;
    if (id == "000b") times.push_back(abs);
  }
  return times;
}

// The logger was switched off while it wrote: two blocks of the last recording are marked
// corrupt. The initialisation repairs the readable one (on the logger and in the database it
// reads) and removes the one with nothing readable, before the database is loaded.
TEST_F(DeviceEndToEndOnline, InitialisationRepairsCorruptTraceBlocks) {
  // The default settings: recovery on.
  const HiddenSettingsFile hidden(dir_, "");
  constexpr uint64_t kFileTime = 1700000000000000;
  std::string records;
  for (uint64_t t : {10, 20, 30}) {
    records += std::string(records.empty() ? "" : ", ") + R"({"kind": "can", "time": )" +
               std::to_string(kFileTime + t) + R"(, "channel": 1, "can_id": 5, "data": "0102"})";
  }
  const std::string readable =
      testsupport::writeTraceFile(dir_, "readable.qdt", R"({"file_time": 1700000000000000, "records": [)" + records + "]}");
  const std::string junk(700, 'x');
  fs::remove(servedRdb_);
  membertest::makeRdb(servedRdb_, 1, {{2, "b2.qdt"}, {3, "CAN_Block3_x.qdt"}, {4, "CAN_Block4_x.qdt"}}, 5);
  {
    ReferenceDb db(0);
    ASSERT_EQ(db.openDb(servedRdb_, false, false, ReferenceDb::kFormatVersion), 0);
    RdbTraceBlockTbl blocks;
    db.getTraceBlockTbl(blocks);
    for (RdbTraceBlock& b : blocks) {
      if (b.DataBaseEntryId == 2) continue;
      b.LoggerModuleName = "CAN_1_corrupt";
      b.FilePath = "can/";
      b.DataFileSize = b.DataBaseEntryId == 3 ? readable.size() : junk.size();
      b.DataSize = b.DataFileSize;
      ASSERT_EQ(db.updateTraceBlock(b), 0);
    }
    RdbTraceSummary summary;
    summary.StartUpDbIdLink = 1;
    summary.AllDataFileSize = 1000;
    ASSERT_EQ(db.insert(summary), 0);
    db.closeDb();
  }
  SimLoggerWithFtp sim(script() + "request 0x39 ok\nrequest 0x3a ok\n");
  testsupport::writeFile(sim.ftp().local("/var/opt/ostrelin/data/can/CAN_Block3_x.qdt"), readable);
  testsupport::writeFile(sim.ftp().local("/var/opt/ostrelin/data/can/CAN_Block4_x.qdt"), junk);
  const std::string work = workFolder();
  Client client(infoFor(sim), events_, work);
  DefaultDeviceInterface& device = client.device;

  ASSERT_TRUE(device.connect(false));
  ASSERT_TRUE(device.initOnline(true)) << lastErrorOf(device);

  // The logger got the repaired file, its row, the recording's summary and the removal.
  const std::string repairedName = "CAN_Block3_20231114_221320_20231114_221320.qdt";
  const std::vector<std::string> uploads = sim.uploads("/tmp/");
  EXPECT_NE(std::find(uploads.begin(), uploads.end(), "/tmp/" + repairedName), uploads.end());
  EXPECT_EQ(loggertest::requestsFor(sim.logger(), 0x39, 1).size(), 1u);
  EXPECT_EQ(loggertest::requestsFor(sim.logger(), 0x3a, 1).size(), 1u);
  const auto removals = loggertest::requestsFor(sim.logger(), 0x03, 1);
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(membertest::deletedSpans(removals[0]), (std::vector<std::pair<uint64_t, uint64_t>>{{4, 4}}));

  // The repaired block reads as a trace file with every message of the damaged one.
  const std::string repaired = dir_.file("repaired.qdt");
  const std::string uploaded = sim.fileContent("/tmp/" + repairedName);
  testsupport::writeFile(repaired, uploaded);
  EXPECT_EQ(canRecordTimes(dir_, repaired),
            (std::vector<std::string>{std::to_string(kFileTime + 10), std::to_string(kFileTime + 20),
                                      std::to_string(kFileTime + 30)}));

  // The database file the member read, as sqlite3 sees it, and the member's tables agree.
  const std::string database = device.getTmpImageFolder() + "rdb/rdb.sqlite";
  EXPECT_EQ(sqliteOutput(dir_, database, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(sqliteOutput(dir_, database,
                         "SELECT DataBaseEntryId, LoggerModuleName, FilePath, FileName, DataFileSize, "
                         "DataStartTimeUTC, DataEndTimeUTC FROM TraceBlockTbl ORDER BY DataBaseEntryId;"),
            "2|CAN_1|n/a|b2.qdt|0|1000|1010\n3|CAN_1|can/|" + repairedName + "|" + std::to_string(uploaded.size()) +
                "|" + std::to_string(kFileTime) + "|" + std::to_string(kFileTime + 30) + "\n");
  EXPECT_EQ(sqliteOutput(dir_, database, "SELECT AllDataFileSize FROM TraceSummaryTbl;"),
            std::to_string(1000 + uploaded.size()) + "\n");
  EXPECT_EQ(blockIds(device), (std::vector<uint64_t>{2, 3}));
  const RdbTraceBlock loaded = device.getRdbWrapper()->getTraceBlockTbl().at(1);
  EXPECT_EQ(loaded.FileName, repairedName);
  EXPECT_EQ(loaded.LoggerModuleName.str(), "CAN_1");
  EXPECT_EQ(loaded.DataFileSize, uploaded.size());
  EXPECT_EQ(loaded.getDataRootPath(), "/var/opt/ostrelin/data/");
  device.disconnect();
}

// ---- offline ------------------------------------------------------------------------------------

const char* const kOfflineVersions =
    "Device SN=DSN-4711\nmb SN=3344\nSystem SW=2.1.1.52\nmb Description=qVLito Mainboard\n";

std::string splitInfo(const std::string& next, const std::string& origin) {
  std::string text;
  if (!next.empty()) text += "nextZip=" + next + "\n";
  return text + "originNameOfThisPart=" + origin + "\nsortedDownload=true\ncreatedWithClient=5.0.4.10\nzipCnt=3\n";
}

class DeviceEndToEndOffline : public ::testing::Test {
 protected:
  // The zip specs of one logger's data set: configuration, versions, abstract, database and a
  // trace file per block.
  std::vector<std::string> setSpecs(const std::string& rdb,
                                    const std::vector<std::pair<uint64_t, std::string>>& blocks) {
    std::vector<std::string> specs;
    for (const auto& [name, text] : configtest::wholeConfigurationFiles()) specs.push_back("etc/" + name + ":=" + text);
    specs.push_back(std::string("versions.txt:=") + kOfflineVersions);
    specs.push_back("abstract.txt:=abstract");
    specs.push_back("rdb/rdb.sqlite=" + rdb);
    for (const auto& block : blocks) specs.push_back("data/" + block.second + ":=trace " + block.second);
    return specs;
  }

  std::string makeFolderSet(const std::string& folder) {
    const std::string rdb = membertest::makeRdb(folder + "rdb/rdb.sqlite", 1, kBlocks, 4);
    for (const auto& [name, text] : configtest::wholeConfigurationFiles())
      testsupport::writeFile(folder + "etc/" + name, text);
    testsupport::writeFile(folder + "versions.txt", kOfflineVersions);
    testsupport::writeFile(folder + "abstract.txt", "abstract");
    for (const auto& block : kBlocks) testsupport::writeFile(folder + "data/" + block.second, "trace");
    return folder;
  }

  std::string makeZipSet(const std::string& zip) {
    const std::string rdb = membertest::makeRdb(dir_.file("rdb_single.sqlite"), 1, kBlocks, 4);
    return membertest::makeZip(dir_, zip, setSpecs(rdb, kBlocks));
  }

  // Three parts, each with its own database section; the set is opened by its first part.
  std::string makeSplitSet(const std::string& folder) {
    const struct {
      const char* name;
      uint64_t startId;
      std::vector<std::pair<uint64_t, std::string>> blocks;
      uint64_t endId;
      const char* next;
    } parts[] = {
        {"A_#1.zip", 1, kBlocks, 4, "A_#2.zip"},
        {"A_#2.zip", 10, {{11, "b11.qdt"}}, 12, "A_#3.zip"},
        {"A_#3.zip", 20, {{21, "b21.qdt"}, {22, "b22.qdt"}}, 23, ""},
    };
    for (const auto& p : parts) {
      const std::string rdb = membertest::makeRdb(dir_.file(std::string("rdb_") + p.name + ".sqlite"), p.startId,
                                                  p.blocks, p.endId);
      std::vector<std::string> specs = setSpecs(rdb, p.blocks);
      specs.push_back("splittedZip.txt:=" + splitInfo(p.next, p.name));
      membertest::makeZip(dir_, folder + p.name, specs);
    }
    return folder + "A_#1.zip";
  }

  const std::vector<std::pair<uint64_t, std::string>> kBlocks{{2, "b2.qdt"}, {3, "b3.qdt"}};
  TempDir dir_;
};

// The client's offline path: the set's path, initOffline, then the same queries as online;
// the placeholder member never reaches for a network.
TEST_F(DeviceEndToEndOffline, FolderZipAndSplitSetsAnswerTheSameQueries) {
  const struct {
    const char* label;
    std::string path;
    std::vector<uint64_t> blocks;
  } cases[] = {
      {"folder", makeFolderSet(dir_.file("sets/folder") + "/"), {2, 3}},
      {"zip", makeZipSet(dir_.file("sets/set.zip")), {2, 3}},
      {"split zip", makeSplitSet(dir_.file("sets/split") + "/"), {2, 3, 11, 21, 22}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string work = dir_.file(std::string("work ") + c.label) + "/";
    fs::create_directories(work);
    std::string imageFolder;
    {
      LoggerConnectionInfo placeholder;
      placeholder.ipAddress = "1.2.3.1";
      QLXMember member(&kClientLog, placeholder);
      RecordingMemberEvents events;
      events.temporary = work;
      member.setClientListener(&events);
      DefaultDeviceInterface device(&member);
      device.setClientListener(&events);
      device.setTempDirectory(work);
      device.setOfflineDataPath(c.path);
      ASSERT_TRUE(device.initOffline()) << lastErrorOf(device);

      imageFolder = device.getTmpImageFolder();
      ASSERT_FALSE(imageFolder.empty());
      EXPECT_TRUE(fs::is_directory(imageFolder));
      ASSERT_NE(device.getDeviceImage(), nullptr);
      EXPECT_EQ(imageFolder, device.getDeviceImage()->getTempDir());
      expectConfigurationOf(*device.getDeviceImage(), 3344);
      EXPECT_EQ(device.getDeviceImage()->getSystemSoftwareVersion(), "2.1.1.52");
      EXPECT_EQ(blockIds(device), c.blocks);
      EXPECT_EQ(firstLine(device.getAbstractHeader()), "#Offline data set of FERROWYN Lito-MB.Nr. 3344");
      EXPECT_NE(device.getAbstractContent().find("\nfw_version=2.1.1.52\n"), std::string::npos);
      EXPECT_EQ(device.getMember(3344), &member);

      // Everything that needs the logger fails at once with "not connected".
      EXPECT_FALSE(device.isConnected());
      EXPECT_FALSE(device.getConfig(work + "cfg.zip"));
      std::string text;
      EXPECT_EQ(device.getLastError(text), DefaultDeviceInterface::kErrorNotConnected);
      EXPECT_FALSE(fs::exists(work + "cfg.zip"));
      EXPECT_FALSE(device.deleteAllData());
      EXPECT_EQ(device.getLastError(text), DefaultDeviceInterface::kErrorNotConnected);
      EXPECT_FALSE(member.setTime(1700000000));
      EXPECT_EQ(member.takeLastError(text), QLXMember::kErrorNotConnected);
      EXPECT_EQ(member.getCurrentLoggerTime(), 0u);
      EXPECT_FALSE(member.setMarker());
      EXPECT_EQ(device.getLoggerStatus(), ~uint32_t{0});
      EXPECT_STREQ(device.readCurrentTimeZone(), "");
      EXPECT_FALSE(device.refreshRdb(true));
      // The set is still what was loaded.
      EXPECT_EQ(blockIds(device), c.blocks);
    }
    // The image's scratch folder goes with the member; the set itself stays.
    EXPECT_FALSE(fs::exists(imageFolder)) << imageFolder;
    EXPECT_TRUE(fs::exists(c.path));
  }
}

}  // namespace
}  // namespace DeviceEndToEndTest
