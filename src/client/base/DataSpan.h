#pragma once

#include <cstdint>
#include <type_traits>

// One requested span of recorded data, as the host hands it over (a plain record of the
// library's binary interface, 32 bytes): type 0 is a range of reference-database trace-block
// IDs (first and last ID), type 1 a time span (start and end in UTC microseconds).
struct DataSpan {
  static constexpr int32_t kIdRange = 0;
  static constexpr int32_t kTimeSpan = 1;

  int32_t type = kIdRange;
  uint64_t start = 0;
  uint64_t end = 0;
  // Its use belongs to the operation that reads the span.
  uint64_t extra = 0;
};

static_assert(std::is_standard_layout_v<DataSpan> && sizeof(DataSpan) == 32);
