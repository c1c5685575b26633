// The data stream a data link names (a data block, a DZ block, or data lists of those) read from
// any bytes: a stream that reads is written again through a data stream (zipped or plain, in
// blocks of a size the input picks), reads back as the same bytes, and writing what was read
// back gives the same file bytes (write, read, write). A damaged stream gives its error and
// nothing more; what is read never exceeds the limit.
//
// Input: byte 0 bit 0 signal data ("SD") instead of records ("DT"), bit 1 zipped; byte 1 the
// record length - 1 (low 6 bits); byte 2 the block limit in 32-byte steps - 1 (low 4 bits); the
// rest is the file, whose stream starts at offset 8.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/v4_10/HeaderSection.h"

namespace mdf4datastreamfuzz {

constexpr uint64_t kReadLimit = 1 << 20;
constexpr int64_t kStreamStart = 8;

void check(bool condition) {
  if (!condition) std::abort();
}

// The file of eight zero bytes and the stream of data behind them; the stream's link.
std::string writeStream(const std::vector<uint8_t>& data, const char* letters, bool zipped, std::size_t recordLength,
                        std::size_t blockLimit, int64_t& link) {
  std::ostringstream out;
  out << std::string(kStreamStart, '\0');
  mdf41::MDFDataStream stream(letters, &out, blockLimit);
  stream.setZipped(zipped);
  for (std::size_t at = 0; at < data.size(); at += recordLength) {
    stream.startItem();
    stream.append(data.data() + at, std::min(recordLength, data.size() - at));
  }
  check(!stream.failed());
  const uint64_t end = static_cast<uint64_t>(out.tellp());
  const uint8_t gap = mdf_v4_10::calcPadding(end);
  mdf_v4_10::writePadding(out, gap);
  int64_t position = static_cast<int64_t>(end + gap);
  link = stream.place(position);
  stream.write(out);
  check(static_cast<uint64_t>(position) == out.str().size());
  return out.str();
}

} // namespace mdf4datastreamfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mdf4datastreamfuzz;
  if (size < 3) return 0;
  const char* letters = (data[0] & 1) != 0 ? "SD" : "DT";
  const bool zipped = (data[0] & 2) != 0;
  const std::size_t recordLength = (data[1] & 63) + 1;
  const std::size_t blockLimit = ((data[2] & 15) + 1) * 32;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
  std::vector<uint8_t> stream;
  try {
    stream = mdf41::readDataStream(in, kStreamStart, letters, kReadLimit);
  } catch (const mdf41::DataStreamError&) {
    return 0;
  }
  check(stream.size() <= kReadLimit);
  int64_t link = 0;
  const std::string file = writeStream(stream, letters, zipped, recordLength, blockLimit, link);
  std::istringstream again(file);
  const std::vector<uint8_t> reread = mdf41::readDataStream(again, link, letters, kReadLimit);
  check(reread == stream);
  int64_t link2 = 0;
  check(writeStream(reread, letters, zipped, recordLength, blockLimit, link2) == file);
  check(link2 == link);
  return 0;
}
