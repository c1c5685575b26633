#include "mdf/v4_10/SRBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <vector>

namespace mdf_v4_10 {

SRBLOCK::SRBLOCK(uint64_t cycleCount, double interval, uint8_t syncType, int64_t dataLink, int64_t nextLink)
    : BlockBase(HeaderSection("SR", kLength, kLinkCount)), cycleCount_(cycleCount), interval_(interval), syncType_(syncType) {
  header_.setLink(0, nextLink);
  header_.setLink(1, dataLink);
}

SRBLOCK::SRBLOCK(std::istream& in) : SRBLOCK(0, 0.0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  SRBLOCK read(0, 0.0, 0, 0, 0);
  read.cycleCount_ = fields.u64();
  read.interval_ = fields.f64();
  read.syncType_ = fields.u8();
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

std::ostream& operator<<(std::ostream& out, const SRBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u64(block.cycleCount_);
  fields.f64(block.interval_);
  fields.u8(block.syncType_);
  fields.u8(block.flags_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
