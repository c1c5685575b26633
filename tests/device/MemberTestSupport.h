#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "device/QLXMember.h"
#include "messages/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"
#include "simlogger/SimScript.h"

// What the member tests share: scripts of a simulated logger that answers the requests a
// member makes at connection, and a discovery table in place of the network scan.
namespace membertest {

// The message and protocol factories, as library start-up registers them.
inline void registerFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
  });
}

// A text behind a two-byte length, in hex for scripts (whose texts cannot hold ';').
inline std::string text16(const std::string& text) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return simlogger::toHex(bytes.data(), bytes.size());
}

// A logger that answers the mainboard number, no password file, the versions text, the serial
// numbers and (when pbPayload is not empty) a power backup; every other request gets an error.
inline std::string loggerScript(const std::string& mainboardNumber, const std::string& versions,
                                const std::string& serial = "SN-1", const std::string& an = "",
                                const std::string& pbPayload = "") {
  std::string script = "default error 1 not available\n";
  script += "request 0x4c ok 00 00\n";
  script += "request 0x40 ok " + text16(mainboardNumber) + "\n";
  script += "request 0x0c ok " + text16(versions) + "\n";
  script += "request 0x3d ok " + text16(serial) + text16(an) + "\n";
  if (!pbPayload.empty()) script += "request 0x9c ok " + pbPayload + "\n";
  return script;
}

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

}  // namespace membertest
