/*
 * Holds bytes that are already compressed together with the fields that describe them, and moves
 * the block between a stream and memory. Reading parses into locals and copies them to the members
 * once the checks have passed. Writing works out the length and the zipped length from the bytes
 * held.
 */
#include "mdf/v4_10/DZBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/ByteArrayWrite.h"

#include <algorithm>

namespace mdf_v4_10 {

DZBLOCK::DZBLOCK(std::string_view unzippedBlockType, uint8_t zipType, const void* data, std::size_t byteCount)
    : BlockBase(HeaderSection("DZ", 48, 0)), zipType_(zipType) {
  // Letters missing from a short type become zero bytes, and letters beyond the second are
  // dropped.
  blockType_[0] = unzippedBlockType.size() > 0 ? unzippedBlockType[0] : '\0';
  blockType_[1] = unzippedBlockType.size() > 1 ? unzippedBlockType[1] : '\0';
  setData(data, byteCount);
}

DZBLOCK::DZBLOCK(std::istream& in) : DZBLOCK("DT", kZipDeflate, nullptr, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  // Braces fix the order of evaluation from left to right, so the first byte read is the first
  // letter.
  std::array<char, 2> blockType{static_cast<char>(fields.u8()), static_cast<char>(fields.u8())};
  const uint8_t zipType = fields.u8();
  const uint8_t reserved = fields.u8();
  const uint32_t zipParameter = fields.u32();
  const uint64_t unzippedLength = fields.u64();
  const uint64_t zippedLength = fields.u64();
  // The fields above take 24 bytes, so a block of length 148 passes with a zipped length of
  // exactly 100.
  if (!fields.ok() || header.getLinkCount() != 0 || zippedLength != fields.remaining()) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  blockType_ = blockType;
  zipType_ = zipType;
  reserved_ = reserved;
  zipParameter_ = zipParameter;
  unzippedLength_ = unzippedLength;
  data_.assign(data.begin() + static_cast<std::ptrdiff_t>(fields.position()), data.end());
}

void DZBLOCK::setData(const void* data, std::size_t byteCount) {
  if (byteCount == 0) {
    data_.clear();
  } else {
    const auto* bytes = static_cast<const uint8_t*>(data);
    data_.assign(bytes, bytes + byteCount);
  }
  header_.setLength(calcLength());
}

uint16_t DZBLOCK::getUnzippedBlockTypeCode() const {
  // "DT" gives 0x5444: D (0x44) is the low byte, T (0x54) the high one.
  return static_cast<uint16_t>(static_cast<uint8_t>(blockType_[0]) | (static_cast<uint8_t>(blockType_[1]) << 8));
}

std::ostream& operator<<(std::ostream& out, const DZBLOCK& block) {
  HeaderSection header = block.getHeader();
  header.setLength(block.calcLength());
  header.setLinkCount(0);
  blockio::FieldWriter fields;
  fields.raw(block.blockType_.data(), block.blockType_.size());
  fields.u8(block.zipType_);
  fields.u8(block.reserved_);
  fields.u32(block.zipParameter_);
  fields.u64(block.unzippedLength_);
  fields.u64(block.data_.size());
  out << header;
  fields.writeTo(out);
  bytearray::write(out, block.data_);
  return out;
}

} // namespace mdf_v4_10
