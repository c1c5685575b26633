#pragma once

#include <cstdint>
#include <ostream>

namespace ccp_xcp {

// The event that starts (or stops) a sequence, a signal's measurement or a device's
// measurement; complexTriggerId names the trigger when the event is a complex trigger.
struct CCPXCPCondition {
  enum event_t : int32_t {
    OFF = 0,
    LOGGER_STARTUP = 1,
    COMPLEX_TRIGGER = 2,
    DEVICE_CONNECTED = 3,
    LOGGER_SHUTDOWN = 4,
    UNKNOWN = 5,
  };

  CCPXCPCondition() { init(); }
  void init();

  bool operator==(const CCPXCPCondition& other) const;
  bool operator!=(const CCPXCPCondition& other) const { return !(*this == other); }

  event_t event;
  uint16_t complexTriggerId;
};

// "off", "loggerStartup", "complexTrigger", "deviceConnected", "loggerShutdown"; "unknown" for
// any other value. The sequence file and the sequence names use these texts.
const char* conditionEventName(CCPXCPCondition::event_t event);
std::ostream& operator<<(std::ostream& os, CCPXCPCondition::event_t event);
// "[DEBUG] ccp_xcp::Condition", "event = " and "complexTriggerId = " on three lines; the last
// without a line end.
std::ostream& operator<<(std::ostream& os, const CCPXCPCondition& condition);

}  // namespace ccp_xcp
