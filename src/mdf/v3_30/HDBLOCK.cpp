/*
 * Converts the header block between its struct and its 208 little-endian bytes. The stream
 * constructor and operator<< go through a local buffer with the same byte offsets, so a layout
 * change has to be made in both. Texts, date and time sit in fixed-width arrays that may lack a
 * terminating zero, so they are handled by width. setDateTime and getDateTime convert between
 * std::tm and the date and time texts; neither touches timeStamp.
 */
#include "mdf/v3_30/HDBLOCK.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

// The char arrays have no initialisers in the struct, so these fills give the delegating
// constructors their defaults.
HDBLOCK::HDBLOCK() {
  std::memcpy(id, "HD", 2);
  std::memset(date, 0, sizeof date);
  std::memset(time, 0, sizeof time);
  std::memset(author, 0, sizeof author);
  std::memset(department, 0, sizeof department);
  std::memset(project, 0, sizeof project);
  std::memset(subject, 0, sizeof subject);
  std::memset(timerIdentification, 0, sizeof timerIdentification);
}

// programBlock is not a parameter and keeps the 0 from the delegated constructor. A text of 32 or
// more characters fills its field completely and leaves no terminating zero.
HDBLOCK::HDBLOCK(uint32_t firstDataGroup, uint32_t fileComment, uint16_t numberOfDataGroups, const std::tm& start,
                 const char* author, const char* department, const char* project, const char* subject,
                 uint64_t timeStamp, int16_t utcTimeOffset, uint16_t timeQualityClass,
                 const char* timerIdentification)
    : HDBLOCK() {
  this->firstDataGroup = firstDataGroup;
  this->fileComment = fileComment;
  this->numberOfDataGroups = numberOfDataGroups;
  setDateTime(start);
  bytes::copyText(this->author, sizeof this->author, author, sizeof this->author);
  bytes::copyText(this->department, sizeof this->department, department, sizeof this->department);
  bytes::copyText(this->project, sizeof this->project, project, sizeof this->project);
  setSubject(subject);
  this->timeStamp = timeStamp;
  this->utcTimeOffset = utcTimeOffset;
  this->timeQualityClass = timeQualityClass;
  bytes::copyText(this->timerIdentification, sizeof this->timerIdentification, timerIdentification,
                  sizeof this->timerIdentification);
}

// All 208 bytes arrive in one read before a field is assigned, so a failed read leaves no
// half-filled block. The block size is stored as found, not compared with 208.
HDBLOCK::HDBLOCK(std::istream& in) : HDBLOCK() {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  firstDataGroup = bytes::getU32(b + 4);
  fileComment = bytes::getU32(b + 8);
  programBlock = bytes::getU32(b + 12);
  numberOfDataGroups = bytes::getU16(b + 16);
  std::memcpy(date, b + 18, 10);
  std::memcpy(time, b + 28, 8);
  std::memcpy(author, b + 36, 32);
  std::memcpy(department, b + 68, 32);
  std::memcpy(project, b + 100, 32);
  std::memcpy(subject, b + 132, 32);
  timeStamp = bytes::getU64(b + 164);
  // getU16 yields 0 to 65535; the cast brings back the sign, so a stored 0xFFFF becomes -1.
  utcTimeOffset = static_cast<int16_t>(bytes::getU16(b + 172));
  timeQualityClass = bytes::getU16(b + 174);
  std::memcpy(timerIdentification, b + 176, 32);
}

void HDBLOCK::setDateTime(const std::tm& start) {
  // Wide enough for any int fields; only the first 10 and 8 characters are kept.
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900, so day 5, month 2, year 124 gives "05:03:2024".
  // The text is built in the buffer because snprintf adds a terminating zero, for which the
  // 10-byte date field has no room.
  std::snprintf(text, sizeof text, "%02u:%02u:%04u", static_cast<unsigned>(start.tm_mday),
                static_cast<unsigned>(start.tm_mon + 1), static_cast<unsigned>(start.tm_year + 1900));
  std::memset(date, 0, sizeof date);
  std::memcpy(date, text, ::strnlen(text, sizeof date));
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(start.tm_hour),
                static_cast<unsigned>(start.tm_min), static_cast<unsigned>(start.tm_sec));
  std::memset(time, 0, sizeof time);
  std::memcpy(time, text, ::strnlen(text, sizeof time));
}

