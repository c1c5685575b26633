#pragma once

#include <cstdint>
#include <ostream>

// A count of bytes that prints itself with a binary unit: B, KiB, MiB, GiB or TiB (1024
// steps; everything from 1024^4 up in TiB). The number takes the stream's precision and
// notation; the stream's width covers number and unit. The stream's internal-adjustment
// flag puts a blank between number and unit ("1.5 KiB" rather than "1.5KiB").
struct ByteSize {
  uint64_t count = 0;
};

std::ostream& operator<<(std::ostream& os, ByteSize size);
