/*
 * Streams the three opening blocks of an MDF 3.3 file and works out the whole-hour UTC offset that
 * its caller can pass into the header.
 */
#include "mdf/mdf33/Mdf33FileStart.h"

#include <string>

#include "common/LogInstance.h"

#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/IDBLOCK.h"

namespace mdf33 {

void writeFileStart(std::ostream& os, uint16_t numberOfDataGroups, const std::tm& start, uint64_t firstTimeStamp,
                    const mdf_v3_30::TXBLOCK& fileComment, int16_t utcHourOffset) {
  const mdf_v3_30::IDBLOCK id(kProgramId, 0);
  // The first data group's offset follows from the comment's size: a 100-byte comment at 272 puts
  // it at 372. The time stamp goes from microseconds to nanoseconds.
  const mdf_v3_30::HDBLOCK header(kFileCommentOffset + fileComment.blockSize, kFileCommentOffset, numberOfDataGroups,
                                  start, kAuthor, kOrganisation, kProject, nullptr, firstTimeStamp * 1000, utcHourOffset,
                                  kTimeQualityClass, kTimerIdentification);
  os << id << header << fileComment;
}

int16_t utcHourOffsetOf(const TraceFileBase& writer, uint64_t firstTimeStamp, const char* method) {
  ZoneOffsets offsets;
  // A zone that cannot convert the start leaves the header's date in UTC, with offset 0.
  if (!writer.zoneOffsetsOf(firstTimeStamp, offsets)) return 0;
  const int32_t total = offsets.totalSeconds();
  // Integer division drops the fraction toward zero: -12600 s is reported as -210 minutes and
  // stored as -3 h, not -4.
  if (total % 3600 != 0) {
    LogInstance().logWarning(method, "UTC offset of " + std::to_string(total / 60) +
                                         " minutes has no whole hours: the MDF 3.30 header holds " +
                                         std::to_string(total / 3600) + " h");
  }
  return static_cast<int16_t>(total / 3600);
}

}  // namespace mdf33
