// The MDF 3.30 readers on any bytes: the whole-file reader either refuses the bytes with its
// error or reads a tree; that tree written, read again and written again gives the same bytes.
// Each block's own stream reader also runs on the bytes and never reads outside them.

#include <cstdint>
#include <sstream>
#include <string>

#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/Mdf3File.h"
#include "mdf/v3_30/TXBLOCK.h"

namespace mdf3fuzz {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

template <class Block>
void readOne(const std::string& bytes) {
  std::istringstream in(bytes);
  const Block block(in);
  std::ostringstream out;
  out << block;
}

std::string written(const mdf_v3_30::Mdf3File& file) {
  std::ostringstream out;
  file.write(out);
  return out.str();
}

}  // namespace mdf3fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  mdf3fuzz::readOne<mdf_v3_30::TXBLOCK>(bytes);
  mdf3fuzz::readOne<mdf_v3_30::CCBLOCK>(bytes);
  mdf3fuzz::readOne<mdf_v3_30::CNBLOCK>(bytes);
  mdf3fuzz::readOne<mdf_v3_30::DGBLOCK>(bytes);

  mdf_v3_30::Mdf3File file;
  try {
    std::istringstream in(bytes);
    file = mdf_v3_30::Mdf3File::read(in);
  } catch (const mdf_v3_30::Mdf3FormatError&) {
    return 0;
  }
  std::string first;
  try {
    first = mdf3fuzz::written(file);
  } catch (const mdf_v3_30::Mdf3FormatError&) {
    return 0;  // a tree too large for 32-bit links
  }
  std::istringstream again(first);
  const mdf_v3_30::Mdf3File reread = mdf_v3_30::Mdf3File::read(again);
  mdf3fuzz::check(mdf3fuzz::written(reread) == first);
  return 0;
}
