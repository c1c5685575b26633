#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "common/HiddenSettings.h"
#include "config/ConfigTestSupport.h"
#include "device/OfflineSetSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXMember.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"
#include "rdb/RdbWrapper.h"
#include "simlogger/LoggerScripts.h"
#include "simlogger/SimLoggerProcess.h"
#include "simlogger/SimScript.h"
#include "support/TempDir.h"

// What the member tests share: scripts of a simulated logger that answers the requests a
// member makes at connection, a discovery table in place of the network scan, and the data a
// logger holds (reference databases, zips, password files, the hidden settings file).
namespace membertest {

// The message and protocol factories, as library start-up registers them.
inline void registerFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
  });
}

using simscripts::hex32;
using simscripts::text16;
using simscripts::text8;

// Where the simulated logger keeps its password files.
inline const std::string kPwPath = "/var/opt/ostrelin/etc/PwdFile.xml";
inline const std::string kDefaultPwPath = "/var/opt/ostrelin/etc/PwdFile_default.xml";

// Rules of a logger whose password file is kPwPath (served from localFile) with the announced
// size; they replace the "no password file" rule of loggerScript when they come after it.
inline std::string passwordFileAt(const std::string& localFile, uint32_t size) {
  return "request 0x4c write " + kPwPath + " from " + localFile + " ; ok 00" + text8(kPwPath) + "\n" +
         "request 0x41 ok " + hex32(size) + "\n";
}

using simscripts::loggerScript;

// Discovery as the test says: the records by address; unknown addresses give nothing.
class DiscoveryTable {
 public:
  explicit DiscoveryTable(std::map<std::string, LoggerConnectionInfo> entries = {}) : entries_(std::move(entries)) {
    QLXMember::setDiscoveryLookup([this](const std::string& address, uint16_t) -> std::optional<LoggerConnectionInfo> {
      const auto it = entries_.find(address);
      if (it == entries_.end()) return std::nullopt;
      return it->second;
    });
  }
  ~DiscoveryTable() { QLXMember::setDiscoveryLookup({}); }
  DiscoveryTable(const DiscoveryTable&) = delete;
  DiscoveryTable& operator=(const DiscoveryTable&) = delete;

 private:
  std::map<std::string, LoggerConnectionInfo> entries_;
};

using offlineset::makeRdb;
using offlineset::makeZip;

// Rules of a logger that serves everything a full online initialisation downloads: its
// configuration and default configuration (the whole configuration of configtest), the
// reference database at rdbPath, the fault-code, analysis and signal databases, and the
// required-versions text `required` ("" for none). The zips are made in `dir`; closing the
// trace files is left to the caller's rules.
inline std::string initialisationRules(const testsupport::TempDir& dir, const std::string& required,
                                       const std::string& rdbPath) {
  std::vector<std::string> config;
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) config.push_back(name + ":=" + text);
  const std::string current = makeZip(dir, dir.file("logger/config.zip"), config);
  const std::string defaults = makeZip(dir, dir.file("logger/default.zip"), config);
  const std::string fdb =
      makeZip(dir, dir.file("logger/fdb.zip"), {"fdb.sqlite:=fdb", "KRNX_Firmware_faultCode.sqlite:=fc"});
  return simscripts::initialisationRules(required, {current, defaults, rdbPath, fdb});
}

// A text sent to the logger's control unit, other than the greeting every connection shows.
inline bool isControlUnitText(const simlogger::ReceivedRecord& r) {
  if (!r.isRouter() || r.destination() != "RemoteControl") return false;
  const std::vector<uint8_t> inner = r.inner();
  return inner.size() >= 15 && std::string(inner.begin() + 15, inner.end()).rfind("Client connected!", 0) != 0;
}

// The control-unit texts the logger was shown, in order, once `count` of them have arrived.
inline std::vector<std::string> shownTexts(simlogger::SimLoggerProcess& logger, size_t count) {
  std::vector<std::string> texts;
  for (const auto& r : logger.waitForRecords(isControlUnitText, count)) {
    const std::vector<uint8_t> inner = r.inner();
    texts.emplace_back(inner.begin() + 15, inner.end());
  }
  return texts;
}

// The id spans of a deletion request as the logger got them: mode, count (2 bytes), then per
// span a kind byte and two 8-byte ids.
inline std::vector<std::pair<uint64_t, uint64_t>> deletedSpans(const simlogger::ReceivedRecord& r) {
  const std::vector<uint8_t> payload = r.payload();
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  if (payload.size() < 3) return spans;
  const size_t count = (size_t{payload.at(1)} << 8) | payload.at(2);
  const auto be64 = [&](size_t p) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | payload.at(p + i);
    return v;
  };
  size_t at = 3;
  for (size_t i = 0; i < count; ++i, at += 17) spans.emplace_back(be64(at + 1), be64(at + 9));
  return spans;
}

// One user of a logger's password file, with the hash the logger keeps.
inline std::string userXml(const std::string& name, const std::string& password, const std::string& salt,
                           const std::vector<std::string>& privileges, bool active = true) {
  std::string x = "<user><active>" + std::string(active ? "true" : "false") + "</active><name>" + name +
                  "</name><passwordHash>" + PasswordHandler::passwordHashText(password, salt) +
                  "</passwordHash><passwordSalt>" + salt + "</passwordSalt>";
  for (const auto& p : privileges) x += "<privilege>" + p + "</privilege>";
  return x + "</user>";
}

// A logger's password file: protection on or off, the administrator's password, the users.
inline std::string pwXml(bool active, const std::string& adminPassword, const std::string& users) {
  return "<?xml version=\"1.0\"?><qdng:PasswordProtection xmlns:qdng=\"urn:x\"><active>" +
         std::string(active ? "true" : "false") + "</active><adminPasswordHash>" +
         PasswordHandler::passwordHashText(adminPassword, "a1b2c3") +
         "</adminPasswordHash><adminPasswordSalt>a1b2c3</adminPasswordSalt>" + users + "</qdng:PasswordProtection>";
}

// The hidden settings file of the test while it lives (the product's data folder is not touched).
class HiddenSettingsFile {
 public:
  HiddenSettingsFile(const testsupport::TempDir& dir, const std::string& content) : path_(dir.file("hidden.ini")) {
    testsupport::writeFile(path_, content);
    setHiddenSettingsFilePath(path_);
  }
  ~HiddenSettingsFile() { setHiddenSettingsFilePath(""); }
  HiddenSettingsFile(const HiddenSettingsFile&) = delete;
  HiddenSettingsFile& operator=(const HiddenSettingsFile&) = delete;

 private:
  std::string path_;
};

}  // namespace membertest
