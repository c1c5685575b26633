// A cluster opened from its offline data sets (folders and zips made by the tests), the
// description texts of its data sets, the take-over by a second interface, and the members'
// time zones against simulated loggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/LibraryVersion.h"
#include "common/TimeStampTexts.h"
#include "config/ConfigTestSupport.h"
#include "device/ClusterTestSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/ClusterTextEvents.h"
#include "device/KRNXDeviceImage.h"
#include "device/MemberTestSupport.h"
#include "device/QLXDeviceInterface.h"
#include "device/OfflineSetSupport.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "messages/system/HostIdentity.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ClusterOfflineTest {
namespace {

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

const LogInstance kOfflineLog("client", "cluster-offline");
using Files = std::map<std::string, std::string>;

// A member configuration without channels: its logger name only.
Files plainConfig(const std::string& name) {
  return {{"DeviceConfiguration.xml",
           configtest::configDocument("qdng:Configuration",
                                      "<ConfigurationFile><instance>General.xml</instance></ConfigurationFile>")},
          {"General.xml",
           configtest::configDocument("qdng:GeneralConfiguration", "<General><name>" + name + "</name></General>")}};
}

// The whole configuration (CAN, serial and Ethernet channels) with the member's own CAN start
// and the target of its CAN mapping.
Files channelConfig(int canStart, int mapTarget = 4) {
  Files files = configtest::wholeConfigurationFiles();
  files["ChannelMapping.xml"] = configtest::configDocument(
      "qdng:ChannelMapping", "<Mapping><busID>CAN</busID><channelID>1</channelID><mapChannelID>" +
                                 std::to_string(mapTarget) + "</mapChannelID></Mapping>");
  files["QLX.xml"] = configtest::configDocument(
      "qdng:QLXConfiguration", "<QLXName>Cluster A</QLXName><CANChannelStart>" + std::to_string(canStart) +
                                   "</CANChannelStart>");
  return files;
}

std::string versionsOf(const std::string& mainboardNumber, const std::string& firmware) {
  return "mb SN=" + mainboardNumber + "\nSystem SW=" + firmware + "\nDevice SN=DS-" + mainboardNumber + "\n";
}

// One member image of a cluster set: the folder name below etc/ and what it holds.
struct Image {
  std::string folder;
  std::string mainboardNumber;
  std::string firmware = "4.2.0.1";
  Files config;
};

// A cluster folder set: the description file and one folder per member image below etc/, each
// with its configuration files and versions.txt side by side.
std::string makeFolderSet(const std::string& root, const std::vector<Image>& images) {
  writeFile(root + "abstract_QLX.txt", "#Offline data set of QV-QLX\n");
  for (const Image& image : images) {
    const std::string folder = root + "etc/" + image.folder + "/";
    for (const auto& [name, text] : image.config) writeFile(folder + name, text);
    writeFile(folder + "versions.txt", versionsOf(image.mainboardNumber, image.firmware));
  }
  return root;
}

// The same as a zip made by Python's zipfile, with extra entries (NAME:=TEXT specs).
std::string makeZipSet(const TempDir& dir, const std::string& zip, const std::vector<Image>& images,
                       std::vector<std::string> extra = {}) {
  std::vector<std::string> specs{"abstract_QLX.txt:=#Offline data set of QV-QLX\n"};
  for (const Image& image : images) {
    const std::string folder = "etc/" + image.folder + "/";
    for (const auto& [name, text] : image.config) specs.push_back(folder + name + ":=" + text);
    specs.push_back(folder + "versions.txt:=" + versionsOf(image.mainboardNumber, image.firmware));
  }
  specs.insert(specs.end(), extra.begin(), extra.end());
  return membertest::makeZip(dir, zip, specs);
}

// A cluster database holding only the cluster table, written by the library's writer; with
// fewer than 15 columns the newest ones are dropped again, as older clients wrote it.
void makeClusterRdb(const TempDir& dir, const std::string& path, const QLXTbl& table, int columns) {
  RdbEventTbl events(1);
  events[0].DataBaseEntryId = 1;
  events[0].Type = EVENT_STARTUP;
  events[0].EventTimeUTC = 900;
  QLXRdbWrapper writer(nullptr);
  writer.setTables(RdbTraceBlockTbl{}, events, RdbTraceSummaryTbl{}, table);
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(writer.writeRdbFile(path, "1.4.0"));
  std::string drop;
  if (columns < 15) drop += "c.execute(\"ALTER TABLE QLXTbl DROP COLUMN MIIOffset\");";
  if (columns < 14) drop += "c.execute(\"ALTER TABLE QLXTbl DROP COLUMN TTYOffset\");";
  if (drop.empty()) return;
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "-c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); " + drop +
                                            "c.commit()' '" + path + "'",
                                   &output),
            0)
      << output;
}

