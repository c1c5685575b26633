#include "messages/core/BusTypeNames.h"

#include <iterator>

namespace {

constexpr const char* kBusTypeNames[] = {
    "Unknown bus", "CAN",  "Serial", "MOST25",        "FlexRay", "LIN", "Ethernet",
    "Camera",      "MOST150", "MOST50", "Analog",     "CCP_XCP", "GPIO", "GPS",
    "ECL",         "COMPLEXFILTER", "TTY", "QRZ",     "LoggerIntern", "MII", "WakeUpLine",
};
static_assert(std::size(kBusTypeNames) == 21);

constexpr const char* kMostFrameKindNames[] = {"UNDEF", "CTRL", "SYNC", "MDP", "MEP",
                                               "STATUS", "HS",   "LS",   "IN",  "OUT"};
static_assert(std::size(kMostFrameKindNames) == 10);

}  // namespace

const char* getBusTypeName(int32_t code) {
  const uint32_t index = static_cast<uint32_t>(code);
  return kBusTypeNames[index < std::size(kBusTypeNames) ? index : 0];
}

std::ostream& printBusTypeName(std::ostream& os, int32_t code) { return os << getBusTypeName(code); }

const char* getMostFrameKindName(uint32_t kind) {
  return kMostFrameKindNames[kind < std::size(kMostFrameKindNames) ? kind : 0];
}

std::ostream& printMostFrameKind(std::ostream& os, uint32_t kind) { return os << getMostFrameKindName(kind); }
