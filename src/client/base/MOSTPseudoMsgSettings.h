#pragma once

#include <cstdint>

// The MOST marker pseudo message that the writers add to a converted trace, copied by value
// from the client settings. The addresses are used as 16-bit values, the function block ID as
// a byte.
struct MOSTPseudoMsgSettings {
  bool active = false;
  int32_t sourceAddr = 0;
  int32_t targetAddr = 0;
  int32_t fktBlockId = 0;
  int32_t fktId = 0;
  // Left to the writers; the settings leave them 0.
  int32_t reserved[4] = {};

  bool operator==(const MOSTPseudoMsgSettings&) const = default;
};