QLXTblEntry rowOf(int32_t mainboardNumber, int32_t offset) {
  QLXTblEntry row;
  row.Mainboardnumber = mainboardNumber;
  row.Name = "logger" + std::to_string(mainboardNumber);
  for (auto set : {&QLXTblEntry::setCANOffset, &QLXTblEntry::setLINOffset, &QLXTblEntry::setSerialOffset,
                   &QLXTblEntry::setEthernetOffset, &QLXTblEntry::setAnalogOffset, &QLXTblEntry::setGpioOffset,
                   &QLXTblEntry::setEthernetFPGAEOffset, &QLXTblEntry::setCameraOffset, &QLXTblEntry::setFlexRayOffset,
                   &QLXTblEntry::setCCPXCPOffset, &QLXTblEntry::setTTYOffset, &QLXTblEntry::setMIIOffset})
    (row.*set)(offset);
  return row;
}

// A client made for an offline cluster set: members that have never seen a logger, and the
// cluster interface over them.
class OfflineClient {
 public:
  explicit OfflineClient(size_t members) {
    membertest::registerFactories();
    temp_ = dir_.str() + "/temp/";
    fs::create_directories(temp_);
    list_ = std::make_unique<QLXMemberList>(&kOfflineLog);
    for (size_t i = 0; i < members; ++i) {
      LoggerConnectionInfo info;
      info.ipAddress = "127.0.0.9";
      auto* member = new QLXMember(&kOfflineLog, info);
      member->setClientListener(&events);
      member->setTempDirectory(temp_);
      list_->addMember(member);
    }
    device_ = std::make_unique<QLXDeviceInterface>(list_.get());
    device_->setClientListener(&events);
    device_->setTempDirectory(temp_);
  }
  ~OfflineClient() {
    device_.reset();
    list_.reset();
  }
  OfflineClient(const OfflineClient&) = delete;
  OfflineClient& operator=(const OfflineClient&) = delete;

  bool open(const std::string& path) {
    device_->setOfflineDataPath(path);
    return device_->initOffline();
  }
  QLXDeviceInterface& device() { return *device_; }
  QLXMember& member(size_t i) { return *std::next(list_->begin(), static_cast<std::ptrdiff_t>(i))->get(); }
  std::string lastError() {
    std::string text;
    const int32_t code = device_->getLastError(text);
    return std::to_string(code) + " " + text;
  }
  std::vector<std::string> addresses() {
    std::vector<std::string> result;
    for (const auto& m : *list_) result.push_back(m->getLoggerInfo().ipAddress);
    return result;
  }
  std::vector<uint32_t> mainboardNumbers() {
    std::vector<uint32_t> result;
    for (const auto& m : *list_) result.push_back(m->getDeviceInfos().mainboardNumber);
    return result;
  }
  const TempDir& dir() const { return dir_; }
  const std::string& temp() const { return temp_; }
  clustertest::TextEvents events;

 private:
  TempDir dir_;
  std::string temp_;
  std::unique_ptr<QLXMemberList> list_;
  std::unique_ptr<QLXDeviceInterface> device_;
};

// ---- folder and zip sets ---------------------------------------------------------------------

TEST(ClusterOffline, FolderSetGivesEachMemberItsImageInNameOrder) {
  OfflineClient client(3);
  // Written out of order: the members take the images in name order.
  const std::string set = makeFolderSet(client.dir().str() + "/set/", {{"DU2Zuz_MBNR_30", "30", "4.2.0.1", plainConfig("c")},
                                                                       {"DU2Zuz_MBNR_10", "10", "4.2.0.1", plainConfig("a")},
                                                                       {"DU2Zuz_MBNR_20", "20", "4.2.0.1", plainConfig("b")}});
  ASSERT_TRUE(client.open(set)) << client.lastError();
  EXPECT_EQ(client.addresses(), (std::vector<std::string>{"1.2.3.4", "1.2.3.5", "1.2.3.6"}));
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{10, 20, 30}));
  for (size_t i = 0; i < 3; ++i) {
    QLXMember& member = client.member(i);
    EXPECT_TRUE(member.isOfflineOnly());
    EXPECT_FALSE(member.ensureConnected());
    EXPECT_EQ(member.getInitState(), 2);
    // Prepared cluster parts are read in place.
    EXPECT_EQ(member.getDeviceImage()->getSourcePath(), set + "etc/DU2Zuz_MBNR_" + std::to_string(10 * (i + 1)) + "/");
  }
  EXPECT_EQ(client.device().getTmpImageFolder(), set);
  EXPECT_EQ(client.device().getClusterImage().getMainboardNumbers(), (std::vector<uint32_t>{10, 20, 30}));
}

