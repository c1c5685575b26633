#include "ccpxcp/CCPXCPCondition.h"

namespace ccp_xcp {

void CCPXCPCondition::init() {
  event = OFF;
  complexTriggerId = 0;
}

bool CCPXCPCondition::operator==(const CCPXCPCondition& other) const {
  return event == other.event && complexTriggerId == other.complexTriggerId;
}

const char* conditionEventName(CCPXCPCondition::event_t event) {
  switch (event) {
    case CCPXCPCondition::OFF: return "off";
    case CCPXCPCondition::LOGGER_STARTUP: return "loggerStartup";
    case CCPXCPCondition::COMPLEX_TRIGGER: return "complexTrigger";
    case CCPXCPCondition::DEVICE_CONNECTED: return "deviceConnected";
    case CCPXCPCondition::LOGGER_SHUTDOWN: return "loggerShutdown";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, CCPXCPCondition::event_t event) { return os << conditionEventName(event); }

std::ostream& operator<<(std::ostream& os, const CCPXCPCondition& condition) {
  os << "[DEBUG] ccp_xcp::Condition" << std::endl;
  os << "event = " << condition.event << std::endl;
  return os << "complexTriggerId = " << condition.complexTriggerId;
}

}  // namespace ccp_xcp
