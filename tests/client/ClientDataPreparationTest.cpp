// What the client prepares for its conversions and downloads: the bus database files of its
// channels, the trace blocks and markers a conversion set selects from the reference database,
// the local-time names of fetched blocks, the loggers' external storage, and the check of a
// list of logger addresses against discovery on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "ClientTestSupport.h"
#include "client/ConnectionStringCheck.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/DiscoveryTestSupport.h"
#include "device/base/LoggerDetector.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"
#include "support/LogCapture.h"

namespace ClientDataPreparationTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;

constexpr const char* kMultipleFilesWarning = "don't support multiple DBC files for one CAN channel";

// ---- database files -------------------------------------------------------------------------

std::vector<std::string> assigned(KRNXClient& client) {
  std::vector<std::string> entries;
  for (const DatabaseAssignment& a : client.databaseAssignmentList())
    entries.push_back(a.channel.getDisplayName() + "=" + a.path);
  return entries;
}

class ClientDatabaseFiles : public clienttest::ClientTest {
 protected:
  ClientHandle client;
  testsupport::LogCapture log;
};

// One file per channel, ordered by the channels' names; CAN, FlexRay and MII take one, and the
// two-argument form is CAN. A channel type without databases sets error 81 and changes nothing.
TEST_F(ClientDatabaseFiles, EachChannelKeepsItsLastFile) {
  client->assignDatabaseFile(CH_FLEXRAY, 0, "/db/flexray.dbc");
  client->assignDatabaseFile(3, "/db/can4.dbc");
  client->assignDatabaseFile(CH_MII, 1, "/db/mii.dbc");
  client->assignDatabaseFile(CH_CAN, 0, "/db/can1.dbc");
  EXPECT_EQ(client.client().getLastError().code, 0);
  EXPECT_EQ(assigned(*client), (std::vector<std::string>{"CAN #1=/db/can1.dbc", "CAN #4=/db/can4.dbc",
                                                        "FlexRay #1A=/db/flexray.dbc", "MII #2=/db/mii.dbc"}));
  // The assigned channel is the channel a set names: a signal writer's channel matches it.
  const DatabaseAssignment can4 = client->databaseAssignmentList()[1];
  EXPECT_EQ(can4.channel.getChType(), CH_CAN);
  EXPECT_EQ(can4.channel.getIndex(), 3);

  client->assignDatabaseFile(CH_ETHERNET, 1, "/db/eth.dbc");
  const ErrorInfo error = client.client().getLastError();
  EXPECT_EQ(error.code, 81);
  EXPECT_NE(std::string(error.text).find("channeltype is not supported"), std::string::npos) << error.text;
  // An index no channel has is refused rather than cut to another channel's.
  for (const int32_t index : {-1, 256}) {
    client->assignDatabaseFile(CH_CAN, index, "/db/wrapped.dbc");
    EXPECT_EQ(client.client().getLastError().code, 81) << index;
  }
  EXPECT_EQ(assigned(*client).size(), 4u);

  client->clearDatabaseFileAssignments();
  EXPECT_TRUE(assigned(*client).empty());
  client->assignDatabaseFile(0, "/db/a.dbc");
  client->clearDatabaseAssignments();
  EXPECT_TRUE(assigned(*client).empty());
}

// A second file for a channel replaces the first with a warning; the same file again replaces
// it silently.
TEST_F(ClientDatabaseFiles, AnotherFileForAChannelIsWarnedAbout) {
  client->assignDatabaseFile(CH_CAN, 1, "/db/first.dbc");
  client->assignDatabaseFile(CH_CAN, 1, "/db/first.dbc");
  EXPECT_EQ(log.count(kMultipleFilesWarning), 0u);
  client->assignDatabaseFile(CH_CAN, 1, "/db/second.dbc");
  EXPECT_EQ(log.count(kMultipleFilesWarning), 1u);
  EXPECT_EQ(log.count("[WARNING]"), 1u);
  EXPECT_EQ(assigned(*client), (std::vector<std::string>{"CAN #2=/db/second.dbc"}));
}

