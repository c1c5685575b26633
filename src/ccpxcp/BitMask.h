#pragma once

#include <cstdint>
#include <ostream>

namespace ccp_xcp {

// Which bits of a raw value belong to a signal, and how they are moved to bit 0.
struct BitMask {
  BitMask() { init(); }
  void init();
  bool operator==(const BitMask& other) const = default;

  // The effective shift: negative moves right, positive left. Without an explicit shift
  // (shiftNo negative) the mask's trailing zero bits are shifted out to the right.
  int8_t getShift() const;
  // The signal's bits of a raw value: masked, shifted and, when asked, sign-extended from the
  // highest bit the shifted mask keeps. A mask of 0 returns the raw value unchanged.
  uint64_t apply(uint64_t raw) const;
  // Signal bits that survive masking and an explicit shift (holes in the mask count).
  uint8_t getBitLength() const;

  uint64_t mask;    // 0: no bit mask
  bool shiftRight;  // direction of an explicit shift
  int8_t shiftNo;   // explicit shift count; negative: none given
  bool signExtend;
};

// "[DEBUG] ccp_xcp::BitMask", "\nmask = 0x" (lower-case hexadecimal), "\nshiftRight = ",
// "\nshiftNo = " and "\nsignExtend = "; no line end.
std::ostream& operator<<(std::ostream& os, const BitMask& mask);

}  // namespace ccp_xcp
