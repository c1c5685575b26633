#pragma once

#include <cstdint>
#include <string>

#include "ccpxcp/XCPDeviceConfig.h"
#include "common/ClientLogHandler.h"

// Small helpers that every builder of the measurement set-up shares: one client-log line per
// failure, named Class::method, and numbers in decimal as the log texts write them.
namespace ccpxcp_setup {

inline void logError(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, method, text);
}
inline void logWarning(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, method, text);
}
inline std::string number(uint64_t value) { return std::to_string(value); }
// ", deviceId=" is the usual tail; this gives "deviceId=D.".
inline std::string deviceText(uint8_t deviceId) { return "deviceId=" + number(deviceId) + "."; }

inline bool isDynamic(const ccp_xcp::XCPDeviceConfig& config) {
  return config.daqConfigType == xcp::daqConfigType_t::DYNAMIC;
}

}  // namespace ccpxcp_setup
