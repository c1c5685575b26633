#pragma once

#include <cstdint>

// The FlexRay marker pseudo message that the writers add to a converted trace, copied by value
// from the client settings.
struct FlexRayPseudoMsgSettings {
  bool active = false;
  uint8_t channel = 0;  // as a FlexRay message's channel byte: bit 0 FlexRay channel, bits 1-7 logger channel
  int32_t slotId = 0;   // low 16 bits used
  int32_t cycleCount = 0;  // low byte used
  bool dynamicType = false;  // a frame of the dynamic segment

  bool operator==(const FlexRayPseudoMsgSettings&) const = default;
};
