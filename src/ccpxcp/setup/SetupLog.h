#pragma once

#include <cstdint>
#include <string>

#include "ccpxcp/CCPXCPCondition.h"
#include "ccpxcp/SequenceExecution.h"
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

// A sequence emptied and given its header; the builders fill in the commands.
template <class Sequence>
void resetSequence(Sequence& sequence, uint8_t deviceId, const ccp_xcp::CCPXCPCondition& start, std::string name,
                   ccp_xcp::SequenceExecution::mode_t mode = ccp_xcp::SequenceExecution::ONE_TIME,
                   uint16_t period = 0) {
  sequence.init();
  sequence.deviceId = deviceId;
  sequence.startCondition = start;
  sequence.executionMode.mode = mode;
  sequence.executionMode.periodTime = period;
  sequence.name = std::move(name);
}

inline bool isDynamic(const ccp_xcp::XCPDeviceConfig& config) {
  return config.daqConfigType == xcp::daqConfigType_t::DYNAMIC;
}

}  // namespace ccpxcp_setup
