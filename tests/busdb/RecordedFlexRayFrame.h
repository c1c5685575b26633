#pragma once

// A FlexRay frame as the logger records it, for the tests that decode frames with a database.

#include <cstdint>
#include <vector>

#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace flexraytest {

// A frame of the slot in the cycle on the channel byte (0: logger channel 1, controller A), its
// payload as bytes (two to a word).
inline FlexRayExtTraceMessage recorded(uint16_t slot, uint8_t cycle, const std::vector<uint8_t>& payload,
                                       bool dynamic, uint8_t channel = 0) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < payload.size(); i += 2)
    words.push_back(static_cast<uint16_t>(payload[i] << 8 | payload[i + 1]));
  const uint8_t kind = dynamic ? qdpFlexRayHeader_t::FR_DYNAMIC : qdpFlexRayHeader_t::FR_STATIC;
  return FlexRayExtTraceMessage(
      0, qdpFlexRayHeader_t(kind, channel, 0),
      FlexRayFrame(0, slot, static_cast<uint8_t>(words.size()), 0, cycle, words.data(), nullptr));
}

}  // namespace flexraytest
