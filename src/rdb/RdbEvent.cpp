#include "rdb/RdbEvent.h"

RdbEvent::~RdbEvent() = default;

eventid_t RdbEvent::getType() const { return Type; }
uint64_t RdbEvent::getUniqueId() const { return DataBaseEntryId; }
uint64_t RdbEvent::getTimeStamp() const { return EventTimeUTC; }
const char* RdbEvent::getTimeZone() const { return EventTimeZone.c_str(); }
uint16_t RdbEvent::getIndex() const { return TypeIndex; }
const char* RdbEvent::getComment() const { return Comment.c_str(); }
const char* RdbEvent::getGPSPos() const { return GPSPos.c_str(); }
