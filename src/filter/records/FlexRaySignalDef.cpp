/*
 * Works out which cycles and payload bytes carry a FlexRay signal, and writes its definition as
 * text. Marking cycles and computing byte ranges are separate steps; neither calls the other.
 */
#include "filter/records/FlexRaySignalDef.h"

void flexRayPosition_t::markCycles() {
  cycles.reset();
  const unsigned step = repetition == 0 ? 1 : repetition;
  // A counter wider than the cycle number: an 8-bit one wraps at 256 and, for a repetition
  // such as 128, comes back below 64 for ever.
  for (unsigned cycle = baseCycle; cycle < 64; cycle += step) cycles.set(cycle);
}

bool flexRaySignalDef_t::computePositions() {
  for (auto& position : positions) {
    const unsigned first = position.startBit / 8;
    const unsigned spanned = signalSpannedBytes(position.startBit, bits, endian);
    // A startBit of 2048 gives byte 256, which the 8-bit startByte would store as 0.
    if (bits < 1 || bits > 64 || spanned > 8 || first > 255) return false;
    position.startByte = static_cast<uint8_t>(first);
    position.numBytes = static_cast<uint8_t>(spanned);
    if (position.repetition == 0) position.repetition = 1;
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const flexRaySignalDef_t& def) {
  os << static_cast<const signalDef_t&>(def);
  if (def.positions.empty()) return os << "[no positions]";
  for (const auto& p : def.positions) {
    os << "[startBit=" << p.startBit << ",type=" << (p.isStatic ? "static" : "dynamic") << ",slot=" << p.slot
       << ",baseCycle=" << unsigned{p.baseCycle} << ",repetition=" << unsigned{p.repetition}
       << ",startByte=" << unsigned{p.startByte} << ",numBytes=" << unsigned{p.numBytes} << ",updateBit=";
    if (p.hasUpdateBit)
      os << p.updateBit;
    else
      os << "none";
    os << ",pduId=";
    if (p.hasPduId)
      os << p.pduId;
    else
      os << "none";
    os << ",cycle=";
    for (unsigned c = 0; c < 64; ++c) {
      // The comma is written for unmarked cycles too, so a cycle keeps its column: 0 and 2 alone
      // begin "0,,2,".
      if (c > 0) os << ',';
      if (p.cycles.test(c)) os << c;
    }
    os << ']';
  }
  return os;
}
