#include "messages/system/NgEventTypes.h"

#include <ostream>

namespace {

struct EventTypeName {
  int32_t value;
  const char* name;
};

// Ascending by value: the reverse lookup returns the first match in this order. The table is
// constant data, so it is ready before any thread runs and needs no lock.
constexpr EventTypeName kEventTypeNames[] = {
    {EVENT_INVALID, "INVALID"},
    {EVENT_NOT_SET, "NOT_SET"},
    {EVENT_STARTUP, "STARTUP"},
    {EVENT_SHUTDOWN, "SHUTDOWN"},
    {EVENT_MARKER, "MARKER"},
    {EVENT_MARKER_CLEAR, "MARKER_CLEAR"},
    {EVENT_INFO, "INFO"},
    {EVENT_SLAVE_OFFSET, "SLAVE_OFFSET"},
    {EVENT_SLAVE_TO_MASTER, "SLAVE_TO_MASTER"},
    {EVENT_DATA_DELETED, "DATA_DELETED"},
    {EVENT_TIME_SET, "TIME_SET"},
    {EVENT_NEW_TIME, "NEW_TIME"},
    {EVENT_SUDDEN_DEATH, "SUDDEN_DEATH"},
    {EVENT_QLX_SLAVE_OFFSET, "QLX_SLAVE_OFFSET"},
    {EVENT_QLX_SLAVE_TO_MASTER, "QLX_SLAVE_TO_MASTER"},
    {EVENT_QLX_SESSION_START, "QLX_SESSION_START"},
    {EVENT_QLX_SESSION_END, "QLX_SESSION_END"},
    {EVENT_CONFIGURATION, "CONFIGURATION"},
    {EVENT_WAKE_UP, "WAKE-UP"},
    {EVENT_START_TESTDRIVE, "START_TESTDRIVE"},
    {EVENT_STOP_TESTDRIVE, "STOP_TESTDRIVE"},
    {EVENT_TESTDRIVE_INFO, "TESTDRIVE_INFO"},
    {EVENT_FILE_DELETED, "FILE_DELETED"},
    {EVENT_FILE_SET_DELETED, "FILE_SET_DELETED"},
    {EVENT_MARKERNUM_SET, "MARKERNUM_SET"},
};

}  // namespace

const char* ngEventTypeName(int32_t type) {
  for (const auto& entry : kEventTypeNames)
    if (entry.value == type) return entry.name;
  return nullptr;
}

std::ostream& printNgEventType(std::ostream& os, int32_t type) {
  const char* name = ngEventTypeName(type);
  return os << (name != nullptr ? name : "INVALID");
}

int32_t ngEventTypeFromName(const std::string& name) {
  for (const auto& entry : kEventTypeNames)
    if (name == entry.name) return entry.value;
  return EVENT_INVALID;
}