namespace hdblock_detail {
// The number at the start of a fixed-width field, as atoi reads it; the field need not be
// zero-terminated.
int fieldNumber(const char* field, size_t width) {
  // Copying at most width characters gives atoi a terminated text. Read in place, the year of
  // "05:03:2024" would run on into the time field behind it, and "12:30:00" would turn 2024 into
  // 202412.
  return std::atoi(std::string(field, ::strnlen(field, width)).c_str());
}
}  // namespace hdblock_detail

// Numbers are taken from fixed positions and the separators are skipped unchecked: "05:03:2024"
// gives 5, 2 and 124. A date of zero bytes gives day 0, month -1 and year -1900.
void HDBLOCK::getDateTime(std::tm& out) const {
  out.tm_mday = hdblock_detail::fieldNumber(date, 2);
  out.tm_mon = hdblock_detail::fieldNumber(date + 3, 2) - 1;
  out.tm_year = hdblock_detail::fieldNumber(date + 6, 4) - 1900;
  out.tm_hour = hdblock_detail::fieldNumber(time, 2);
  out.tm_min = hdblock_detail::fieldNumber(time + 3, 2);
  out.tm_sec = hdblock_detail::fieldNumber(time + 6, 2);
}

void HDBLOCK::setSubject(const char* text) { bytes::copyText(subject, sizeof subject, text, sizeof subject); }

std::ostream& operator<<(std::ostream& os, const HDBLOCK& block) {
  uint8_t b[HDBLOCK::kSize];
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU32(b + 4, block.firstDataGroup);
  bytes::putU32(b + 8, block.fileComment);
  bytes::putU32(b + 12, block.programBlock);
  bytes::putU16(b + 16, block.numberOfDataGroups);
  std::memcpy(b + 18, block.date, 10);
  std::memcpy(b + 28, block.time, 8);
  std::memcpy(b + 36, block.author, 32);
  std::memcpy(b + 68, block.department, 32);
  std::memcpy(b + 100, block.project, 32);
  std::memcpy(b + 132, block.subject, 32);
  bytes::putU64(b + 164, block.timeStamp);
  bytes::putU16(b + 172, static_cast<uint16_t>(block.utcTimeOffset));
  bytes::putU16(b + 174, block.timeQualityClass);
  std::memcpy(b + 176, block.timerIdentification, 32);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

// Text fields are written at full width, since << would look for a terminator; zero padding is
// therefore printed too. The identifier appears as a number, 17480 for "HD" (72 + 68 * 256).
void HDBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== HDBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "data group block (pointer) = " << firstDataGroup << std::endl;
  os << "file comment (pointer) = " << fileComment << std::endl;
  os << "program block (pointer) = " << programBlock << std::endl;
  os << "number of data groups = " << numberOfDataGroups << std::endl;
  os << "date = ";
  os.write(date, sizeof date) << std::endl;
  os << "time = ";
  os.write(time, sizeof time) << std::endl;
  os << "author = ";
  os.write(author, sizeof author) << std::endl;
  os << "department = ";
  os.write(department, sizeof department) << std::endl;
  os << "project = ";
  os.write(project, sizeof project) << std::endl;
  os << "subject = ";
  os.write(subject, sizeof subject) << std::endl;
  os << "time stamp = " << timeStamp << std::endl;
  os << "UTC time offset = " << utcTimeOffset << std::endl;
  os << "time quality class = " << timeQualityClass << std::endl;
  os << "time identification = ";
  os.write(timerIdentification, sizeof timerIdentification) << std::endl;
  os << "[DEBUG] ==================== End of HDBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
