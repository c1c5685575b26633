#pragma once

#include <cstdint>

#include "messages/system/NgEventTypes.h"

// One logger event as callers outside the reference database read it. Texts are returned as
// pointers into the event's own texts, valid while the event lives and is not changed.
//
// Header-only on purpose: the message layer reads events through this interface without
// linking the reference database.
class IRdbEvent {
 public:
  virtual ~IRdbEvent() = default;

  virtual eventid_t getType() const = 0;
  // The logger's identifier of the event.
  virtual uint64_t getUniqueId() const = 0;
  // Time of the event, microseconds since 1970 UTC.
  virtual uint64_t getTimeStamp() const = 0;
  virtual const char* getTimeZone() const = 0;
  // Running number of the event within its type (the marker number, for instance).
  virtual uint16_t getIndex() const = 0;
  virtual const char* getComment() const = 0;

 protected:
  IRdbEvent() = default;
  IRdbEvent(const IRdbEvent&) = default;
  IRdbEvent(IRdbEvent&&) noexcept = default;
  IRdbEvent& operator=(const IRdbEvent&) = default;
  IRdbEvent& operator=(IRdbEvent&&) noexcept = default;
};
