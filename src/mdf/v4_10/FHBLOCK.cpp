/*
 * Turns a file-history block into its 56 bytes and back. The reading constructor lets
 * readFixedBlock check identifier, length and link count, then decodes the 16 data bytes in the
 * order in which operator<< writes them, so both lists must change together. The calendar methods
 * convert through blocktime and share the stored DST offset.
 */
#include "mdf/v4_10/FHBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/BlockTime.h"

#include <vector>

namespace mdf_v4_10 {

FHBLOCK::FHBLOCK(int64_t commentLink, uint64_t timeNs, int16_t timeZoneOffsetMinutes, int64_t nextFileHistoryLink)
    : BlockBase(HeaderSection("FH", kLength, kLinkCount)), time_(timeNs), timeZoneOffset_(timeZoneOffsetMinutes) {
  // Slot 0 is the next link and slot 1 the comment, the reverse of the argument order; both are
  // int64_t, so swapped arguments would still compile.
  header_.setLink(0, nextFileHistoryLink);
  header_.setLink(1, commentLink);
}

FHBLOCK::FHBLOCK(std::istream& in) : FHBLOCK(0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint64_t time = fields.u64();
  const int16_t timeZoneOffset = fields.i16();
  const int16_t dstOffset = fields.i16();
  const uint8_t timeFlags = fields.u8();
  std::array<uint8_t, 3> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  if (!fields.ok()) {
    in.setstate(std::ios::failbit);
    return;
  }
  // Members change only once the whole block has decoded; the earlier returns keep the delegated
  // constructor's values.
  header_ = header;
  time_ = time;
  timeZoneOffset_ = timeZoneOffset;
  dstOffset_ = dstOffset;
  timeFlags_ = timeFlags;
  reserved_ = reserved;
}

void FHBLOCK::setDstOffset(bool inForce) {
  dstOffset_ = inForce ? blocktime::kDstOffsetMinutes : 0;
}

void FHBLOCK::getCalendarTime(std::tm& calendar) const {
  calendar = blocktime::toCalendar(time_, dstOffset_ != 0);
}

void FHBLOCK::setCalendarTime(const std::tm& calendar) {
  time_ = blocktime::fromCalendar(calendar);
  setDstOffset(calendar.tm_isdst > 0);
}

std::ostream& operator<<(std::ostream& out, const FHBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u64(block.time_);
  fields.i16(block.timeZoneOffset_);
  fields.i16(block.dstOffset_);
  fields.u8(block.timeFlags_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
