#pragma once

#include <cstdint>

// The system-wide identity of a logger channel: module index (mainboard number) in bits 32-63,
// bus type (busid_t) in bits 8-15, channel number in bits 0-7. Raw records, decoded messages
// and configured channels all build their keys here, so keys compare equal across them. The
// bus type is widened with its sign before the shift, as every stored key was made that way.
constexpr int64_t makeChannelKey(int32_t busType, uint8_t channel, uint32_t moduleIndex) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<int64_t>(busType)) << 8) | channel |
                              (static_cast<uint64_t>(moduleIndex) << 32));
}
