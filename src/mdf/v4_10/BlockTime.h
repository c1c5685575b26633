#pragma once

#include <cstdint>
#include <ctime>

// Start times of header and file-history blocks as calendar times.
namespace mdf_v4_10 {
namespace blocktime {

// Nanoseconds since 1970 (UTC) as a UTC calendar time of whole seconds; the calendar's
// daylight-saving flag follows dstInForce.
std::tm toCalendar(uint64_t timeNs, bool dstInForce);
// The calendar time read as the host's local time, in nanoseconds since 1970; a calendar time
// before 1970 or one the C library cannot convert gives 0.
uint64_t fromCalendar(const std::tm& calendar);

// The daylight-saving offset, in minutes, that the blocks store while it is in force.
constexpr int16_t kDstOffsetMinutes = 60;
// Time flags: offsets valid, time not local.
constexpr uint8_t kTimeOffsetsValid = 2;

} // namespace blocktime
} // namespace mdf_v4_10
