#include "mdf/v4_10/SIBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <vector>

namespace mdf_v4_10 {

SIBLOCK::SIBLOCK() : BlockBase(HeaderSection("SI", kLength, kLinkCount)) {}

SIBLOCK::SIBLOCK(uint8_t sourceType, uint8_t busType, bool simulated, int64_t nameLink, int64_t pathLink)
    : SIBLOCK() {
  sourceType_ = sourceType;
  busType_ = busType;
  setSimulated(simulated);
  header_.setLink(0, nameLink);
  header_.setLink(1, pathLink);
}

SIBLOCK::SIBLOCK(std::istream& in) : SIBLOCK() {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  SIBLOCK read;
  read.sourceType_ = fields.u8();
  read.busType_ = fields.u8();
  read.flags_ = fields.u8();
  for (uint8_t& byte : read.reserved_) {
    byte = fields.u8();
  }
  if (!fields.ok()) {
    in.setstate(std::ios::failbit);
    return;
  }
  read.header_ = header;
  *this = read;
}

void SIBLOCK::setSimulated(bool simulated) {
  if (simulated && sourceType_ != kSourceTool) {
    flags_ = static_cast<uint8_t>(flags_ | 0x1);
  } else {
    flags_ = static_cast<uint8_t>(flags_ & ~0x1);
  }
}

std::ostream& operator<<(std::ostream& out, const SIBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u8(block.sourceType_);
  fields.u8(block.busType_);
  fields.u8(block.flags_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