TEST(ClusterOffline, SetThatDoesNotFitTheClientTouchesNoMember) {
  OfflineClient client(2);
  const std::string set = makeFolderSet(client.dir().str() + "/set/", {{"DU2Zuz_MBNR_10", "10", "1", plainConfig("a")},
                                                                       {"DU2Zuz_MBNR_20", "20", "1", plainConfig("b")},
                                                                       {"DU2Zuz_MBNR_30", "30", "1", plainConfig("c")}});
  LogCapture log;
  EXPECT_FALSE(client.open(set));
  EXPECT_EQ(client.lastError(), "29 Number of IPs mismatch");
  EXPECT_EQ(log.count("QLXClient was created for 2 members. This data set contains 3 members"), 1u);
  EXPECT_EQ(client.addresses(), (std::vector<std::string>{"127.0.0.9", "127.0.0.9"}));
  EXPECT_FALSE(client.member(0).isInitialised());

  const std::string missing = client.dir().str() + "/nothing";
  EXPECT_FALSE(client.open(missing));
  EXPECT_EQ(client.lastError(), "21 " + missing);
}

TEST(ClusterOffline, ZipConfigurationSetBecomesFreshMemberFolders) {
  OfflineClient client(2);
  // "..._1" is a prefix of "..._10": each member must get its own folder only.
  const std::string zip = makeZipSet(client.dir(), client.dir().file("set/config.zip"),
                                     {{"DU2Zuz_MBNR_1", "1", "4.2.0.1", plainConfig("one")},
                                      {"DU2Zuz_MBNR_10", "10", "4.2.0.1", plainConfig("ten")}});
  // What an earlier run could have left where the configuration folder goes.
  writeFile(client.temp() + "config/DU2Zuz_MBNR_1/etc/versions.txt", versionsOf("99", "1.0"));
  writeFile(client.temp() + "config/DU2Zuz_MBNR_1/versions.txt", versionsOf("99", "1.0"));

  client.device().setNextOfflineInitializationForConfig();
  ASSERT_TRUE(client.open(zip)) << client.lastError();
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{1, 10}));
  for (size_t i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "DU2Zuz_MBNR_1" : "DU2Zuz_MBNR_10";
    const KRNXDeviceImage& image = *client.member(i).getDeviceImage();
    const std::string folder = image.getSourcePath();
    SCOPED_TRACE(folder);
    EXPECT_EQ(folder.rfind(client.temp() + "config/", 0), 0u);
    EXPECT_EQ(fs::path(folder).parent_path().filename(), name);
    EXPECT_EQ(readFile(folder + "versions.txt"), readFile(folder + "etc/versions.txt"));
    EXPECT_TRUE(fs::exists(folder + "etc/General.xml"));
    // Nothing of the other member's folder came along.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder + "etc"), fs::directory_iterator()), 3);
  }
  EXPECT_EQ(client.member(1).getDeviceImage()->getLoggerName(), "ten");
}

TEST(ClusterOffline, HostileImageNamesStopBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> zipSpecs;  // empty: a folder set with the folder names below
    std::vector<std::string> folders;
    int32_t code;
  };
  const std::string versions = ":=" + versionsOf("10", "1");
  const Case cases[] = {
      {"zip image climbing out", {"etc/DU2Zuz_../../escaped.txt" + versions}, {}, 46},
      {"zip image of another name", {"etc/DU2Zuz_x/versions.txt" + versions}, {}, 46},
      // The name is good, the entry below it is not: the extraction refuses it.
      {"zip entry climbing out of a good image", {"etc/DU2Zuz_10/../../../../escaped.txt" + versions}, {}, 22},
      {"folder image of another name", {}, {"DU2Zuz_MBNR_1x"}, 46},
      {"connected member's name climbing out", {}, {"DU2Zuz_.._1_2_PID3"}, 46},
      {"connected member's name with a part missing", {"etc/DU2Zuz_127.0.0.2_1_PID3/versions.txt" + versions}, {}, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineClient client(1);
    std::string set;
    if (!c.zipSpecs.empty()) {
      set = membertest::makeZip(client.dir(), client.dir().file("deep/set/hostile.zip"), c.zipSpecs);
    } else {
      set = makeFolderSet(client.dir().str() + "/deep/set/", {{c.folders[0], "10", "1", plainConfig("a")}});
    }
    EXPECT_FALSE(client.open(set));
    std::string text;
    EXPECT_EQ(client.device().getLastError(text), c.code);
    EXPECT_FALSE(client.member(0).isInitialised());
    for (const char* place : {"escaped.txt", "deep/escaped.txt", "temp/escaped.txt", "deep/set/escaped.txt"})
      EXPECT_FALSE(fs::exists(client.dir().file(place))) << place;
  }
}

