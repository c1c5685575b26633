#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <cstdint>
#include <ctime>
#include <istream>
#include <ostream>

// The header block "##HD": 6 links, 104 bytes.
//   24..64 links: first data group, first file history, first channel hierarchy, first
//          attachment, first event, comment (TX or MD)
//   72  8 start time, ns since 1970 UTC      80 2 time-zone offset, min   82 2 DST offset, min
//   84  1 time flags (2: offsets valid)      85 1 time quality class      86 1 flags   87 1 reserved
//   88  8 start angle, rad (double)          96 8 start distance, m (double)
namespace mdf_v4_10 {

class HDBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 104;
  static constexpr uint64_t kLinkCount = 6;

  // The file-history link comes before the data-group link.
  HDBLOCK(int64_t firstFileHistoryLink, int64_t firstDataGroupLink, uint64_t startTimeNs,
          int16_t timeZoneOffsetMinutes, uint8_t timeClass);
  // Reads the block at the stream's position; on failure the stream fails and the block has
  // zero links and fields.
  explicit HDBLOCK(std::istream& in);

  void setStartTime(uint64_t ns) { startTime_ = ns; }
  void setDstOffset(bool inForce);
  // The zone's offset from UTC and the daylight-saving offset in force, both in minutes.
  void setTimeOffsets(int16_t timeZoneMinutes, int16_t dstMinutes) {
    timeZoneOffset_ = timeZoneMinutes;
    dstOffset_ = dstMinutes;
  }
  // Start time as a UTC calendar time; its DST flag is set while a DST offset is stored.
  void getCalendarTime(std::tm& calendar) const;
  // Start time from a calendar time read as the host's local time.
  void setCalendarTime(const std::tm& calendar);

  void setFirstDataGroupLink(int64_t link) { header_.setLink(0, link); }
  void setFirstFileHistoryLink(int64_t link) { header_.setLink(1, link); }
  void setFirstChannelHierarchyLink(int64_t link) { header_.setLink(2, link); }
  void setFirstAttachmentLink(int64_t link) { header_.setLink(3, link); }
  void setFirstEventLink(int64_t link) { header_.setLink(4, link); }
  void setCommentLink(int64_t link) { header_.setLink(5, link); }

  int64_t getFirstDataGroupLink() const { return header_.getLink(0); }
  int64_t getFirstFileHistoryLink() const { return header_.getLink(1); }
  int64_t getFirstChannelHierarchyLink() const { return header_.getLink(2); }
  int64_t getFirstAttachmentLink() const { return header_.getLink(3); }
  int64_t getFirstEventLink() const { return header_.getLink(4); }
  int64_t getCommentLink() const { return header_.getLink(5); }
  uint64_t getStartTime() const { return startTime_; }
  int16_t getTimeZoneOffset() const { return timeZoneOffset_; }
  int16_t getDstOffset() const { return dstOffset_; }
  uint8_t getTimeFlags() const { return timeFlags_; }
  uint8_t getTimeClass() const { return timeClass_; }
  uint8_t getFlags() const { return flags_; }
  double getStartAngle() const { return startAngle_; }
  double getStartDistance() const { return startDistance_; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const HDBLOCK& block);

private:
  uint64_t startTime_;
  int16_t timeZoneOffset_;
  int16_t dstOffset_ = 0;
  uint8_t timeFlags_ = 2; // offsets valid, time not local
  uint8_t timeClass_;
  uint8_t flags_ = 0;
  uint8_t reserved_ = 0;
  double startAngle_ = 0.0;
  double startDistance_ = 0.0;
};

std::ostream& operator<<(std::ostream& out, const HDBLOCK& block);

} // namespace mdf_v4_10
