/*
 * Places a CAN FD signal in its payload and writes CAN signal definitions as text, on top of the
 * general definition's output.
 */
#include "filter/records/CANSignalDef.h"

namespace {

constexpr unsigned kCanSignalDefMaxFdPayload = 64;

}  // namespace

bool canSignalDef_t::computePosition() {
  const unsigned first = startbit / 8;
  const unsigned spanned = signalSpannedBytes(startbit, bits, endian);
  // With startbit 504 and 16 bits, first is 63 and spanned 2; the sum 65 exceeds 64, so the fields
  // keep their old values.
  if (bits < 1 || bits > 64 || spanned > 8 || first + spanned > kCanSignalDefMaxFdPayload) return false;
  startByte = static_cast<uint8_t>(first);
  numBytes = static_cast<uint8_t>(spanned);
  return true;
}

std::ostream& operator<<(std::ostream& os, const canSignalDef_t& def) {
  os << static_cast<const signalDef_t&>(def) << ",msgId=" << def.msgId << ",extended=" << (def.extended ? "yes" : "no")
     << ",canFD=" << (def.canFD ? "yes" : "no") << ",message=" << def.message << ",sender=" << def.sender << ",pduId=";
  if (def.hasPduId)
    os << def.pduId;
  else
    os << "none";
  return os << ",startByte=" << unsigned{def.startByte} << ",numBytes=" << unsigned{def.numBytes};
}
