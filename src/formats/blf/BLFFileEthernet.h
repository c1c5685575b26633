#pragma once

#include <cstdint>
#include <map>

// What the BLF writer remembers of the Ethernet PHYs between messages (BLFFileEthernet.cpp): the
// last link status and the last signal quality written per logger channel, so that PHY status
// records become change events. Empty after construction; entries are never removed.
struct BlfEthernetState {
  // 0 unknown, 1 down, 2 up (linkState_t of the PHY status records).
  std::map<uint8_t, int32_t> linkStatus;
  // Signal quality class 0 to 5, or kNoSignalQuality.
  std::map<uint8_t, uint8_t> signalQuality;
};

namespace blfethernet {

// The signal quality class of a channel whose PHY reports none.
inline constexpr uint8_t kNoSignalQuality = 6;

// The signal quality class of a PHY's raw 3-bit quality value (255 when the PHY gave none):
// 0 -> 0, 1 to 3 -> 1, 4 -> 2, 5 -> 3, 6 -> 4, 7 -> 5, anything else -> kNoSignalQuality.
uint8_t sqiFromRaw(uint8_t raw);

}  // namespace blfethernet