TEST(ClusterOffline, ClusterTableOfEveryWidthGivesTheOffsets) {
  for (const int columns : {13, 14, 15}) {
    SCOPED_TRACE(columns);
    OfflineClient client(2);
    const std::string set = makeFolderSet(client.dir().str() + "/set/", {{"DU2Zuz_MBNR_10", "10", "1", plainConfig("a")},
                                                                         {"DU2Zuz_MBNR_20", "20", "1", plainConfig("b")}});
    makeClusterRdb(client.dir(), set + "rdb/rdb.sqlite", {rowOf(10, 1), rowOf(20, 11)}, columns);
    ASSERT_TRUE(client.open(set)) << client.lastError();
    const QLXTbl table = client.device().getClusterRdb().copyQLXTbl();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].Mainboardnumber, 20);
    EXPECT_EQ(table[1].CANOffset, 11);
    EXPECT_EQ(table[1].CameraOffset, 11);
    EXPECT_EQ(table[1].TTYOffset, columns >= 14 ? 11 : 1);
    EXPECT_EQ(table[1].MIIOffset, columns >= 15 ? 11 : 1);
  }
}

TEST(ClusterOffline, CollidingChannelsFailWhateverTheHiddenSwitchSays) {
  OfflineClient client(2);
  const membertest::HiddenSettingsFile hidden(client.dir(), "checkForEqualFWVersionForQLX=false\n");
  const std::string distinct = makeFolderSet(client.dir().str() + "/distinct/",
                                             {{"DU2Zuz_MBNR_10", "10", "1", channelConfig(1)},
                                              {"DU2Zuz_MBNR_20", "20", "1", channelConfig(101, 14)}});
  makeClusterRdb(client.dir(), distinct + "rdb/rdb.sqlite", {rowOf(10, 1), rowOf(20, 101)}, 15);
  EXPECT_TRUE(client.open(distinct)) << client.lastError();

  // Both members keep the offsets of the first: every bus collides.
  const std::string same = makeFolderSet(client.dir().str() + "/same/", {{"DU2Zuz_MBNR_10", "10", "1", channelConfig(1)},
                                                                         {"DU2Zuz_MBNR_20", "20", "1", channelConfig(1)}});
  makeClusterRdb(client.dir(), same + "rdb/rdb.sqlite", {rowOf(10, 1), rowOf(20, 1)}, 15);
  LogCapture log;
  EXPECT_FALSE(client.open(same));
  std::string text;
  EXPECT_EQ(client.device().getLastError(text), 62);
  EXPECT_EQ(text.rfind("<br><ul><li>CAN</li>", 0), 0u) << text;
  EXPECT_TRUE(log.contains("Invalid QLX casdading on <br><ul><li>CAN</li>"));
}

TEST(ClusterOffline, BugReportFolderOpensMemberArchivesAndMergesTheirDatabases) {
  OfflineClient client(2);
  const std::string set = client.dir().str() + "/report/";
  fs::create_directories(set + "bugReportQLX");
  auto memberReport = [&](const std::string& file, const std::string& mainboardNumber, uint64_t firstId) {
    const std::string rdb = membertest::makeRdb(client.dir().file("rdb" + mainboardNumber + ".sqlite"), firstId,
                                                {{firstId + 1, "t" + mainboardNumber + ".qdt"}}, firstId + 2);
    std::vector<std::string> specs{"sysinfo.txt:=" + versionsOf(mainboardNumber, "4.2.0.1"),
                                   "log_system/messages:=log", "rdb/rdb.sqlite=" + rdb};
    // The same channels on both: a bug report is opened without the channel check.
    for (const auto& [name, text] : channelConfig(1)) specs.push_back("etc/" + name + ":=" + text);
    membertest::makeZip(client.dir(), set + file, specs);
  };
  memberReport("bugreport_MB10.zip", "10", 1);
  // A split member report: its first part stands for the member.
  memberReport("bugreport_MB20_#1.zip", "20", 100);
  membertest::makeZip(client.dir(), set + "bugreport_MB20_#2.zip", {"data/t.qdt:=trace"});

  ASSERT_TRUE(client.open(set)) << client.lastError();
  EXPECT_EQ(client.addresses(), (std::vector<std::string>{"1.2.3.4", "1.2.3.5"}));
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(client.member(1).getDeviceImage()->getSourcePath(), set + "bugreport_MB20_#1.zip");
  const std::string merged = client.device().getClusterImage().getRdbFile();
  ASSERT_FALSE(merged.empty());
  EXPECT_TRUE(fs::exists(merged));
}

