/*
 * Stores an attachment's bytes with their metadata and converts both to and from the block layout.
 * Reading parses into locals and commits them to the members after the checks, while writing
 * derives the length and embedded size from data_, so they follow the bytes actually held.
 */
#include "mdf/v4_10/ATBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/ByteArrayWrite.h"

#include <algorithm>

namespace mdf_v4_10 {

ATBLOCK::ATBLOCK() : BlockBase(HeaderSection("AT", 96, 4)) {}

ATBLOCK::ATBLOCK(const void* data, std::size_t byteCount) : ATBLOCK() {
  setData(data, byteCount);
  setEmbedded(true);
}

ATBLOCK::ATBLOCK(std::istream& in) : ATBLOCK() {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint16_t flags = fields.u16();
  const uint16_t creatorIndex = fields.u16();
  std::array<uint8_t, 4> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  std::array<char, kMd5Size> md5{};
  for (char& byte : md5) {
    byte = static_cast<char>(fields.u8());
  }
  const uint64_t originalSize = fields.u64();
  const uint64_t embeddedSize = fields.u64();
  // The fixed fields take 40 bytes, so a 50-byte data section must declare 10 embedded bytes. ok()
  // is tested as well because a section cut short yields 0 for both embeddedSize and remaining(),
  // which would otherwise agree.
  if (!fields.ok() || header.getLinkCount() != 4 || embeddedSize != fields.remaining()) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  flags_ = flags;
  creatorIndex_ = creatorIndex;
  reserved_ = reserved;
  md5_ = md5;
  originalSize_ = originalSize;
  data_.assign(data.begin() + static_cast<std::ptrdiff_t>(fields.position()), data.end());
}

void ATBLOCK::setData(const void* data, std::size_t byteCount) {
  // With a count of 0 the pointer is not touched, so it may be null.
  if (byteCount == 0) {
    data_.clear();
  } else {
    const auto* bytes = static_cast<const uint8_t*>(data);
    data_.assign(bytes, bytes + byteCount);
  }
  // Just the length follows the new bytes; the flags, checksum and original size stay as they were
  // and are set separately.
  header_.setLength(calcLength());
}

void ATBLOCK::setMd5(std::string_view checksum) {
  if (checksum.size() == kMd5Size) {
    std::copy(checksum.begin(), checksum.end(), md5_.begin());
  }
}

std::ostream& operator<<(std::ostream& out, const ATBLOCK& block) {
  // The block is const, so length and link count are corrected on a copy of its header.
  HeaderSection header = block.getHeader();
  header.setLength(block.calcLength());
  header.setLinkCount(4);
  blockio::FieldWriter fields;
  for (std::size_t i = 0; i < 4; ++i) {
    fields.i64(header.getLink(i));
  }
  fields.u16(block.flags_);
  fields.u16(block.creatorIndex_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  fields.raw(block.md5_.data(), block.md5_.size());
  fields.u64(block.originalSize_);
  fields.u64(block.data_.size());
  out << header;
  fields.writeTo(out);
  bytearray::write(out, block.data_);
  return out;
}

} // namespace mdf_v4_10
