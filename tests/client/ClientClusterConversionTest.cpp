// An offline data set of a cluster of three simulated loggers, downloaded through the client
// (sorted into a folder, unsorted into a folder and into a zip), converted by a second client
// initialised from that set: the sorted trace carries the cluster's channel numbers, the unsorted
// set each member's blocks as the member recorded them, so every member's frames land on its own
// channels of the BLF and MDF 4.1 bus-logging outputs (read back by python-can and the MDF layout
// reader). The set can be converted again with the same conversion set.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "OfflineConversionFixture.h"
#include "client/KRNXClient.h"
#include "config/ConfigTestSupport.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/MemberTestSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace ClientClusterConversionTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";
constexpr uint32_t kSeed = 20261221;
constexpr size_t kMembers = 3;
constexpr int kFramesPerBlock = 60;
constexpr int kBlocksPerMember = 2;
// The cluster numbering: member m's channels start at 1 + kChannelStep * m.
constexpr int kChannelStep = 10;

// One CAN frame a member recorded on its first CAN channel.
struct Frame {
  uint64_t time;
  uint32_t id;
  std::string data;  // lower-case hex
};

// Member m's configuration: the whole configuration with its place in the cluster numbering and
// no channel mapping of its own.
std::vector<std::string> memberConfiguration(size_t m) {
  std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
  const std::string start = std::to_string(1 + kChannelStep * static_cast<int>(m));
  files["QLX.xml"] = configtest::configDocument(
      "qdng:QLXConfiguration", "<QLXName>Cluster A</QLXName><CANChannelStart>" + start +
                                   "</CANChannelStart><serialChannelStart>" + start +
                                   "</serialChannelStart><CcpXcpChannelStart>" + start +
                                   "</CcpXcpChannelStart><fpgaEChannelStart>" + start + "</fpgaEChannelStart>");
  files["ChannelMapping.xml"] = configtest::configDocument("qdng:ChannelMapping", "");
  std::vector<std::string> specs;
  for (const auto& [name, text] : files) specs.push_back(name + ":=" + text);
  return specs;
}

// What a logger serves for the client's online initialisation, with its reference database.
std::string memberRules(const testsupport::TempDir& dir, size_t m, const std::string& rdb) {
  const std::string folder = "logger" + std::to_string(m) + "/";
  const std::string config = membertest::makeZip(dir, dir.file(folder + "config.zip"), memberConfiguration(m));
  const std::string fdb =
      membertest::makeZip(dir, dir.file(folder + "fdb.zip"), {"fdb.sqlite:=fdb", "KRNX_Firmware_faultCode.sqlite:=fc"});
  return "request 0x2f ok " + membertest::text16("") + "\n" + "request 0x0b prepare 1 /tmp/config.zip from " +
         config + "\n" + "request 0x1f prepare 1 /tmp/dconfig.zip from " + config + "\n" +
         "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdb + "\n" + "request 0x18 prepare 1 /tmp/fdb.zip from " +
         fdb + "\n" + "request 0x8f prepare 1 /tmp/adb.sqlite text adb\n" +
         "request 0x90 prepare 1 /tmp/sdb.sqlite text sdb\n" + "request 0x08 ok\n";
}

