#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// MDF 3.30 channel "CN", 228 bytes:
//
//    0  2  "CN"   2  2  block size 228   4  4  next channel   8  4  conversion (CC)
//   12  4  source extension (CE)   16  4  dependency block   20  4  comment
//   24  2  channel type (0 data, 1 time)   26 32  short name (at most 31 characters)
//   58 128 description   186  2  start offset in bits   188  2  number of bits
//  190  2  signal data type   192  2  value range valid   194  8  minimum   202  8  maximum
//  210  8  sampling rate   218  4  long name (TX)   222  4  display name (TX)
//  226  2  additional byte offset
namespace mdf_v3_30 {

struct CNBLOCK {
  static constexpr uint16_t kSize = 228;
  static constexpr uint16_t kShortNameLength = 31;

  static constexpr uint16_t kDataChannel = 0;
  static constexpr uint16_t kTimeChannel = 1;

  // Signal data types: default byte order of the file, then explicit byte orders.
  static constexpr uint16_t kUnsignedInt = 0;
  static constexpr uint16_t kSignedInt = 1;
  static constexpr uint16_t kFloat = 2;
  static constexpr uint16_t kDouble = 3;
  static constexpr uint16_t kString = 7;
  static constexpr uint16_t kByteArray = 8;
  static constexpr uint16_t kUnsignedIntBigEndian = 9;
  static constexpr uint16_t kSignedIntBigEndian = 10;
  static constexpr uint16_t kFloatBigEndian = 11;
  static constexpr uint16_t kDoubleBigEndian = 12;
  static constexpr uint16_t kUnsignedIntLittleEndian = 13;
  static constexpr uint16_t kSignedIntLittleEndian = 14;
  static constexpr uint16_t kFloatLittleEndian = 15;
  static constexpr uint16_t kDoubleLittleEndian = 16;

  char id[2];
  uint16_t blockSize = kSize;
  uint32_t nextChannel = 0;
  uint32_t conversion = 0;
  uint32_t sourceExtension = 0;
  uint32_t dependency = 0;
  uint32_t comment = 0;
  uint16_t channelType = kDataChannel;
  char shortName[32];
  char description[128];
  uint16_t startOffset = 0;
  uint16_t numberOfBits = 0;
  uint16_t signalDataType = 0;
  uint16_t valueRangeValid = 0;
  double minimum = 0.0;
  double maximum = 0.0;
  double samplingRate = 0.0;
  uint32_t longName = 0;
  uint32_t displayName = 0;
  uint16_t additionalByteOffset = 0;

  CNBLOCK();
  CNBLOCK(uint32_t nextChannel, uint32_t conversion, uint32_t sourceExtension, uint16_t channelType,
          const char* shortName, uint16_t startOffset, uint16_t numberOfBits, uint16_t signalDataType);
  // Reads 228 bytes; on a short read the stream is bad and the fields stay default.
  explicit CNBLOCK(std::istream& in);

  // Overwrites these eight fields only; the name is cut to 31 characters.
  void setValues(uint32_t nextChannel, uint32_t conversion, uint32_t sourceExtension, uint16_t channelType,
                 const char* shortName, uint16_t startOffset, uint16_t numberOfBits, uint16_t signalDataType);
  // Up to 128 characters; a shorter text is followed by zero bytes.
  void setDescription(const char* text);

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const CNBLOCK& block);

}  // namespace mdf_v3_30
