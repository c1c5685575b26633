#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// MDF 3.30 file identification, 64 bytes at file offset 0 (no block header):
//
//    0  8  file identifier "MDF     "
//    8  8  format identifier "3.30    "
//   16  8  program identifier
//   24  2  default byte order (0 little-endian)
//   26  2  default floating-point format (0 IEEE 754)
//   28  2  version number 330
//   30  2  code page number
//   32 32  reserved (zero)
namespace mdf_v3_30 {

struct IDBLOCK {
  static constexpr uint16_t kSize = 64;
  static constexpr uint16_t kVersion = 330;

  char fileIdentifier[8];
  char formatIdentifier[8];
  char programIdentifier[8];
  uint16_t byteOrder = 0;
  uint16_t floatingPointFormat = 0;
  uint16_t versionNumber = kVersion;
  uint16_t codePageNumber = 0;
  char reserved1[2];
  char reserved2[30];

  // Program identifier blanks.
  IDBLOCK();
  // The first 8 characters of programId; a shorter text is padded with blanks.
  IDBLOCK(const char* programId, uint16_t floatingPointFormat);
  // Reads the 64 bytes at the stream's position. On a short read the stream is bad and the
  // fields stay as the default constructor sets them. A big-endian byte order is reported on
  // standard error and taken as 0, as every number is read little-endian.
  explicit IDBLOCK(std::istream& in);

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const IDBLOCK& block);

}  // namespace mdf_v3_30
