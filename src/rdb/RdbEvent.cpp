/*
 * Gives read access to an event row and prints it for logs. The text getters return pointers into
 * the event's own strings, valid until that string changes or the event dies.
 */
#include "rdb/RdbEvent.h"

RdbEvent::~RdbEvent() = default;

eventid_t RdbEvent::getType() const { return Type; }
// The logger's identifier, not the local row key EventEntryId.
uint64_t RdbEvent::getUniqueId() const { return DataBaseEntryId; }
uint64_t RdbEvent::getTimeStamp() const { return EventTimeUTC; }
const char* RdbEvent::getTimeZone() const { return EventTimeZone.c_str(); }
uint16_t RdbEvent::getIndex() const { return TypeIndex; }
const char* RdbEvent::getComment() const { return Comment.c_str(); }
const char* RdbEvent::getGPSPos() const { return GPSPos.c_str(); }

std::ostream& operator<<(std::ostream& os, const RdbEvent& event) {
  os << "EventEntryId=" << event.EventEntryId << ", DataBaseEntryId=" << event.DataBaseEntryId << "\n, Type=";
  printNgEventType(os, event.Type);
  // The output ends without a newline; breaks stand before the commas.
  os << "\n, EventTimeUTC=" << event.EventTimeUTC << ", EventTimeZone=" << event.EventTimeZone
     << ", GPSPos=" << event.GPSPos << ", Index=" << event.TypeIndex << "\n, Comment=" << event.Comment;
  return os;
}
