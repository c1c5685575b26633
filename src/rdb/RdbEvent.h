#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "rdb/IRdbEvent.h"

// Events that end a power cycle: a shut-down or a sudden death.
inline bool isEndEvent(eventid_t type) { return type == EVENT_SHUTDOWN || type == EVENT_SUDDEN_DEATH; }

// One row of the event table, held in memory. The fields carry their column names. A new
// event is empty: numbers 0, type NOT_SET and empty texts (not "n/a", unlike blocks and
// summaries).
class RdbEvent : public IRdbEvent {
 public:
  RdbEvent() = default;
  RdbEvent(const RdbEvent&) = default;
  RdbEvent(RdbEvent&&) noexcept = default;
  RdbEvent& operator=(const RdbEvent&) = default;
  RdbEvent& operator=(RdbEvent&&) noexcept = default;
  ~RdbEvent() override;

  eventid_t getType() const override;
  uint64_t getUniqueId() const override;
  uint64_t getTimeStamp() const override;
  const char* getTimeZone() const override;
  uint16_t getIndex() const override;
  const char* getComment() const override;
  virtual const char* getGPSPos() const;

  uint64_t EventEntryId = 0;     // row key in the local table
  uint64_t DataBaseEntryId = 0;  // the logger's identifier of the event
  eventid_t Type = EVENT_NOT_SET;
  uint64_t EventTimeUTC = 0;
  std::string EventTimeZone;
  std::string GPSPos;
  uint16_t TypeIndex = 0;
  std::string Comment;
};

std::ostream& operator<<(std::ostream& os, const RdbEvent& event);
