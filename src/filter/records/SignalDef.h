#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

// Value type of a signal: how its raw bits are read.
enum signalValueType_t : int32_t { SVT_UNSIGNED = 0, SVT_SIGNED = 1, SVT_FLOAT = 2, SVT_DOUBLE = 3 };

// "unsigned", "signed", "float", "double"; empty for any other value.
const char* signalValueTypeName(int32_t type);

// One signal's definition as a signal configuration gives it; every signal keeps a copy.
// Bit numbering: bit 8k is the least and bit 8k+7 the most significant bit of byte k. A
// little-endian signal's startbit names its least significant bit, a big-endian signal's its
// most significant bit.
struct signalDef_t {
  std::string instance;  // unique instance name; the registry key
  std::string signal;    // signal name
  int32_t busType = 0;   // 1 CAN, 5 LIN, 4 FlexRay, 19 Ethernet, 10 analog, 12 digital, 18 logger, 13 GPS
  uint8_t channel = 0;
  std::string unit;
  int32_t type = SVT_UNSIGNED;  // signalValueType_t
  uint16_t startbit = 0;
  uint8_t bits = 0;  // as the file gives it; 1 to 64 where the reader computes a position
  double scale = 0;
  double offset = 0;  // physical = raw * scale + offset
  bool endian = false;  // true: big endian (Motorola)
  bool multiplexed = false;
  bool multiplexer = false;
  uint16_t mux = 0;
  std::map<uint64_t, std::string> valueDescriptionTable;
  std::string udn;          // user-defined name
  std::string displayName;  // built by the reader, carried along
  uint8_t qlxId = 0;        // cluster member; the reader leaves it 0
};

// Mirrors a bit number inside its byte (0 <-> 7, 8 <-> 15): the step between the little-endian
// and the big-endian numbering of one byte.
constexpr unsigned signalFlipBitInByte(unsigned bit) { return bit / 8 * 8 + 7 - bit % 8; }

// Whether a signal of bits (1 to 64) from startbit lies inside the 8 bytes a signal decodes
// from. Outside that window the mask and sign-bit arithmetic of the decoder is undefined (a
// shift by 64 or more) or would reach past the 8 bytes.
bool signalFitsEightBytes(unsigned startbit, unsigned bits, bool bigEndian);

// Number of bytes from the byte of startbit to the byte of the signal's last bit, as a range
// check counts them; 0 when bits is 0. Big endian counts towards the least significant bit.
unsigned signalSpannedBytes(unsigned startbit, unsigned bits, bool bigEndian);

// "instance=...,signal=...,...,qlxId=..." then ",udn=..." and the value description lines.
std::ostream& operator<<(std::ostream& os, const signalDef_t& def);