TEST(ClusterOffline, ZipBugReportExtractsEachMemberArchive) {
  OfflineClient client(2);
  std::vector<std::string> specs{"bugReportQLX/info.txt:=cluster report"};
  for (const std::string& mainboardNumber : std::vector<std::string>{"10", "20"}) {
    std::vector<std::string> member{"sysinfo.txt:=" + versionsOf(mainboardNumber, "4.2.0.1"), "log_system/messages:=log"};
    for (const auto& [name, text] : plainConfig("m" + mainboardNumber)) member.push_back("etc/" + name + ":=" + text);
    const std::string zip =
        membertest::makeZip(client.dir(), client.dir().file("parts/bugreport_MB" + mainboardNumber + ".zip"), member);
    specs.push_back("bugreport_MB" + mainboardNumber + ".zip=" + zip);
  }
  const std::string set = membertest::makeZip(client.dir(), client.dir().file("report.zip"), specs);
  ASSERT_TRUE(client.open(set)) << client.lastError();
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{10, 20}));
  const std::string first = client.member(0).getDeviceImage()->getSourcePath();
  EXPECT_EQ(first.rfind(client.temp(), 0), 0u) << first;
  EXPECT_NE(first.find("1.2.3.4"), std::string::npos) << first;
}

// ---- split cluster sets ------------------------------------------------------------------------

// A block or event of a split part's cluster database, its member given by mainboard number.
using PartBlock = offlineset::ClusterBlock;
using PartEvent = offlineset::ClusterEvent;

// A part's cluster database, written by the library's own writer: the blocks of this part, the
// event table so far and the whole cluster table (every part carries both in full).
std::string makePartRdb(const std::string& path, const std::vector<PartBlock>& blockSpecs,
                        const std::vector<PartEvent>& eventSpecs, const QLXTbl& table) {
  const RdbTraceBlockTbl blocks = offlineset::clusterBlocks(blockSpecs);
  const RdbEventTbl events = offlineset::clusterEvents(eventSpecs);
  QLXRdbWrapper writer(nullptr);
  writer.setTables(blocks, events, RdbTraceSummaryTbl{}, table);
  fs::create_directories(fs::path(path).parent_path());
  EXPECT_TRUE(writer.writeRdbFile(path, "1.4.0"));
  return path;
}

// The split information of a part ("" next: the last part).
std::string splitInfo(const std::string& next, const std::string& origin) {
  std::string text;
  if (!next.empty()) text += "nextZip=" + next + "\n";
  return text + "originNameOfThisPart=" + origin + "\ncreatedWithClient=5.0.4.10\nzipCnt=3\n";
}

// A cluster set of members 12, 13, 14 split into C_#1.zip .. C_#3.zip below `folder`. The first
// part carries the description and the three member images (CAN from 1, 101, 201); every part
// its blocks, the events so far, the cluster table with those offsets and its split information.
// Each member's ids form its own section, as the merged database numbers them: start-up, blocks
// (spread over the parts), a marker inside a block, shut-down. `dropRdbOf` names a part written
// without its database.
void makeSplitClusterSet(const TempDir& dir, const std::string& folder, const std::string& dropRdbOf = "") {
  const QLXTbl table{rowOf(12, 1), rowOf(13, 101), rowOf(14, 201)};
  const std::vector<PartEvent> started{
      {100, EVENT_STARTUP, "|12"}, {200, EVENT_STARTUP, "|13"}, {300, EVENT_STARTUP, "|14"}};
  std::vector<PartEvent> marked = started;
  marked.push_back({103, EVENT_MARKER, "|12", "", 102 * 100 + 10});
  marked.push_back({104, EVENT_SHUTDOWN, "|12"});
  std::vector<PartEvent> ended = marked;
  ended.push_back({203, EVENT_SHUTDOWN, "|13"});
  ended.push_back({303, EVENT_SHUTDOWN, "|14"});
  struct Part {
    std::string name;
    std::string next;
    std::vector<PartBlock> blocks;
    std::vector<PartEvent> events;
  } const parts[] = {
      {"C_#1.zip", "C_#2.zip", {{101, "b101.qdt", 12}, {201, "b201.qdt", 13}}, started},
      {"C_#2.zip", "C_#3.zip", {{102, "b102.qdt", 12}, {301, "b301.qdt", 14}}, marked},
      {"C_#3.zip", "", {{202, "b202.qdt", 13}, {302, "b302.qdt", 14}}, ended},
  };
  for (const Part& part : parts) {
    std::vector<std::string> specs;
    if (&part == &parts[0]) {
      specs.push_back("abstract_QLX.txt:=#Offline data set of QV-QLX\n");
      for (int i = 0; i < 3; ++i) {
        const std::string mainboardNumber = std::to_string(12 + i);
        const std::string image = "etc/DU2Zuz_MBNR_" + mainboardNumber + "/";
        for (const auto& [name, text] : channelConfig(1 + 100 * i, 4 + 100 * i)) specs.push_back(image + name + ":=" + text);
        specs.push_back(image + "versions.txt:=" + versionsOf(mainboardNumber, "4.2.0.1"));
      }
    }
    if (part.name != dropRdbOf)
      specs.push_back("rdb/rdb.sqlite=" + makePartRdb(dir.file("rdb_" + part.name + ".sqlite"), part.blocks, part.events, table));
    for (const PartBlock& b : part.blocks) specs.push_back("data/" + b.file + ":=trace " + b.file);
    // The writer of split sets puts the split information last.
    specs.push_back("splittedZip.txt:=" + splitInfo(part.next, part.name));
    membertest::makeZip(dir, folder + part.name, specs);
  }
}

