#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// Kinds of logger events, as the loggers record them in their reference database and in NG
// event records. Values 21 to 30 are unassigned.
enum eventid_t : int32_t {
  EVENT_INVALID = -1,
  EVENT_NOT_SET = 0,
  EVENT_STARTUP = 1,
  EVENT_SHUTDOWN = 2,
  EVENT_MARKER = 3,
  EVENT_MARKER_CLEAR = 4,
  EVENT_INFO = 5,
  EVENT_SLAVE_OFFSET = 6,
  EVENT_SLAVE_TO_MASTER = 7,
  EVENT_DATA_DELETED = 8,
  EVENT_TIME_SET = 9,
  EVENT_NEW_TIME = 10,
  EVENT_SUDDEN_DEATH = 11,
  EVENT_QLX_SLAVE_OFFSET = 12,
  EVENT_QLX_SLAVE_TO_MASTER = 13,
  EVENT_QLX_SESSION_START = 14,
  EVENT_QLX_SESSION_END = 15,
  EVENT_CONFIGURATION = 16,
  EVENT_WAKE_UP = 17,
  EVENT_START_TESTDRIVE = 18,
  EVENT_STOP_TESTDRIVE = 19,
  EVENT_TESTDRIVE_INFO = 20,
  EVENT_FILE_DELETED = 31,
  EVENT_FILE_SET_DELETED = 32,
  EVENT_MARKERNUM_SET = 33,
};

// Name of an event type ("WAKE-UP", "FILE_SET_DELETED", ...), or null when the value has none.
const char* ngEventTypeName(int32_t type);

// Writes the event type's name, or "INVALID" for a value without one.
std::ostream& printNgEventType(std::ostream& os, int32_t type);

// The value whose name equals the text exactly (case counts), or -1 when none does; "INVALID"
// itself also gives -1.
int32_t ngEventTypeFromName(const std::string& name);
