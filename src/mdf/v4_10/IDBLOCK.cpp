/*
 * Handles the 64 identification bytes, which have no block header: the HeaderSection given to the
 * base class holds length and padding but is not written. Reading therefore goes through
 * readExactly instead of readBlock.
 */
#include "mdf/v4_10/IDBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <algorithm>
#include <vector>

namespace mdf_v4_10 {

IDBLOCK::IDBLOCK(const char* programIdentifier) : BlockBase(HeaderSection("ID", kSize, 0)) {
  std::copy_n("MDF     ", 8, fileIdentifier_.begin());
  std::copy_n("4.10    ", 8, formatIdentifier_.begin());
  std::copy_n(programIdentifier, 8, programIdentifier_.begin());
}

IDBLOCK::IDBLOCK(std::istream& in) : IDBLOCK("\0\0\0\0\0\0\0\0") {
  std::vector<uint8_t> bytes;
  if (!in || !blockio::readExactly(in, kSize, bytes)) {
    // The delegated constructor has already filled in the identifiers and version 410, so after a
    // short read the stream state is what tells the failure.
    return;
  }
  std::copy_n(bytes.begin(), 8, fileIdentifier_.begin());
  std::copy_n(bytes.begin() + 8, 8, formatIdentifier_.begin());
  std::copy_n(bytes.begin() + 16, 8, programIdentifier_.begin());
  // Decoding starts at offset 28; bytes 24 to 27 are not kept and are written back as zeros.
  blockio::FieldReader fields(bytes, 28);
  versionNumber_ = fields.u16();
  std::copy_n(bytes.begin() + 30, trailing_.size(), trailing_.begin());
}

std::ostream& operator<<(std::ostream& out, const IDBLOCK& block) {
  blockio::FieldWriter fields;
  fields.raw(block.fileIdentifier_.data(), 8);
  fields.raw(block.formatIdentifier_.data(), 8);
  fields.raw(block.programIdentifier_.data(), 8);
  fields.zeros(4);
  fields.u16(block.versionNumber_);
  fields.raw(block.trailing_.data(), block.trailing_.size());
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