// ---- the blocks a conversion set selects -----------------------------------------------------

constexpr uint64_t kSecond = 1000000;
constexpr uint64_t T = 1700000000ULL * kSecond;

RdbTraceBlock row(uint64_t id, const std::string& module, uint64_t start, uint64_t end) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = module;
  b.FilePath = module + "/";
  b.FileName = module + "_Block" + std::to_string(id) + ".qdt";
  b.DataStartTimeUTC = start;
  b.DataEndTimeUTC = end;
  b.DataSize = 1000 + id;
  b.DataFileSize = 2000 + id;
  b.TimeZone = "UTC0";
  b.CAN_CANextData = "0";
  return b;
}

RdbEvent event(uint64_t id, eventid_t type, uint64_t time) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  e.EventTimeUTC = time;
  e.EventTimeZone = "UTC0";
  return e;
}

std::vector<uint64_t> ids(const RdbTraceBlockTbl& blocks) {
  std::vector<uint64_t> out;
  for (const RdbTraceBlock& b : blocks) out.push_back(b.DataBaseEntryId);
  return out;
}

// A client initialised from an offline data set whose reference database holds the rows given.
class ClientBlockSelection : public clienttest::ClientTest {
 protected:
  void SetUp() override {
    const std::string folder = clustertest::makeMemberFolderSet(dir.str() + "/member/", "77", "4.2.0.901", 1, {}, 2);
    ASSERT_EQ(client.client().setOfflineData(folder.c_str()), 1);
    ASSERT_EQ(client.client().initialize(), 1) << clienttest::lastError(client.client());
    set = ConversionSetRegistry::create();
  }
  void TearDown() override { ConversionSetRegistry::free(set); }
  void offer(const RdbTraceBlockTbl& rows, const RdbEventTbl& events = {}) {
    client->session().deviceInterface()->getRdbWrapper()->setTables(rows, events);
  }
  // The main lists as "module: ids".
  static std::vector<std::string> mainLists(const TraceFileSelection& s) {
    std::vector<std::string> lists;
    for (const RdbTraceBlockTbl& t : s.blockTables) {
      std::string line = t.empty() ? "?" : t.front().LoggerModuleName.str();
      line += ":";
      for (const uint64_t id : ids(t)) line += " " + std::to_string(id);
      lists.push_back(line);
    }
    return lists;
  }

  ClientHandle client;
  ConversionSet* set = nullptr;
};