TEST(ClusterOffline, SplitSetOpensWithEveryPartInOneDatabase) {
  OfflineClient client(3);
  const std::string folder = client.dir().file("split") + "/";
  makeSplitClusterSet(client.dir(), folder);
  ASSERT_TRUE(client.open(folder + "C_#1.zip")) << client.lastError();

  EXPECT_EQ(client.addresses(), (std::vector<std::string>{"1.2.3.4", "1.2.3.5", "1.2.3.6"}));
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{12, 13, 14}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(client.member(i).isOfflineOnly()) << i;
    EXPECT_FALSE(client.member(i).ensureConnected()) << i;
  }

  const QLXImage& image = client.device().getClusterImage();
  EXPECT_TRUE(image.isSplitZip());
  EXPECT_EQ(image.getConsideredZipPaths(),
            (std::vector<std::string>{folder + "C_#1.zip", folder + "C_#2.zip", folder + "C_#3.zip"}));
  EXPECT_EQ(image.getMainboardNumbers(), (std::vector<uint32_t>{12, 13, 14}));

  // One cluster database: the blocks of all parts, each read from the part that holds its file;
  // the events every part repeats only once.
  QLXRdbWrapper& rdb = client.device().getClusterRdb();
  std::map<uint64_t, std::string> blocks;
  for (const RdbTraceBlock& b : rdb.getTraceBlockTbl()) blocks[b.DataBaseEntryId] = b.getDataRootPath();
  EXPECT_EQ(blocks, (std::map<uint64_t, std::string>{{101, folder + "C_#1.zip/data/"},
                                                      {102, folder + "C_#2.zip/data/"},
                                                      {201, folder + "C_#1.zip/data/"},
                                                      {202, folder + "C_#3.zip/data/"},
                                                      {301, folder + "C_#2.zip/data/"},
                                                      {302, folder + "C_#3.zip/data/"}}));
  std::vector<uint64_t> events;
  for (const RdbEvent& e : rdb.getEventTbl()) events.push_back(e.DataBaseEntryId);
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<uint64_t>{100, 103, 104, 200, 203, 300, 303}));
  const QLXTbl table = rdb.copyQLXTbl();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].Mainboardnumber, 14);

  // The numbering comes from the cluster table: each member's CAN channels at its offset.
  for (const auto& [mainboardNumber, offset] : std::vector<std::pair<uint32_t, int32_t>>{{12, 1}, {13, 101}, {14, 201}}) {
    const Channel* can = image.findChannel(CH_CAN, 0, mainboardNumber);
    ASSERT_NE(can, nullptr) << mainboardNumber;
    EXPECT_EQ(can->getOffset(), offset) << mainboardNumber;
  }
}