// Field `key` of a "key=value | ..." line of the MDF reader.
std::string fieldOf(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

class ClientClusterConversion : public clienttest::ConnectedLoggers {
 protected:
  void TearDown() override { stop(); }

  // Three loggers 101, 102, 103, each with two blocks of one CAN module: seeded frames at
  // random gaps on its first CAN channel, the members' times interleaved. Block file names are
  // the same on every logger, as loggers with one configuration name them.
  void startCluster() {
    std::mt19937 rng(kSeed);
    std::vector<clustertest::LoggerSpec> specs = clienttest::threeSpecs();
    std::vector<std::vector<std::pair<std::string, std::string>>> served(kMembers);  // local file, logger path
    frames_.assign(kMembers, {});
    for (size_t m = 0; m < kMembers; ++m) {
      RdbTraceBlockTbl rows;
      uint64_t t = seqtest::kBaseTime + 1000 + m * 7;
      for (int b = 0; b < kBlocksPerMember; ++b) {
        seqtest::FileSpec spec;
        spec.name = "m" + std::to_string(m) + "_b" + std::to_string(b) + ".qdt";
        spec.fileTime = t;
        const uint64_t first = t;
        for (int i = 0; i < kFramesPerBlock; ++i) {
          Frame f{t, static_cast<uint32_t>(rng() % 0x800), ""};
          for (size_t n = 1 + rng() % 8; n > 0; --n) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(rng() % 256));
            f.data += byte;
          }
          spec.records.push_back(seqtest::canRecord(f.time, 0, f.id, f.data));
          frames_[m].push_back(f);
          t += 20000 + rng() % 30000;
        }
        seqtest::writeFiles(dir_, {spec});
        RdbTraceBlock row;
        row.DataBaseEntryId = static_cast<uint64_t>(2 + b);
        row.LoggerModuleName = "can0Logger0";
        row.FilePath = "can0/";
        row.FileName = "can0_Block0000" + std::to_string(b + 1) + ".qdt";
        row.DataStartTimeUTC = first;
        row.DataEndTimeUTC = frames_[m].back().time;
        row.TimeZone = "UTC0";
        // The channels that hold data, as the logger lists them: its first CAN channel.
        row.CAN_CANextData = "0";
        row.DataFileSize = row.DataSize = fs::file_size(dir_.file(spec.name));
        rows.push_back(row);
        served[m].emplace_back(dir_.file(spec.name), kDataRoot + row.FilePath.str() + row.FileName);
      }
      // The blocks lie between a start-up and a shut-down: the cluster's database gives them
      // to the member by that.
      RdbEventTbl events(2);
      events[0].DataBaseEntryId = 1;
      events[0].Type = EVENT_STARTUP;
      events[0].EventTimeUTC = seqtest::kBaseTime;
      events[1].DataBaseEntryId = 2 + kBlocksPerMember;
      events[1].Type = EVENT_SHUTDOWN;
      events[1].EventTimeUTC = t + 1000000;
      RdbWrapper writer(nullptr);
      writer.setTables(rows, events);
      const std::string rdb = dir_.file("logger" + std::to_string(m) + "/rdb.sqlite");
      fs::create_directories(fs::path(rdb).parent_path());
      ASSERT_TRUE(writer.saveToRdbFile(rdb, "1.4.0"));
      specs[m].extraRules = memberRules(dir_, m, rdb);
    }
    ASSERT_NO_FATAL_FAILURE(start(specs));
    for (size_t m = 0; m < kMembers; ++m)
      for (const auto& [local, onLogger] : served[m]) {
        const std::string path = ftp(m).local(onLogger);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(local, path);
      }
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
  }

  // "ID DATA" of member m's frames in time order, as its channel in the outputs must hold them.
  std::vector<std::string> expectedOf(size_t m) const {
    std::vector<std::string> out;
    for (const Frame& f : frames_[m]) {
      char id[16];
      std::snprintf(id, sizeof id, "%X", f.id);
      out.push_back(std::string(id) + " " + f.data);
    }
    return out;
  }

  // python-can's frames of a BLF file by channel: "ID DATA" in file order.
  std::map<std::string, std::vector<std::string>> blfByChannel(const std::string& file) {
    std::map<std::string, std::vector<std::string>> byChannel;
    for (const std::string& line : clienttest::scriptLines(dir_, KRNX_BLFCANREAD_SCRIPT, file)) {
      std::istringstream in(line);
      std::string kind, time, channel, id, ext, fd, brs, esi, err, remote, rx, dlc, data;
      in >> kind >> time >> channel >> id >> ext >> fd >> brs >> esi >> err >> remote >> rx >> dlc >> data;
      if (kind == "frame") byChannel[channel].push_back(id + " " + data);
    }
    return byChannel;
  }

  // The MDF reader's CAN data frames by bus channel: "ID DATA" in record order.
  std::map<std::string, std::vector<std::string>> mdfByChannel(const std::string& file) {
    std::map<std::string, std::vector<std::string>> byChannel;
    for (std::string line : clienttest::scriptLines(dir_, KRNX_MDF4READ_SCRIPT, file)) {
      line.erase(0, line.find_first_not_of(' '));
      if (line.rfind("busrec group=CAN_DataFrame ", 0) != 0) continue;
      char id[16];
      std::snprintf(id, sizeof id, "%X", static_cast<unsigned>(std::stoul(fieldOf(line, "ID"))));
      byChannel[fieldOf(line, "BusChannel")].push_back(std::string(id) + " " + fieldOf(line, "DataBytes"));
    }
    return byChannel;
  }

  // Converts the cluster's set at `set` through a client initialised from it, twice.
  void convertTwice(const std::string& set, bool sorted);

  testsupport::TempDir dir_;
  const membertest::HiddenSettingsFile hidden_{dir_, "recoverCorruptFiles=false\n"};
  std::vector<std::vector<Frame>> frames_;
};

