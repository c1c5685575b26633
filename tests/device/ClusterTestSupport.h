#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "communication/logger/LoggerTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "device/RecordingMemberEvents.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// What the cluster tests share: simulated loggers side by side on 127.0.0.2, .3, .4 ... each
// with its FTP server, a member list with one connected member per logger and a cluster device
// interface over it; and offline member data sets for members that never reach a logger.
namespace clustertest {

const LogInstance kClusterClientLog("client", "cluster");

using simscripts::versionsText;

// One logger of a simulated cluster.
struct LoggerSpec {
  std::string mainboardNumber;
  // Rules after the basic ones (mainboard number, versions, serial number, no password file);
  // a rule for an ID given here replaces the basic one.
  std::string extraRules;
  std::string firmware = "4.2.0.901";
  // The WLAN master of the cluster: discovery reports it over WLAN and it answers the
  // forwarded-ports request with an entry, which makes its member the master.
  bool master = false;
  uint8_t deviceType = 1;
};

// The script of one logger of the cluster.
inline std::string clusterLoggerScript(const LoggerSpec& spec) {
  std::string script = membertest::loggerScript(spec.mainboardNumber,
                                                versionsText(spec.mainboardNumber, spec.firmware, spec.deviceType),
                                                "SN-" + spec.mainboardNumber);
  if (spec.master) {
    ForwardedPortEntry entry;
    for (uint16_t i = 0; i < 20; ++i) entry.ports.push_back(static_cast<uint16_t>(2000 + i));
    entry.serialNumber = "SN-" + spec.mainboardNumber;
    entry.mbnr = spec.mainboardNumber;
    const QDPResponseGetForwardedPorts response({entry});
    const std::vector<uint8_t> payload = response.getPayloadBytes();
    script += "request 0x7f ok " + simlogger::toHex(payload.data(), payload.size()) + "\n";
  }
  return script + spec.extraRules;
}

// The whole test configuration, with member i's own channel starts and mapping target, so
// that the members' channels never share a cluster number: member i starts its CAN, serial,
// CCP/XCP and FPGA Ethernet channels at 1 + 10 i and maps its HS2 onto 5 + 10 i.
inline std::vector<std::string> memberConfiguration(int i) {
  std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
  const std::string start = std::to_string(1 + 10 * i);
  files["QLX.xml"] = configtest::configDocument(
      "qdng:QLXConfiguration", "<QLXName>Cluster A</QLXName><CANChannelStart>" + start +
                                   "</CANChannelStart><serialChannelStart>" + start +
                                   "</serialChannelStart><CcpXcpChannelStart>" + start +
                                   "</CcpXcpChannelStart><fpgaEChannelStart>" + start + "</fpgaEChannelStart>");
  files["ChannelMapping.xml"] = configtest::configDocument(
      "qdng:ChannelMapping", "<Mapping><busID>CAN</busID><channelID>1</channelID><mapChannelID>" +
                                 std::to_string(4 + 10 * i) + "</mapChannelID></Mapping>");
  std::vector<std::string> specs;
  for (const auto& [name, text] : files) specs.push_back(name + ":=" + text);
  return specs;
}

// Rules of member i's logger that serve everything a full initialisation downloads: its own
// configuration (memberConfiguration), the database at rdbPath and the other databases.
inline std::string memberInitialisationRules(const testsupport::TempDir& dir, int i, const std::string& rdbPath) {
  const std::string folder = "logger" + std::to_string(i) + "/";
  const std::string config = membertest::makeZip(dir, dir.file(folder + "config.zip"), memberConfiguration(i));
  const std::string fdb =
      membertest::makeZip(dir, dir.file(folder + "fdb.zip"), {"fdb.sqlite:=fdb", "KRNX_Firmware_faultCode.sqlite:=fc"});
  return "request 0x2f ok " + membertest::text16("") + "\n" +
         "request 0x0b prepare 1 /tmp/config.zip from " + config + "\n" +
         "request 0x1f prepare 1 /tmp/dconfig.zip from " + config + "\n" +
         "request 0x09 prepare 1 /tmp/rdb.sqlite from " + rdbPath + "\n" +
         "request 0x18 prepare 1 /tmp/fdb.zip from " + fdb + "\n" +
         "request 0x8f prepare 1 /tmp/adb.sqlite text adb\n" +
         "request 0x90 prepare 1 /tmp/sdb.sqlite text sdb\n";
}

// N simulated loggers (the i-th on 127.0.0.(2+i)), a member per logger in the same order, and
// the cluster interface over the member list. Members connect at construction (connect=false
// leaves that to the test). Destruction: the interface, then the members (disconnected),
// then the loggers.
class SimCluster {
 public:
  explicit SimCluster(const std::vector<LoggerSpec>& specs, bool connect = true) : specs_(specs) {
    membertest::registerFactories();
    temp_ = dir_.str() + "/temp/";
    std::filesystem::create_directories(temp_);
    events_.temporary = temp_;
    std::map<std::string, LoggerConnectionInfo> found;
    for (size_t i = 0; i < specs.size(); ++i) {
      const std::string address = "127.0.0." + std::to_string(2 + i);
      sims_.push_back(std::make_unique<simlogger::SimLoggerWithFtp>(clusterLoggerScript(specs[i]), address));
      LoggerConnectionInfo info = infoAt(i);
      info.isWlan = specs[i].master;
      found.emplace(address, info);
    }
    discovery_.emplace(found);
    members_ = std::make_unique<QLXMemberList>(&kClusterClientLog);
    for (size_t i = 0; i < specs.size(); ++i) {
      auto* member = new QLXMember(&kClusterClientLog, infoAt(i));
      member->setClientListener(&events_);
      members_->addMember(member);
    }
    device_ = std::make_unique<QLXDeviceInterface>(members_.get());
    device_->setClientListener(&events_);
    device_->setTempDirectory(temp_);
    if (connect) connectAll();
  }

