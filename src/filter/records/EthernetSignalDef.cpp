/*
 * Names the kinds of Ethernet signal and turns start bits into byte ranges.
 */
#include "filter/records/EthernetSignalDef.h"

const char* ethernetSignalTypeName(uint8_t kind) {
  switch (kind) {
    case 0: return "DEFAULT";
    case 1: return "IPDU";
    case 2: return "SPDU";
    case 3: return "SOME/IP";
    default: return "";
  }
}

bool ethernetSignalDef_t::computePositions() {
  for (auto& position : positions) {
    const unsigned spanned = signalSpannedBytes(position.startBit, bits, endian);
    // Positions before the failing one stay filled. No start byte check is needed: a 16-bit
    // startBit gives at most 8191.
    if (bits < 1 || bits > 64 || spanned > 8) return false;
    position.startByte = static_cast<uint16_t>(position.startBit / 8);
    position.numBytes = static_cast<uint8_t>(spanned);
  }
  return true;
}
