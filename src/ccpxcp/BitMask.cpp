#include "ccpxcp/BitMask.h"

#include <bit>

namespace ccp_xcp {

namespace {

// Shift counts are taken modulo 64, as the hardware does.
uint64_t shifted(uint64_t value, int shift) { return shift < 0 ? value >> ((-shift) % 64) : value << (shift % 64); }

}  // namespace

void BitMask::init() {
  mask = 0;
  shiftRight = true;
  shiftNo = -1;
  signExtend = false;
}

int8_t BitMask::getShift() const {
  if (mask == 0) return 0;
  if (shiftNo < 0) return static_cast<int8_t>(-std::countr_zero(mask));
  return shiftRight ? static_cast<int8_t>(-shiftNo) : shiftNo;
}

uint64_t BitMask::apply(uint64_t raw) const {
  if (mask == 0) return raw;
  const int shift = getShift();
  uint64_t value = shifted(raw & mask, shift);
  if (!signExtend) return value;
  const uint64_t shiftedMask = shifted(mask, shift);
  if (shiftedMask == 0) return value;
  const int signBit = 63 - std::countl_zero(shiftedMask);
  if ((value >> signBit) & 1) value |= signBit == 63 ? 0 : ~((uint64_t{1} << (signBit + 1)) - 1);
  return value;
}

uint8_t BitMask::getBitLength() const {
  if (mask == 0) return 0;
  const int lo = std::countr_zero(mask);
  const int hi = 63 - std::countl_zero(mask);
  int width = hi - lo + 1;
  if (shiftNo >= 0) {
    const int shift = getShift();
    if (shift < 0 && -shift > lo) width -= -shift - lo;
    if (shift >= 0 && shift > 63 - hi) width -= shift - (63 - hi);
  }
  return static_cast<uint8_t>(width < 0 ? 0 : width);
}

std::ostream& operator<<(std::ostream& os, const BitMask& mask) {
  const std::ios_base::fmtflags flags = os.flags();
  os << "[DEBUG] ccp_xcp::BitMask"
     << "\nmask = 0x" << std::hex << std::nouppercase << mask.mask;
  os.flags(flags);
  return os << std::dec << "\nshiftRight = " << int{mask.shiftRight} << "\nshiftNo = " << int{mask.shiftNo}
            << "\nsignExtend = " << int{mask.signExtend};
}

}  // namespace ccp_xcp
