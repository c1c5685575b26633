/*
 * Holds what the signal definitions of the different buses share: the bit arithmetic that finds a
 * signal's last byte, and the text form the bus-specific operators extend.
 */
#include "filter/records/SignalDef.h"

const char* signalValueTypeName(int32_t type) {
  switch (type) {
    case SVT_UNSIGNED: return "unsigned";
    case SVT_SIGNED: return "signed";
    case SVT_FLOAT: return "float";
    case SVT_DOUBLE: return "double";
    default: return "";
  }
}

unsigned signalSpannedBytes(unsigned startbit, unsigned bits, bool bigEndian) {
  // Without this, bits - 1 would wrap for a signal of no bits.
  if (bits == 0) return 0;
  const unsigned first = startbit / 8;
  // Flipping makes big-endian bits run upwards, and flipping back returns to the file's numbering.
  // Big endian, startbit 3, 12 bits: 4 + 11 = 15, flipped to 8, so byte 1 and two bytes spanned.
  const unsigned lastBit = bigEndian ? signalFlipBitInByte(signalFlipBitInByte(startbit) + bits - 1) : startbit + bits - 1;
  return lastBit / 8 - first + 1;
}

bool signalFitsEightBytes(unsigned startbit, unsigned bits, bool bigEndian) {
  if (bits < 1 || bits > 64) return false;
  // In both numberings the signal's bits run on without a gap; the last one must still be in
  // byte 7.
  const unsigned last = bigEndian ? signalFlipBitInByte(startbit) + bits - 1 : startbit + bits - 1;
  return startbit < 64 && last < 64;
}

std::ostream& operator<<(std::ostream& os, const signalDef_t& def) {
  // The unsigned{} casts make 8-bit fields print as numbers rather than characters.
  os << "instance=" << def.instance << ",signal=" << def.signal << ",channel=" << unsigned{def.channel}
     << ",unit=" << def.unit << ",type=" << signalValueTypeName(def.type) << ",startbit=" << def.startbit
     << ",bits=" << unsigned{def.bits} << ",scale=" << def.scale << ",offset=" << def.offset
     << ",endian=" << (def.endian ? "BIG" : "LITTLE") << ",multiplexed=" << (def.multiplexed ? "yes" : "no")
     << ",mux=" << def.mux << ",qlxId=" << unsigned{def.qlxId};
  if (!def.udn.empty()) os << ",udn=" << def.udn;
  // Descriptions come in ascending value order. No line feed follows the last one, so text a
  // derived definition appends continues that line.
  if (!def.valueDescriptionTable.empty()) {
    os << "\nvalue description table";
    for (const auto& [value, text] : def.valueDescriptionTable) os << '\n' << value << ": " << text;
  }
  return os;
}
