#pragma once

// Channel numbers and names as texts: the display form ("CAN #1", "FlexRay #1A",
// "MOST150 CTRL"), the form of formats files, and the reading back of the latter.

#include <cstdint>
#include <string>
#include <string_view>

// The number of the channel whose logical number (counted from 1) is n: n in decimal; for
// FlexRay, whose logger channels have a controller A and B each, as the trace lines name the
// channel byte n - 1 (FlexRayExtTraceMessage::channelText): 1 gives "1A", 2 "1B", 3 "2A".
std::string formatChannelNumber(int64_t n, int32_t busType);

// The number as formats files have always written it (parseChannelNumber reads it back): n in
// decimal; for FlexRay n / 2 followed by 'A' for even and 'B' for odd n, so that FlexRay channel 0
// is "0B". Kept for those files only: what they name must not change.
std::string formatFileChannelNumber(int64_t n, int32_t busType);

// The first bus type (0, 1, ... 20) whose name begins `name`, letter case ignored; 0 for none.
int32_t findBusTypeByName(std::string_view name);

// The first sub-kind (0 ... 9) whose name begins `text`, letter case ignored; 0 for none.
int32_t findSubKindByName(std::string_view text);

// The number that starts at the first decimal digit of `text`; for FlexRay it must be followed
// by 'A' (the number × 2) or 'B' (× 2 + 1). -1 when there is no digit or the FlexRay letter is
// missing. Numbers of more than 32 bits read as kChannelNumberTooLarge, so that callers refuse
// them instead of wrapping them into a small channel number.
int64_t parseChannelNumber(std::string_view text, int32_t busType);
inline constexpr int64_t kChannelNumberTooLarge = int64_t{1} << 40;