TEST_F(ClientClusterConversion, ClusterSetsConvertEveryMemberOntoItsOwnChannels) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ASSERT_NO_FATAL_FAILURE(startCluster());
  const DataSpan all{DataSpan::kTimeSpan, 0, ~0ull, 0};
  const struct {
    const char* set;
    bool sorted;
  } cases[] = {{"sorted_set", true}, {"unsorted_set", false}, {"unsorted_set.zip", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const std::string set = dir_.file(c.set);
    ASSERT_EQ(object().downloadDataSpans(1, &all, set.c_str(), c.sorted ? 1 : 0), 1) << clienttest::lastError(client());
    if (!set.ends_with(".zip")) {
      // The members' configurations lie under the names an offline initialisation takes.
      for (const char* number : {"101", "102", "103"})
        EXPECT_TRUE(fs::is_regular_file(set + "/etc/DU2Zuz_MBNR_" + number + "/QLX.xml")) << number;
    }
    ASSERT_NO_FATAL_FAILURE(convertTwice(set, c.sorted));
  }
}

void ClientClusterConversion::convertTwice(const std::string& set, bool sorted) {
  clienttest::ClientHandle offline;
  ASSERT_EQ(offline.client().setOfflineData(set.c_str()), 1) << clienttest::lastError(offline.client());
  ASSERT_EQ(offline.client().initialize(), 1) << clienttest::lastError(offline.client());
  offline->session().settings().setConvertedFilesInSubDirsActive(0);
  const RdbTraceBlockTbl blocks = offline->session().deviceInterface()->getRdbWrapper()->getTraceBlockTbl();
  ASSERT_FALSE(blocks.empty());
  if (sorted) {
    ASSERT_EQ(blocks.front().LoggerModuleName.str(), "client");
  } else {
    // Every block the member's, as it recorded it.
    std::multiset<std::string> modules;
    for (const RdbTraceBlock& block : blocks) modules.insert(block.LoggerModuleName.str());
    std::multiset<std::string> expected;
    for (const char* number : {"101", "102", "103"})
      for (int b = 0; b < kBlocksPerMember; ++b) expected.insert(std::string("can0Logger0|") + number);
    ASSERT_EQ(modules, expected);
  }

  // Each member's first CAN channel, by its mainboard number and its place in the numbering;
  // one file per format holds all three.
  const IImage* image = offline->session().deviceInterface()->getDeviceImage();
  ASSERT_NE(image, nullptr);
  ConversionSet* conversion = ConversionSetRegistry::create();
  for (size_t m = 0; m < kMembers; ++m) {
    const uint32_t mainboard = static_cast<uint32_t>(101 + m);
    const Channel* channel = image->findChannel(CH_CAN, 0, mainboard);
    ASSERT_NE(channel, nullptr) << mainboard;
    ASSERT_EQ(channel->getOffset(), 1 + kChannelStep * static_cast<int>(m));
    for (const char* format : {"BLF", "MDF_BUS_LOG_4_10"})
      conversion->addChannel(CH_CAN, 0, format, 1, channel->getOffset(), static_cast<int32_t>(mainboard), false, 0);
  }
  conversion->addRdbIdRange(0, ~uint64_t{0});

  // Twice with the same set: the run leaves the caller's channels as they were.
  for (const char* pass : {"first", "second"}) {
    SCOPED_TRACE(std::string(pass) + " run");
    const std::string out = set + "_out_" + pass;
    ASSERT_EQ(offline->convertData(conversion, out.c_str()), 1) << clienttest::lastError(offline.client());
    std::string blf, mf4;
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".blf") blf = entry.path().string();
      if (entry.path().extension() == ".mf4") mf4 = entry.path().string();
    }
    ASSERT_NE(blf, "");
    ASSERT_NE(mf4, "");
    // python-can counts BLF channels from 0, the MDF bus channel from 1.
    std::map<std::string, std::vector<std::string>> blfExpected, mdfExpected;
    for (size_t m = 0; m < kMembers; ++m) {
      blfExpected[std::to_string(kChannelStep * m)] = expectedOf(m);
      mdfExpected[std::to_string(1 + kChannelStep * m)] = expectedOf(m);
    }
    EXPECT_EQ(blfByChannel(blf), blfExpected);
    EXPECT_EQ(mdfByChannel(mf4), mdfExpected);
  }
  ConversionSetRegistry::free(conversion);
}

}  // namespace
}  // namespace ClientClusterConversionTest