  ~SimCluster() {
    device_.reset();
    if (members_) members_->disconnect();
    members_.reset();
    sims_.clear();
  }
  SimCluster(const SimCluster&) = delete;
  SimCluster& operator=(const SimCluster&) = delete;

  // Connects every member; waits until the master (if any) has learnt that it is.
  void connectAll() {
    testsupport::LogCapture log;
    ASSERT_TRUE(members_->connect(false));
    for (size_t i = 0; i < specs_.size(); ++i) {
      if (specs_[i].master) {
        ASSERT_TRUE(log.waitFor("WLAN MASTER: true"));
      }
    }
  }

  // The connection data of the i-th logger as discovery would give it.
  LoggerConnectionInfo infoAt(size_t i) {
    LoggerConnectionInfo info = loggertest::loggerAt(sims_.at(i)->logger().port(), sims_.at(i)->ftp().port());
    info.ipAddress = "127.0.0." + std::to_string(2 + i);
    info.name = "logger" + specs_.at(i).mainboardNumber;
    info.mainboardNumber = specs_.at(i).mainboardNumber;
    info.serialNumber = "SN-" + specs_.at(i).mainboardNumber;
    info.firmwareVersion = specs_.at(i).firmware;
    info.deviceType = specs_.at(i).deviceType;
    return info;
  }

  QLXDeviceInterface& device() { return *device_; }
  QLXMemberList& members() { return *members_; }
  QLXMember& member(size_t i) { return *std::next(members_->begin(), static_cast<std::ptrdiff_t>(i))->get(); }
  simlogger::SimLoggerWithFtp& sim(size_t i) { return *sims_.at(i); }
  simlogger::SimLoggerProcess& logger(size_t i) { return sims_.at(i)->logger(); }
  size_t size() const { return sims_.size(); }
  RecordingMemberEvents& events() { return events_; }
  const testsupport::TempDir& dir() const { return dir_; }
  const std::string& temp() const { return temp_; }

  // The interface's last error as "code text".
  std::string lastError() {
    std::string text;
    const int32_t code = device_->getLastError(text);
    return std::to_string(code) + " " + text;
  }

  // How many requests of the protocol ID the i-th logger has received. While the member is
  // connected a status request goes last and is waited for, so every request before it is
  // recorded (the logger's records come on their own path).
  size_t requestCount(size_t i, uint8_t id) {
    if (member(i).isConnected()) {
      member(i).getLoggerCommunication().getLoggerStatus();
      loggertest::requestsFor(logger(i), 0x17, ++markers_[i]);
    }
    size_t n = 0;
    for (const auto& r : simlogger::requestsOf(logger(i).records())) {
      if (r.protocolId() == id) ++n;
    }
    return n;
  }

 private:
  std::vector<LoggerSpec> specs_;
  testsupport::TempDir dir_;
  std::string temp_;
  const loggertest::TestFtpAccount account_;
  RecordingMemberEvents events_;
  std::vector<std::unique_ptr<simlogger::SimLoggerWithFtp>> sims_;
  std::optional<membertest::DiscoveryTable> discovery_;
  std::unique_ptr<QLXMemberList> members_;
  std::unique_ptr<QLXDeviceInterface> device_;
  std::map<size_t, size_t> markers_;
};

// ---- offline members ------------------------------------------------------------------------

// A member's offline data set as a folder: the whole configuration, versions.txt, the
// reference database with the blocks (see membertest::makeRdb) and a trace file per block.
inline std::string makeMemberFolderSet(const std::string& folder, const std::string& mainboardNumber,
                                       const std::string& firmware, uint64_t startId,
                                       const std::vector<std::pair<uint64_t, std::string>>& blocks, uint64_t endId) {
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) testsupport::writeFile(folder + "etc/" + name, text);
  testsupport::writeFile(folder + "versions.txt", "mb SN=" + mainboardNumber + "\nSystem SW=" + firmware + "\n");
  membertest::makeRdb(folder + "rdb/rdb.sqlite", startId, blocks, endId);
  for (const auto& block : blocks) testsupport::writeFile(folder + "data/" + block.second, "trace " + block.second);
  return folder;
}

