/*
 * Reads and writes the fixed 64-byte data group block, with its links in the header section and
 * the record id size as a member. Since length and link count are constant, the writer can send
 * the header as it is.
 */
#include "mdf/v4_10/DGBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <vector>

namespace mdf_v4_10 {

DGBLOCK::DGBLOCK(int64_t nextLink, int64_t firstChannelGroupLink, int64_t dataLink, uint8_t recordIdSize)
    : BlockBase(HeaderSection("DG", kLength, kLinkCount)), recordIdSize_(recordIdSize) {
  header_.setLink(0, nextLink);
  header_.setLink(1, firstChannelGroupLink);
  header_.setLink(2, dataLink);
}

DGBLOCK::DGBLOCK(std::istream& in) : DGBLOCK(0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  // One size byte and seven reserved bytes fill the 8 bytes behind the links. They wait in locals
  // until the read is known to be complete.
  const uint8_t recordIdSize = fields.u8();
  std::array<uint8_t, 7> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  if (!fields.ok()) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  recordIdSize_ = recordIdSize;
  reserved_ = reserved;
}

std::ostream& operator<<(std::ostream& out, const DGBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u8(block.recordIdSize_);
  // The reserved bytes go back out as they were read.
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