// Bus-data blocks go into one list per module, ascending by module name and each block once
// although two spans hold it; camera and audio blocks go per span; blocks of other channels,
// corrupt modules and NML backups stay out. Each span gets the zone of its first block that
// names one.
TEST_F(ClientBlockSelection, BlocksAreSortedByKindSpanAndModule) {
  RdbTraceBlockTbl rows;
  rows.push_back(row(1, "can1Logger0", T, T + 10 * kSecond));
  rows.back().TimeZone = "n/a";
  rows.push_back(row(2, "can0Logger0", T, T + 10 * kSecond));
  rows.back().TimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  rows.push_back(row(3, "can0Logger0_corrupt", T, T + 10 * kSecond));
  rows.push_back(row(4, "can0Logger0", T, T + 10 * kSecond));
  rows.back().FilePath = "fpgamnml_backup/";
  rows.push_back(row(5, "LOG1", T, T + 10 * kSecond));
  rows.back().CAN_CANextData = "n/a";
  rows.back().CameraData = "0";
  rows.back().FileName = "Cam1_0001.zip";
  rows.push_back(row(6, "LOG1", T, T + 10 * kSecond));
  rows.back().CAN_CANextData = "n/a";
  rows.back().AudioData = "00";
  rows.push_back(row(7, "can0Logger0", T, T + 10 * kSecond));
  rows.back().CAN_CANextData = "1";
  rows.push_back(row(8, "can0Logger0", T + 100 * kSecond, T + 110 * kSecond));
  offer(rows);
  set->addChannel(CH_CAN, 0, "BLF", 1, 1, 0, false, 0);
  set->addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 1, 1, 0, false, 0);
  set->addTimeSpan(T, T + 5 * kSecond, 0);
  set->addTimeSpan(T + 2 * kSecond, T + 105 * kSecond, 0);

  const TraceFileSelection s = client->selectTraceFiles(*set);
  EXPECT_EQ(mainLists(s), (std::vector<std::string>{"can0Logger0: 2 8", "can1Logger0: 1"}));
  ASSERT_EQ(s.cameraBlockTables.size(), 2u);
  EXPECT_EQ(ids(s.cameraBlockTables[0]), (std::vector<uint64_t>{5}));
  EXPECT_EQ(ids(s.cameraBlockTables[1]), (std::vector<uint64_t>{5}));
  EXPECT_TRUE(s.fromZip);
  ASSERT_EQ(s.audioAndFilterBlockTables.size(), 2u);
  EXPECT_EQ(ids(s.audioAndFilterBlockTables[1]), (std::vector<uint64_t>{6}));
  EXPECT_TRUE(s.events.empty());
  EXPECT_EQ(s.selectedSize, 1002u + 1008u + 1001u);
  EXPECT_EQ(s.totalSize, s.selectedSize + 2 * 2005u + 2 * 2006u);
  EXPECT_EQ(set->getSpanTimeZones(), (std::vector<std::string>{"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"}));

  // A resumed run leaves out the bus-data blocks that end before its resume point.
  const TraceFileSelection resumed = client->selectTraceFiles(*set, T + 50 * kSecond);
  EXPECT_EQ(mainLists(resumed), (std::vector<std::string>{"can0Logger0: 8"}));
}

// An id range becomes the time its blocks cover; a last block still open ends it at the latest
// end time the database knows.
TEST_F(ClientBlockSelection, IdRangesBecomeTimeSpans) {
  offer({row(1, "can0Logger0", T + kSecond, T + 2 * kSecond), row(2, "can1Logger0", T + 3 * kSecond, T + 9 * kSecond),
         row(3, "can0Logger0", T + 4 * kSecond, 0)});
  set->addChannel(CH_CAN, 0, "BLF", 1, 1, 0, false, 0);
  set->addRdbIdRange(1, 2);
  set->addRdbIdRange(2, 3);
  const TraceFileSelection s = client->selectTraceFiles(*set);
  const std::vector<ConversionSpan>& spans = set->getDataSelectionSpans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].type, ConversionSpan::TIME);
  EXPECT_EQ(spans[0].start, T + kSecond);
  EXPECT_EQ(spans[0].end, T + 9 * kSecond);
  EXPECT_EQ(spans[1].type, ConversionSpan::TIME);
  EXPECT_EQ(spans[1].start, T + 3 * kSecond);
  EXPECT_EQ(spans[1].end, T + 9 * kSecond);
  EXPECT_EQ(mainLists(s), (std::vector<std::string>{"can0Logger0: 1 3", "can1Logger0: 2"}));
}

