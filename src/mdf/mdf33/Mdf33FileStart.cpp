#include "mdf/mdf33/Mdf33FileStart.h"

#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/IDBLOCK.h"

namespace mdf33 {

void writeFileStart(std::ostream& os, uint16_t numberOfDataGroups, const std::tm& start, uint64_t firstTimeStamp,
                    const mdf_v3_30::TXBLOCK& fileComment, int16_t utcHourOffset) {
  const mdf_v3_30::IDBLOCK id(kProgramId, 0);
  const mdf_v3_30::HDBLOCK header(kFileCommentOffset + fileComment.blockSize, kFileCommentOffset, numberOfDataGroups,
                                  start, kAuthor, kOrganisation, kProject, nullptr, firstTimeStamp * 1000, utcHourOffset,
                                  kTimeQualityClass, kTimerIdentification);
  os << id << header << fileComment;
}

}  // namespace mdf33
