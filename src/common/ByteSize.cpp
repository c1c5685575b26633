#include "common/ByteSize.h"

#include <cstring>

std::ostream& operator<<(std::ostream& os, ByteSize size) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  uint64_t divisor = 1;
  while (unit < 4 && (divisor << 10) <= size.count) {
    ++unit;
    divisor <<= 10;
  }
  const bool blank = (os.flags() & std::ios_base::internal) != 0;
  std::streamsize width = os.width();
  std::streamsize unitWidth = static_cast<std::streamsize>(std::strlen(kUnits[unit])) + (blank ? 1 : 0);
  if (width > 0 && unitWidth < width) width -= unitWidth;
  os.width(width);
  os << static_cast<double>(size.count) / static_cast<double>(divisor);
  if (blank) os << ' ';
  os << kUnits[unit];
  return os;
}