// Markers of the spans are kept once each, even where spans share one, and reach the
// conversion as a last list: the block of a file of those markers in the working folder.
// Other events, and markers of spans without blocks, are not taken.
TEST_F(ClientBlockSelection, MarkersOfTheSpansBecomeOneEventsBlock) {
  offer({row(1, "can0Logger0", T, T + 10 * kSecond), row(2, "can0Logger0", T + 100 * kSecond, T + 110 * kSecond)},
        {event(10, EVENT_STARTUP, T - kSecond), event(11, EVENT_MARKER, T + 3 * kSecond),
         event(12, EVENT_MARKER, T + 105 * kSecond), event(13, EVENT_MARKER, T + 300 * kSecond)});
  set->addChannel(CH_CAN, 0, "BLF", 1, 1, 0, false, 0);
  set->addTimeSpan(T + 100 * kSecond, T + 108 * kSecond, 0);
  set->addTimeSpan(T, T + 5 * kSecond, 0);
  set->addTimeSpan(T + 2 * kSecond, T + 4 * kSecond, 0);
  set->addTimeSpan(T + 290 * kSecond, T + 310 * kSecond, 0);
  const TraceFileSelection s = client->selectTraceFiles(*set);
  std::vector<uint64_t> kept;
  for (const RdbEvent& e : s.events) kept.push_back(e.DataBaseEntryId);
  EXPECT_EQ(kept, (std::vector<uint64_t>{11, 12}));
  ASSERT_EQ(s.blockTables.size(), 2u);
  EXPECT_EQ(ids(s.blockTables[0]), (std::vector<uint64_t>{1, 2}));
  ASSERT_EQ(s.blockTables[1].size(), 1u);
  const RdbTraceBlock& events = s.blockTables[1].front();
  EXPECT_EQ(events.LoggerModuleName.str(), "pseudoEventBlock");
  EXPECT_EQ(events.DataStartTimeUTC, T + 3 * kSecond);
  EXPECT_EQ(events.DataEndTimeUTC, T + 105 * kSecond);
  const fs::path file = fs::path(events.FilePath.str()) / events.FileName;
  EXPECT_EQ(file.parent_path().string() + "/", client->session().workingFolder());
  ASSERT_TRUE(fs::exists(file)) << file;
  // The block's size is that of its records; the file's end record follows them.
  EXPECT_GE(fs::file_size(file), events.DataSize);
  EXPECT_GT(events.DataSize, 0u);
}

