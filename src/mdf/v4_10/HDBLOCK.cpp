/*
 * Converts the 104-byte header block between its members and stream bytes. Six links go first,
 * then 32 data bytes: an 8-byte time, two 2-byte offsets, four single bytes and two doubles.
 * operator<< and the reading constructor must walk these fields in the same order. The links stay
 * in the base class's header, where a caller can still set them until the block is written.
 */
#include "mdf/v4_10/HDBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/BlockTime.h"

#include <vector>

namespace mdf_v4_10 {

HDBLOCK::HDBLOCK(int64_t firstFileHistoryLink, int64_t firstDataGroupLink, uint64_t startTimeNs,
                 int16_t timeZoneOffsetMinutes, uint8_t timeClass)
    : BlockBase(HeaderSection("HD", kLength, kLinkCount)),
      startTime_(startTimeNs),
      timeZoneOffset_(timeZoneOffsetMinutes),
      timeClass_(timeClass) {
  header_.setLink(0, firstDataGroupLink);
  header_.setLink(1, firstFileHistoryLink);
}

HDBLOCK::HDBLOCK(std::istream& in) : HDBLOCK(0, 0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readFixedBlock(in, header_.getId(), kLength, kLinkCount, header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint64_t startTime = fields.u64();
  const int16_t timeZoneOffset = fields.i16();
  const int16_t dstOffset = fields.i16();
  const uint8_t timeFlags = fields.u8();
  const uint8_t timeClass = fields.u8();
  const uint8_t flags = fields.u8();
  const uint8_t reserved = fields.u8();
  const double startAngle = fields.f64();
  const double startDistance = fields.f64();
  if (!fields.ok()) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  startTime_ = startTime;
  timeZoneOffset_ = timeZoneOffset;
  dstOffset_ = dstOffset;
  timeFlags_ = timeFlags;
  timeClass_ = timeClass;
  flags_ = flags;
  reserved_ = reserved;
  startAngle_ = startAngle;
  startDistance_ = startDistance;
}

void HDBLOCK::setDstOffset(bool inForce) {
  // Replaces whatever offset was stored: after setTimeOffsets(60, 30), a call with true stores
  // kDstOffsetMinutes and the 30 is lost.
  dstOffset_ = inForce ? blocktime::kDstOffsetMinutes : 0;
}

void HDBLOCK::getCalendarTime(std::tm& calendar) const {
  // Any nonzero offset counts as DST in force; its size is not passed on.
  calendar = blocktime::toCalendar(startTime_, dstOffset_ != 0);
}

void HDBLOCK::setCalendarTime(const std::tm& calendar) {
  startTime_ = blocktime::fromCalendar(calendar);
  // tm_isdst is positive for DST, 0 for none and negative for unknown, so unknown stores an offset
  // of 0. The time-zone offset is left alone.
  setDstOffset(calendar.tm_isdst > 0);
}

std::ostream& operator<<(std::ostream& out, const HDBLOCK& block) {
  blockio::FieldWriter fields;
  fields.links(block.getHeader().getLinks());
  fields.u64(block.getStartTime());
  fields.i16(block.getTimeZoneOffset());
  fields.i16(block.getDstOffset());
  fields.u8(block.getTimeFlags());
  fields.u8(block.getTimeClass());
  fields.u8(block.getFlags());
  fields.u8(block.reserved_);
  fields.f64(block.getStartAngle());
  fields.f64(block.getStartDistance());
  out << block.getHeader();
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
