// MDF 4.10 data, list, zipped, attachment, event and hierarchy blocks read from any bytes: a
// block that reads writes back the bytes it was read from (the header's reserved word zeroed),
// reads again and writes the same bytes (write, read, write); a damaged block fails the stream
// and nothing more. Zipped data inflates within its limit or gives its error, and what it gives
// zips and unzips back.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/DataZip.h"
#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/RDBLOCK.h"
#include "mdf/v4_10/SDBLOCK.h"
#include "mdf/v4_10/V4BlockDumps.h"

namespace mdf4blocksfuzz {

constexpr uint64_t kUnzipLimit = 1 << 20;

void check(bool condition) {
  if (!condition) std::abort();
}

template <typename Block>
std::string bytesOf(const Block& block) {
  std::ostringstream out;
  out << block;
  return out.str();
}

template <typename Block>
void roundTrip(const std::string& input) {
  std::istringstream in(input);
  const Block block(in);
  std::ostringstream dump;
  mdf_v4_10::print(block, dump);
  if (in.fail()) {
    return;
  }
  const std::string first = bytesOf(block);
  check(first.size() == block.calcLength());
  // Byte-exact apart from the header's reserved word, which the blocks write as zero.
  std::string expected = input.substr(0, first.size());
  check(expected.size() == first.size());
  expected.replace(4, 4, 4, '\0');
  check(expected == first);
  std::istringstream again(first);
  const Block reread(again);
  check(!again.fail());
  check(bytesOf(reread) == first);
}

void unzipRoundTrip(const std::string& input) {
  std::istringstream in(input);
  const mdf_v4_10::DZBLOCK block(in);
  if (in.fail()) {
    return;
  }
  std::vector<uint8_t> data;
  try {
    data = mdf_v4_10::unzipData(block, kUnzipLimit);
  } catch (const mdf_v4_10::DataZipError&) {
    return;
  }
  check(data.size() == block.getUnzippedLength());
  const mdf_v4_10::DZBLOCK rezipped = mdf_v4_10::zipData(block.getUnzippedBlockType(), data.data(), data.size(),
                                                         block.getZipType(), block.getZipParameter());
  check(mdf_v4_10::unzipData(rezipped, kUnzipLimit) == data);
}

} // namespace mdf4blocksfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mdf4blocksfuzz;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 10) {
    case 0: roundTrip<mdf_v4_10::DTBLOCK>(input); break;
    case 1: roundTrip<mdf_v4_10::SDBLOCK>(input); break;
    case 2: roundTrip<mdf_v4_10::RDBLOCK>(input); break;
    case 3: roundTrip<mdf_v4_10::DLBLOCK>(input); break;
    case 4: roundTrip<mdf_v4_10::HLBLOCK>(input); break;
    case 5: roundTrip<mdf_v4_10::DZBLOCK>(input); break;
    case 6: roundTrip<mdf_v4_10::ATBLOCK>(input); break;
    case 7: roundTrip<mdf_v4_10::EVBLOCK>(input); break;
    case 8: roundTrip<mdf_v4_10::CHBLOCK>(input); break;
    default: unzipRoundTrip(input); break;
  }
  return 0;
}