// With the setting on, a set with a GPS channel takes the blocks of the second LSS module of
// its spans along; without the setting, or without a GPS channel, it does not.
TEST_F(ClientBlockSelection, GpsChannelsTakeTheSecondLssModuleAlong) {
  RdbTraceBlockTbl rows{row(1, "can0Logger0", T, T + 10 * kSecond), row(2, "lssLogger1", T, T + 10 * kSecond),
                        row(3, "lssLogger0", T, T + 10 * kSecond)};
  rows[0].GPSData = "0";
  rows[1].CAN_CANextData = rows[2].CAN_CANextData = "n/a";
  offer(rows);
  struct Case {
    const char* name;
    int32_t channelType;
    int32_t setting;
    std::vector<std::string> lists;
  };
  const Case cases[] = {
      {"GPS channel, setting on", CH_GPS, 1, {"can0Logger0: 1", "lssLogger1: 2"}},
      {"GPS channel, setting off", CH_GPS, 0, {"can0Logger0: 1"}},
      {"CAN channel, setting on", CH_CAN, 1, {"can0Logger0: 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSet local;
    local.addChannel(c.channelType, 0, "ASC", 1, 1, 0, false, 0);
    local.addTimeSpan(T, T + 5 * kSecond, 0);
    client->session().settings().setLss1FilesForGpsActive(c.setting);
    EXPECT_EQ(mainLists(client->selectTraceFiles(local)), c.lists);
  }
}

// ---- names of fetched blocks ---------------------------------------------------------------

// The client names a fetched block by its local times, each with the minutes by which UTC
// differs from it; a time that cannot be converted gets "----" for its offset.
TEST_F(ClientBlockSelection, FetchedBlocksAreNamedByTheirLocalTimes) {
  struct Case {
    const char* name;
    uint64_t start;
    const char* zone;
    const char* expected;
  };
  const Case cases[] = {
      {"an hour ahead of UTC", 1379422693000000, "<+01>-1",
       "can0_Block00001_20130917_135813_20130917_135815_[-03C-03C].qdt"},
      {"a zone no rule reads", 1379422693000000, "not a zone",
       "can0_Block00001_invalid_timestamp_invalid_timestamp_[--------].qdt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RdbTraceBlock block;
    block.LoggerModuleName = "can0Logger0";
    block.FileName = "can0_Block00001_20130917_125813_20130917_125815.qdt";
    block.TimeZone = c.zone;
    block.DataStartTimeUTC = c.start;
    block.DataEndTimeUTC = 1379422695000000;
    EXPECT_EQ(client->buildBlockFileName(block), c.expected);
  }
}

// ---- external storage ----------------------------------------------------------------------

// The flag reaches the loggers the client names: their next initialisation refuses a firmware
// that cannot read the external storage, and goes through again once the flag is off.
class ClientExternalStorage : public clienttest::ConnectedLoggers {
 protected:
  const membertest::HiddenSettingsFile hidden_{dir, "recoverCorruptFiles=false\n"};
};

TEST_F(ClientExternalStorage, FlagReachesTheLoggersInitialisation) {
  const std::string rdb = membertest::makeRdb(dir.file("logger/rdb.sqlite"), 1, {}, 2);
  clustertest::LoggerSpec spec{"26", membertest::initialisationRules(dir, "", rdb) + "request 0x08 ok\n"};
  spec.firmware = "4.0.3.1";
  ASSERT_NO_FATAL_FAILURE(start({spec}));
  object().setUseExternalStorage(1);
  EXPECT_EQ(client().initialize(), 0);
  const ErrorInfo error = client().getLastError();
  EXPECT_EQ(error.code, 29);
  EXPECT_NE(std::string(error.text).find("Download from external storage not supported by FW 4.0.3.1"),
            std::string::npos)
      << error.text;
  object().setUseExternalStorage(0);
  EXPECT_EQ(client().initialize(), 1) << clienttest::lastError(client());
}

// ---- a list of logger addresses --------------------------------------------------------------

class ConnectionString : public clienttest::ClientTest {
 protected:
  ConnectionString() { LoggerDetector::setDefaultSettings(disctest::loopbackSettings(peer.port())); }
  ~ConnectionString() override { LoggerDetector::setDefaultSettings(DiscoverySettings()); }
  size_t pings() {
    size_t n = 0;
    for (const std::string& line : peer.sim().lines()) n += line.rfind("PING ", 0) == 0;
    return n;
  }
  disctest::SimDiscoveryPeer peer;
};

// Loggers on two Ethernet chains are two clusters: a list naming both is refused, one naming
// members of one chain (or silent addresses besides) is not; a logger outside any cluster
// counts only after the first cluster member. One address is always a cluster and nothing is
// sent for it.
TEST_F(ConnectionString, AnsweringLoggersMustShareOneCluster) {
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.11 mbnr=500 eth0=0.0.0.0 eth1=127.0.0.12"));
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.12 mbnr=200 eth0=127.0.0.11 eth1=0.0.0.0"));
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.13 mbnr=300 eth0=0.0.0.0 eth1=127.0.0.15"));
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.15 mbnr=350 eth0=127.0.0.13 eth1=0.0.0.0"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.14 mbnr=400"));
  EXPECT_EQ(ConnectionStringCheck::check("127.0.0.11"), 0);
  EXPECT_EQ(ConnectionStringCheck::check(""), 0);
  EXPECT_EQ(pings(), 0u);
  struct Case {
    const char* addresses;
    int32_t result;
  };
  const Case cases[] = {
      {"127.0.0.11;127.0.0.12", 0},
      {"127.0.0.11;127.0.0.13", 82},
      {"127.0.0.11;127.0.0.99;127.0.0.12", 0},
      {"127.0.0.98;127.0.0.99", 0},
      // A first logger outside any cluster leaves the choice to the next one.
      {"127.0.0.14;127.0.0.13", 0},
      {"127.0.0.13;127.0.0.14", 82},
  };
  for (const Case& c : cases) EXPECT_EQ(ConnectionStringCheck::check(c.addresses), c.result) << c.addresses;
  EXPECT_GT(pings(), 0u);
}

}  // namespace
}  // namespace ClientDataPreparationTest
