#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <ostream>

// MDF 3.30 header block "HD", 208 bytes:
//
//    0  2  "HD"          2  2  block size 208
//    4  4  first data group link    8  4  file comment link   12  4  program block link (0)
//   16  2  number of data groups
//   18 10  date DD:MM:YYYY          28  8  time HH:MM:SS (neither zero-terminated)
//   36 32  author   68 32  organization   100 32  project   132 32  subject
//  164  8  time stamp, ns since 1970   172  2  UTC offset in hours (signed)
//  174  2  time quality class          176 32  timer identification
namespace mdf_v3_30 {

struct HDBLOCK {
  static constexpr uint16_t kSize = 208;

  char id[2];
  uint16_t blockSize = kSize;
  uint32_t firstDataGroup = 0;
  uint32_t fileComment = 0;
  uint32_t programBlock = 0;
  uint16_t numberOfDataGroups = 0;
  char date[10];
  char time[8];
  char author[32];
  char department[32];
  char project[32];
  char subject[32];
  uint64_t timeStamp = 0;
  int16_t utcTimeOffset = 0;
  uint16_t timeQualityClass = 0;
  char timerIdentification[32];

  // Identifier and size; every other field zero.
  HDBLOCK();
  // subject and timerIdentification may be null (their fields stay zero). The date and time
  // come from start as given (local or UTC is the caller's choice); timeStamp is not derived
  // from it.
  HDBLOCK(uint32_t firstDataGroup, uint32_t fileComment, uint16_t numberOfDataGroups, const std::tm& start,
          const char* author, const char* department, const char* project, const char* subject,
          uint64_t timeStamp, int16_t utcTimeOffset, uint16_t timeQualityClass, const char* timerIdentification);
  // Reads 208 bytes; on a short read the stream is bad and the fields stay default.
  explicit HDBLOCK(std::istream& in);

  void setDateTime(const std::tm& start);
  // The date and time texts as numbers (day, month - 1, year - 1900, hours, minutes, seconds);
  // the other members of out are left as they were.
  void getDateTime(std::tm& out) const;
  void setSubject(const char* text);

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const HDBLOCK& block);

}  // namespace mdf_v3_30
