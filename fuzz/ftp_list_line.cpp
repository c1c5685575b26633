// FTP listing lines: any bytes parse without reading outside the line, and an accepted entry's
// name is a non-empty part of the line with sane flags.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "communication/ftp/FtpListParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so that a read past the line's end is caught.
  std::unique_ptr<char[]> line(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(line.get(), data, size);
  FtpListEntry entry;
  if (parseFtpListLine(entry, line.get(), size) != 1) return 0;
  if (entry.name == nullptr || entry.nameLength <= 0) std::abort();
  if (entry.name < line.get() || entry.name + entry.nameLength > line.get() + size) std::abort();
  if (entry.tryCwd < 0 || entry.tryCwd > 2 || entry.tryRetr < 0 || entry.tryRetr > 2) std::abort();
  if (entry.sizeType == 1 && entry.size < 0) std::abort();
  return 0;
}
