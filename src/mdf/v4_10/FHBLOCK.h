#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <istream>
#include <ostream>

// The file-history block "##FH": 2 links, 56 bytes.
//   24 8 next file history   32 8 comment (MD)
//   40 8 time of the change, ns since 1970 UTC   48 2 time-zone offset, min   50 2 DST offset, min
//   52 1 time flags (2: offsets valid)           53 3 reserved
namespace mdf_v4_10 {

class FHBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 56;
  static constexpr uint64_t kLinkCount = 2;

  // The comment link comes first.
  FHBLOCK(int64_t commentLink, uint64_t timeNs, int16_t timeZoneOffsetMinutes, int64_t nextFileHistoryLink);
  // Reads the block at the stream's position; on failure the stream fails and the block has
  // zero links and fields.
  explicit FHBLOCK(std::istream& in);

  void setTimeNs(uint64_t ns) { time_ = ns; }
  void setDstOffset(bool inForce);
  // The zone's offset from UTC and the daylight-saving offset in force, both in minutes.
  void setTimeOffsets(int16_t timeZoneMinutes, int16_t dstMinutes) {
    timeZoneOffset_ = timeZoneMinutes;
    dstOffset_ = dstMinutes;
  }
  void getCalendarTime(std::tm& calendar) const;
  void setCalendarTime(const std::tm& calendar);
  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setCommentLink(int64_t link) { header_.setLink(1, link); }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getCommentLink() const { return header_.getLink(1); }
  uint64_t getTimeNs() const { return time_; }
  int16_t getTimeZoneOffset() const { return timeZoneOffset_; }
  int16_t getDstOffset() const { return dstOffset_; }
  uint8_t getTimeFlags() const { return timeFlags_; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const FHBLOCK& block);

private:
  uint64_t time_;
  int16_t timeZoneOffset_;
  int16_t dstOffset_ = 0;
  uint8_t timeFlags_ = 2; // offsets valid, time not local
  std::array<uint8_t, 3> reserved_{};
};

std::ostream& operator<<(std::ostream& out, const FHBLOCK& block);

} // namespace mdf_v4_10
