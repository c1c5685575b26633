#include "protocol/EventIndexText.h"

#include "messages/system/NgEventTypes.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/QDPNames.h"

std::ostream& writeEventIndexResponse(std::ostream& os, const QDPMessageResponse& response, uint8_t eventType,
                                      uint32_t index) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << response;
  if (response.getStatus() != QDPSTATUS_OK) return os;
  os << "[eventId=";
  printNgEventType(os, eventType) << "] [index=" << index << "] ";
  return os;
}