TEST(ClusterOffline, SplitSetWithAPartMissingIsNotOpened) {
  struct Case {
    const char* label;
    std::string dropRdbOf;    // a part written without its database
    std::string removed;      // a part deleted after writing
    std::string errorPart;    // the error text names this part
    int32_t code;
    bool membersTouched;      // the error comes from the image, after the members took theirs
  } const cases[] = {
      {"first part missing", "", "C_#1.zip", "C_#1.zip", 21, false},
      {"second part without its database", "C_#2.zip", "", "C_#2.zip", 22, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OfflineClient client(3);
    const std::string folder = client.dir().file("split") + "/";
    makeSplitClusterSet(client.dir(), folder, c.dropRdbOf);
    if (!c.removed.empty()) fs::remove(folder + c.removed);
    EXPECT_FALSE(client.open(folder + "C_#1.zip"));
    EXPECT_EQ(client.lastError(), std::to_string(c.code) + " " + folder + c.errorPart);
    EXPECT_EQ(client.addresses()[0], c.membersTouched ? "1.2.3.4" : "127.0.0.9");
    // Nothing of the parts that could be read is offered as the cluster's data.
    const QLXImage& image = client.device().getClusterImage();
    EXPECT_TRUE(image.getRdbFile().empty());
    EXPECT_TRUE(image.getMainboardNumbers().empty());
    EXPECT_TRUE(image.getChannelList().empty());
    EXPECT_TRUE(client.device().getClusterRdb().getTraceBlockTbl().empty());
    EXPECT_TRUE(client.device().getClusterRdb().copyQLXTbl().empty());
  }
}

// A later part that is not there ends the chain, as for one logger's split set (the parts of an
// aborted download): the set opens with the parts before the gap and says which those were.
TEST(ClusterOffline, SplitSetEndsItsChainAtAMissingLaterPart) {
  OfflineClient client(3);
  const std::string folder = client.dir().file("split") + "/";
  makeSplitClusterSet(client.dir(), folder);
  fs::remove(folder + "C_#2.zip");
  ASSERT_TRUE(client.open(folder + "C_#1.zip")) << client.lastError();
  const QLXImage& image = client.device().getClusterImage();
  EXPECT_EQ(image.getConsideredZipPaths(), std::vector<std::string>{folder + "C_#1.zip"});
  EXPECT_FALSE(image.isSplitZip());
  std::vector<uint64_t> blocks;
  for (const RdbTraceBlock& b : client.device().getClusterRdb().getTraceBlockTbl()) blocks.push_back(b.DataBaseEntryId);
  EXPECT_EQ(blocks, (std::vector<uint64_t>{101, 201}));
  EXPECT_EQ(client.device().getClusterRdb().copyQLXTbl().size(), 3u);
}

// A set a connected cluster downloaded names its members' images as the members named their
// image folders (address, port, member number, process id, a retry count): the set opens, each
// member from its own image.
TEST(ClusterOffline, ImagesNamedAsAConnectedClusterNamesThemAreTaken) {
  OfflineClient client(2);
  const std::string set = makeFolderSet(client.dir().str() + "/set/",
                                        {{"DU2Zuz_127.0.0.2_3000_1_PID42", "10", "4.2.0.1", plainConfig("ten")},
                                         {"DU2Zuz_logger-b.local_3001_2_PID42try2", "20", "4.2.0.1", plainConfig("twenty")}});
  ASSERT_TRUE(client.open(set)) << client.lastError();
  EXPECT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(client.member(0).getDeviceImage()->getLoggerName(), "ten");
  EXPECT_EQ(client.member(1).getDeviceImage()->getLoggerName(), "twenty");
}

// ---- description texts -----------------------------------------------------------------------

TEST(ClusterOffline, DescriptionTextsListMembersByMainboardNumber) {
  OfflineClient client(2);
  // "DU2Zuz_20" sorts before "DU2Zuz_MBNR_10": the first member is number 20.
  const std::string set = makeFolderSet(client.dir().str() + "/set/", {{"DU2Zuz_MBNR_10", "10", "4.1.0.1", plainConfig("ten")},
                                                                       {"DU2Zuz_20", "20", "4.2.0.2", plainConfig("twenty")}});
  ASSERT_TRUE(client.open(set)) << client.lastError();
  ASSERT_EQ(client.mainboardNumbers(), (std::vector<uint32_t>{20, 10}));

  const std::string members = "device_ips=1.2.3.5;1.2.3.4;\ndevice_names=ten;twenty;\ndevice_mbnrs=10;20;\n"
                              "device_snrs=DS-10;DS-20;\n";
  const std::string full = client.device().getAbstractContent();
  const std::string fullHead = "#Offline data set of QV-QLX\n#Downloaded at ";
  ASSERT_EQ(full.rfind(fullHead, 0), 0u) << full;
  // The time text has the C library's fixed 24 characters, then its own line break.
  const std::string rest = full.substr(fullHead.size() + 24);
  EXPECT_EQ(rest, "\n\n#Created with Client " + std::string(libraryVersion()) + " by " + getUserName() + "@" + getComputerName() +
                      "\ntype=data\n" + members + "\nfw_version=4.2.0.2\n");

  const std::string shortText = client.device().getAbstractHeader();
  const std::string shortHead = "#Offline data set of QV - QLX\n#Downloaded at ";
  ASSERT_EQ(shortText.rfind(shortHead, 0), 0u) << shortText;
  EXPECT_EQ(shortText.substr(shortHead.size() + 24), "\n\nCreated with Client " + std::string(libraryVersion()) + "\n" + members);
  EXPECT_EQ(client.device().getAbstractFileName(), "abstract_QLX.txt");
}

TEST(ClusterOffline, DescriptionOfAClusterWithoutMembers) {
  QLXMemberList none(&kOfflineLog);
  QLXDeviceInterface device(&none);
  const std::string text = device.getAbstractContent();
  EXPECT_NE(text.find("\ntype=data\ndevice_ips=\ndevice_names=\ndevice_mbnrs=\ndevice_snrs=\n\nfw_version=\n"),
            std::string::npos)
      << text;
}

TEST(ClusterOffline, EntriesThatMarkTheConfigurationOrABugReport) {
  struct Case {
    const char* entry;
    bool result;
    bool bugReport;
    bool listKept;
  };
  const Case cases[] = {
      {"data", false, false, true},
      {"etc_backup", false, false, true},
      {"etc_backup/bugReportQLX", true, true, true},
      {"bugReportQLX", true, true, true},
      {"etc", true, false, false},
  };
  TempDir dir;
  writeFile(dir.file("set/etc/DU2Zuz_1/versions.txt"), "mb SN=1\n");
  writeFile(dir.file("set/etc/DU2Zuz_2/versions.txt"), "mb SN=2\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    QLXDeviceInterface device(nullptr);
    device.setOfflineDataPath(dir.file("set"));
    std::vector<std::string> entries{"before"};
    bool bugReport = false;
    EXPECT_EQ(device.checkOfflineEntry(c.entry, false, entries, bugReport), c.result);
    EXPECT_EQ(bugReport, c.bugReport);
    if (c.listKept) {
      EXPECT_EQ(entries, std::vector<std::string>{"before"});
    } else {
      EXPECT_EQ(entries, (std::vector<std::string>{dir.file("set") + "/etc/DU2Zuz_1", dir.file("set") + "/etc/DU2Zuz_2"}));
    }
  }
}

// ---- a second interface on the same data -----------------------------------------------------

TEST(ClusterOffline, SecondInterfaceSharesTheImageAndCopiesTheTables) {
  OfflineClient client(2);
  const std::string set = makeFolderSet(client.dir().str() + "/set/", {{"DU2Zuz_MBNR_10", "10", "1", plainConfig("a")},
                                                                       {"DU2Zuz_MBNR_20", "20", "1", plainConfig("b")}});
  makeClusterRdb(client.dir(), set + "rdb/rdb.sqlite", {rowOf(10, 1), rowOf(20, 11)}, 15);
  ASSERT_TRUE(client.open(set)) << client.lastError();

  QLXDeviceInterface copy(nullptr);
  copy.initFromInstance(client.device());
  EXPECT_EQ(copy.getDeviceImage(), client.device().getDeviceImage());
  EXPECT_EQ(copy.getTmpImageFolder(), set);
  EXPECT_NE(copy.getRdbWrapper(), client.device().getRdbWrapper());
  EXPECT_EQ(copy.getClusterRdb().copyQLXTbl().size(), 2u);
  EXPECT_EQ(copy.getClusterRdb().getEventTbl().size(), client.device().getClusterRdb().getEventTbl().size());

  // The first interface opens again: the copy keeps the image it had.
  const IImage* shared = copy.getDeviceImage();
  ASSERT_TRUE(client.open(set)) << client.lastError();
  EXPECT_EQ(copy.getDeviceImage(), shared);
  EXPECT_NE(client.device().getDeviceImage(), shared);
  EXPECT_EQ(copy.getClusterImage().getMainboardNumbers(), (std::vector<uint32_t>{10, 20}));
}

// ---- time zones --------------------------------------------------------------------------------

std::string zoneRule(const std::string& zone) { return "request 0x35 ok " + membertest::text8(zone) + "\n"; }

TEST(ClusterTimeZone, DifferingZonesWarnOnceAndSilentMembersAreLeftOut) {
  using clustertest::LoggerSpec;
  {
    clustertest::SimCluster cluster({{"12", zoneRule("A")}, {"13", zoneRule("B")}, {"14", zoneRule("A")}});
    EXPECT_STREQ(cluster.device().readCurrentTimeZone(), "A;B;A");
    EXPECT_STREQ(cluster.device().getCurrentTimeZone(), "A;B;A");
    size_t warnings = 0;
    for (const std::string& e : cluster.events().events()) warnings += e == "userMessage 4 text 82";
    EXPECT_EQ(warnings, 1u);
  }
  {
    clustertest::SimCluster cluster({{"12", zoneRule("A")}, {"13", ""}, {"14", zoneRule("C")}});
    EXPECT_STREQ(cluster.device().readCurrentTimeZone(), "A;C");
  }
}

}  // namespace
}  // namespace ClusterOfflineTest