// The same data set as a zip made by Python's zipfile (entries below `prefix`, e.g.
// "DU2Zuz_MBNR_12/" for a member image inside a cluster set).
inline std::string makeMemberZipSet(const testsupport::TempDir& dir, const std::string& zip,
                                    const std::string& mainboardNumber, const std::string& firmware, uint64_t startId,
                                    const std::vector<std::pair<uint64_t, std::string>>& blocks, uint64_t endId,
                                    const std::string& prefix = "") {
  const std::string rdb = membertest::makeRdb(dir.file("rdb_" + mainboardNumber + "_" + std::to_string(startId) + ".sqlite"),
                                              startId, blocks, endId);
  std::vector<std::string> specs;
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) specs.push_back(prefix + "etc/" + name + ":=" + text);
  specs.push_back(prefix + "versions.txt:=mb SN=" + mainboardNumber + "\nSystem SW=" + firmware + "\n");
  specs.push_back(prefix + "rdb/rdb.sqlite=" + rdb);
  for (const auto& block : blocks) specs.push_back(prefix + "data/" + block.second + ":=trace " + block.second);
  return membertest::makeZip(dir, zip, specs);
}

// A member made from offline data: placeholder address 1.2.3.<n>, never connects.
inline QLXMember* makeOfflineMember(int n, IMemberEvents* events) {
  LoggerConnectionInfo info;
  info.ipAddress = "1.2.3." + std::to_string(n);
  auto* member = new QLXMember(&kClusterClientLog, info);
  member->setClientListener(events);
  member->setOfflineOnly(true);
  return member;
}

// Gives the member its offline image from a data set (folder or zip); false when that fails.
inline bool giveOfflineImage(QLXMember& member, const std::string& temp, const std::string& dataSet) {
  member.setTempDirectory(temp);
  return member.initOffline(dataSet, false);
}

// A cluster of members made from offline data, one per folder set given, and its interface.
class OfflineCluster {
 public:
  struct MemberData {
    std::string mainboardNumber;
    std::string firmware = "4.2.0.901";
    std::vector<std::pair<uint64_t, std::string>> blocks;
  };

  explicit OfflineCluster(const std::vector<MemberData>& data) {
    membertest::registerFactories();
    temp_ = dir_.str() + "/temp/";
    std::filesystem::create_directories(temp_);
    events_.temporary = temp_;
    members_ = std::make_unique<QLXMemberList>(&kClusterClientLog);
    int n = 1;
    for (const MemberData& d : data) {
      const std::string folder = dir_.str() + "/sets/" + d.mainboardNumber + "/";
      const uint64_t end = d.blocks.empty() ? 2 : d.blocks.back().first + 1;
      makeMemberFolderSet(folder, d.mainboardNumber, d.firmware, 1, d.blocks, end);
      QLXMember* member = makeOfflineMember(n++, &events_);
      members_->addMember(member);
      EXPECT_TRUE(giveOfflineImage(*member, temp_, folder)) << d.mainboardNumber;
    }
    device_ = std::make_unique<QLXDeviceInterface>(members_.get());
    device_->setClientListener(&events_);
    device_->setTempDirectory(temp_);
  }
  ~OfflineCluster() {
    device_.reset();
    members_.reset();
  }
  OfflineCluster(const OfflineCluster&) = delete;
  OfflineCluster& operator=(const OfflineCluster&) = delete;

  QLXDeviceInterface& device() { return *device_; }
  QLXMemberList& members() { return *members_; }
  QLXMember& member(size_t i) { return *std::next(members_->begin(), static_cast<std::ptrdiff_t>(i))->get(); }
  RecordingMemberEvents& events() { return events_; }
  const testsupport::TempDir& dir() const { return dir_; }
  const std::string& temp() const { return temp_; }

 private:
  testsupport::TempDir dir_;
  std::string temp_;
  RecordingMemberEvents events_;
  std::unique_ptr<QLXMemberList> members_;
  std::unique_ptr<QLXDeviceInterface> device_;
};

}  // namespace clustertest
