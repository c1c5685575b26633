#pragma once

#include <string_view>

namespace KRNXClientParser::CommonNames {

// Names of both document kinds: the short name and ID every referable element may carry, the
// elements FIBEX and AUTOSAR share, the interval types of a limit and the outgoing port
// direction. Compared exactly and case-sensitively with the local names and texts of a document.

inline constexpr std::string_view SHORT_NAME = "SHORT-NAME";
inline constexpr std::string_view ID = "ID";
inline constexpr std::string_view ABSOLUTELY_SCHEDULED_TIMING = "ABSOLUTELY-SCHEDULED-TIMING";
inline constexpr std::string_view BASE_CYCLE = "BASE-CYCLE";
inline constexpr std::string_view COMPU_INTERNAL_TO_PHYS = "COMPU-INTERNAL-TO-PHYS";
inline constexpr std::string_view COMPU_METHOD = "COMPU-METHOD";
inline constexpr std::string_view COMPU_NUMERATOR = "COMPU-NUMERATOR";
inline constexpr std::string_view COMPU_SCALE = "COMPU-SCALE";
inline constexpr std::string_view COMPU_SCALES = "COMPU-SCALES";
inline constexpr std::string_view CYCLE_REPETITION = "CYCLE-REPETITION";
inline constexpr std::string_view DISPLAY_NAME = "DISPLAY-NAME";
inline constexpr std::string_view FRAME = "FRAME";
inline constexpr std::string_view FRAME_REF = "FRAME-REF";
inline constexpr std::string_view IDENTIFIER = "IDENTIFIER";
inline constexpr std::string_view I_SIGNAL_REF = "I-SIGNAL-REF";
inline constexpr std::string_view INTERVAL_TYPE = "INTERVAL-TYPE";
inline constexpr std::string_view LOWER_LIMIT = "LOWER-LIMIT";
inline constexpr std::string_view NUMBER_OF_STATIC_SLOTS = "NUMBER-OF-STATIC-SLOTS";
inline constexpr std::string_view PDU_REF = "PDU-REF";
inline constexpr std::string_view SHORT_LABEL = "SHORT-LABEL";
inline constexpr std::string_view SIGNAL_REF = "SIGNAL-REF";
inline constexpr std::string_view SLOT_ID = "SLOT-ID";
inline constexpr std::string_view SPEED = "SPEED";
inline constexpr std::string_view UNIT = "UNIT";
inline constexpr std::string_view UNIT_REF = "UNIT-REF";
inline constexpr std::string_view UPPER_LIMIT = "UPPER-LIMIT";
inline constexpr std::string_view V = "V";
inline constexpr std::string_view VALUE = "VALUE";
inline constexpr std::string_view VT = "VT";
inline constexpr std::string_view CLOSED = "CLOSED";
inline constexpr std::string_view OPEN = "OPEN";
inline constexpr std::string_view INFINITE = "INFINITE";
inline constexpr std::string_view OUT = "OUT";

}  // namespace KRNXClientParser::CommonNames
