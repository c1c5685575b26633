#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KRNXClientParser {

// The cycle repetition of a FlexRay slot: a frame is sent in every 1st, 2nd, 4th ... 64th
// communication cycle. -1 stands for an undefined repetition.
inline constexpr int32_t kUndefinedCycleRepetition = -1;

// The value when it is 1, 2, 4, 8, 16, 32 or 64, else -1.
int32_t normalizeCycleRepetition(int32_t value);
bool isValidCycleRepetition(int32_t value);
// Exactly "1", "2", "4", ... "64" (no blanks, sign or leading zero); anything else gives -1.
int32_t cycleRepetitionFromNumberText(std::string_view text);
// The AUTOSAR literal: the number after the last hyphen ("CYCLE-REPETITION-4" gives 4), read
// leniently (leading blanks, a sign, digits up to the first other character, none giving 0,
// clamped to 32 bits) and normalised; -1 without a hyphen.
int32_t cycleRepetitionFromAutosarText(std::string_view text);
// "Cycle Repetition 4" for an allowed value, "-" for -1, "Cycle Repetition UNDEF" otherwise.
std::string cycleRepetitionDisplayText(int32_t value);
// "4" for an allowed value, "UNDEF" otherwise (-1 included).
std::string cycleRepetitionNumberText(int32_t value);

}  // namespace KRNXClientParser
