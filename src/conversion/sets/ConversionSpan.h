#pragma once

#include <cstdint>

// One selected stretch of the recording in a conversion set: a time span or a range of
// trace-block ids. Start and end are taken as given, in whatever order.
struct ConversionSpan {
  static constexpr int32_t ID = 0;    // start and end: trace-block ids of the reference database
  static constexpr int32_t TIME = 1;  // start and end: time stamps, microseconds since 1970 UTC

  int32_t type = TIME;
  uint64_t start = 0;
  uint64_t end = 0;
  // TIME spans: the number of the marker the span belongs to, as the caller gave it (0 for
  // none); the set gives it no meaning, output naming looks the marker up. ID spans: 0.
  uint64_t markerNumber = 0;
  // Set by the client's data selection when it turned a range of ids into the time its blocks
  // cover: those bounds are no times a caller chose, so the outputs take the time of the first
  // record they hold as their begin.
  bool fromIdRange = false;

  // "TIME" or "ID", as the conversion logs it.
  const char* typeName() const { return type == ID ? "ID" : "TIME"; }
};
