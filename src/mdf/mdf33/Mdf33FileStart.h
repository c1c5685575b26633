#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>

#include "conversion/base/TraceFileBase.h"
#include "mdf/v3_30/TXBLOCK.h"

// The start that both MDF 3.3 writers give their files: the identification block at 0, the
// header block at 64 and the file comment at 272, then the first data group behind the comment.
namespace mdf33 {

constexpr const char* kProgramId = "ZE_RIZ  ";
constexpr const char* kAuthor = "Harvold Ostrelin GmbH";
constexpr const char* kOrganisation = "Tavrelo";
constexpr const char* kProject = "Tavrelo";
constexpr const char* kTimerIdentification = "FERROWYN logger time";
constexpr uint16_t kTimeQualityClass = 10;
constexpr uint32_t kFileCommentOffset = 64 + 208;

// Time of the records: a 32-bit count of 10 µs since the file's first time stamp.
constexpr uint64_t kTicksPerMicrosecond10 = 10;
constexpr uint64_t kLongestTime = 0xFFFFFFFFULL;
constexpr double kSecondsPerTick = 1e-5;

// Writes the identification, header and file-comment blocks. start is the calendar time of the
// first time stamp in the writer's zone; firstTimeStamp is in UTC microseconds.
// utcHourOffset is the header's UTC offset of that zone in whole hours.
void writeFileStart(std::ostream& os, uint16_t numberOfDataGroups, const std::tm& start, uint64_t firstTimeStamp,
                    const mdf_v3_30::TXBLOCK& fileComment, int16_t utcHourOffset = 0);

// The header's UTC offset, in whole hours, of the writer's zone at the file's first time stamp,
// daylight saving included (CET in July is +2), so that the header's local date and time less
// the offset is its UTC time stamp. The header has no place for minutes: a zone such as India's
// (+5:30) is written with its whole hours toward zero and a warning; a zone text that cannot
// convert the time gives 0, as the header's date is UTC then.
int16_t utcHourOffsetOf(const TraceFileBase& writer, uint64_t firstTimeStamp, const char* method);

}  // namespace mdf33
