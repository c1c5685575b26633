/*
 * Converts the 64-byte identification at the start of an MDF file between struct and bytes. The
 * other constructors delegate to the default one, so a short read or a null program identifier
 * leaves valid defaults. The stream constructor and operator<< share one set of byte offsets and
 * have to change together.
 */
#include "mdf/v3_30/IDBLOCK.h"

#include <cstring>
#include <iostream>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

// The identifiers are exactly 8 characters, padded with blanks and stored without a terminating
// zero.
IDBLOCK::IDBLOCK() {
  std::memcpy(fileIdentifier, "MDF     ", 8);
  std::memcpy(formatIdentifier, "3.30    ", 8);
  std::memset(programIdentifier, ' ', sizeof programIdentifier);
  std::memset(reserved1, 0, sizeof reserved1);
  std::memset(reserved2, 0, sizeof reserved2);
}

IDBLOCK::IDBLOCK(const char* programId, uint16_t floatingPointFormat) : IDBLOCK() {
  this->floatingPointFormat = floatingPointFormat;
  // The delegated constructor has already set 8 blanks, so copying only the text's own length pads
  // it: "abc" is followed by 5 blanks.
  if (programId != nullptr) std::memcpy(programIdentifier, programId, ::strnlen(programId, 8));
}

IDBLOCK::IDBLOCK(std::istream& in) : IDBLOCK() {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(fileIdentifier, b, 8);
  std::memcpy(formatIdentifier, b + 8, 8);
  std::memcpy(programIdentifier, b + 16, 8);
  byteOrder = bytes::getU16(b + 24);
  floatingPointFormat = bytes::getU16(b + 26);
  versionNumber = bytes::getU16(b + 28);
  codePageNumber = bytes::getU16(b + 30);
  std::memcpy(reserved1, b + 32, 2);
  std::memcpy(reserved2, b + 34, 30);
  // The numbers above were decoded as little-endian whatever this field says. Resetting it keeps
  // operator<< from declaring an order that putU16 does not produce.
  if (byteOrder != 0) {
    std::cerr << "[ERROR] IDBLOCK: we don't support Big Endian as default byte order!" << std::endl;
    byteOrder = 0;
  }
}

std::ostream& operator<<(std::ostream& os, const IDBLOCK& block) {
  uint8_t b[IDBLOCK::kSize];
  std::memcpy(b, block.fileIdentifier, 8);
  std::memcpy(b + 8, block.formatIdentifier, 8);
  std::memcpy(b + 16, block.programIdentifier, 8);
  bytes::putU16(b + 24, block.byteOrder);
  bytes::putU16(b + 26, block.floatingPointFormat);
  bytes::putU16(b + 28, block.versionNumber);
  bytes::putU16(b + 30, block.codePageNumber);
  std::memcpy(b + 32, block.reserved1, 2);
  std::memcpy(b + 34, block.reserved2, 30);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

void IDBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== IDBLOCK ===================" << std::endl;
  os << "file identifier = ";
  os.write(fileIdentifier, 8) << std::endl;
  os << "format identifier = ";
  os.write(formatIdentifier, 8) << std::endl;
  os << "programm identfier = ";
  os.write(programIdentifier, 8) << std::endl;
  os << "byte order = " << byteOrder << std::endl;
  os << "floating-point format = " << floatingPointFormat << std::endl;
  os << "version number = " << versionNumber << std::endl;
  os << "code page number = " << codePageNumber << std::endl;
  os << "[DEBUG] ==================== End of IDBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
