/*
 * Reads and writes the 40-byte list header: one link, then 8 data bytes with flags, zip type and
 * reserved bytes. Reserved bytes and flag bits without a meaning here are kept on reading and
 * written back unchanged.
 */
#include "mdf/v4_10/HLBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <vector>

namespace mdf_v4_10 {

HLBLOCK::HLBLOCK(int64_t firstDataListLink, bool equalLength, uint8_t zipType)
    : BlockBase(HeaderSection("HL", kLength, kLinkCount)), zipType_(zipType) {
  header_.setLink(0, firstDataListLink);
  setEqualLengthFlag(equalLength);
}

HLBLOCK::HLBLOCK(std::istream& in) : HLBLOCK(0, false, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint16_t flags = fields.u16();
  const uint8_t zipType = fields.u8();
  std::array<uint8_t, 5> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  // readBlock accepts any length that holds the links, so the fixed size is checked here; a longer
  // block would still yield these 8 bytes.
  if (!fields.ok() || header.getLinkCount() != kLinkCount || header.getLength() != kLength) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  flags_ = flags;
  zipType_ = zipType;
  reserved_ = reserved;
}

void HLBLOCK::setEqualLengthFlag(bool equalLength) {
  // Changes bit 0 alone: flags of 5 become 4 when it is cleared.
  flags_ = equalLength ? static_cast<uint16_t>(flags_ | 0x01) : static_cast<uint16_t>(flags_ & ~0x01);
}

std::ostream& operator<<(std::ostream& out, const HLBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u16(block.flags_);
  fields.u8(block.zipType_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
