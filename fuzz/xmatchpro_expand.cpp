// XMatchPro expansion of outside bytes. Byte 0 picks the dictionary size, bytes 1 and 2 give
// the block size (big-endian), the rest is the stream. Any stream expands without failing and
// within the size bound; an output limit gives a prefix of the unlimited output; and the same
// bytes taken as data compress into a stream that expands back to them.
//
// Seeds (corpus/xmatchpro_expand): the three header bytes followed by the compressor's stream
// of the codec tests' fixtures (text cut at spaces, repeated four-byte units, zero bytes, trace
// records with sync words), some with the header of another dictionary size.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "messages/containers/XMatchProCompressor.h"
#include "messages/containers/XMatchProDecompressor.h"

namespace {
constexpr uint64_t kDictionarySizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 3072, 4096};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint64_t dictionary = kDictionarySizes[data[0] % 10];
  const uint64_t block = uint64_t(data[1]) << 8 | data[2];
  const uint8_t* begin = data + 3;
  const uint8_t* end = data + size;
  const size_t n = size - 3;

  XMatchProDecompressor decoder(dictionary, block);
  std::vector<uint8_t> out;
  const int rc = decoder.process(begin, end, out);
  if (block < 4 && (rc != XMatchPro::ILLEGAL_BLOCK_SIZE || !out.empty())) std::abort();
  // A code of 13 bits yields at most 255 four-byte tuples; one more code may be read at the end.
  if (out.size() > n * 8 / 13 * 1020 + 1024) std::abort();

  XMatchProDecompressor limited(dictionary, block);
  limited.setOutputLimit(block + 64);
  std::vector<uint8_t> front;
  limited.process(begin, end, front);
  if (front.size() > out.size() || !std::equal(front.begin(), front.end(), out.begin())) std::abort();

  if (n >= 4) {
    XMatchProCompressor encoder(dictionary, n);
    std::vector<uint8_t> stream;
    if (encoder.process(begin, end, stream) != XMatchPro::NO_ERROR) std::abort();
    XMatchProDecompressor back(dictionary, n);
    std::vector<uint8_t> expanded;
    back.process(stream.data(), stream.data() + stream.size(), expanded);
    if (expanded.size() < n || !std::equal(begin, end, expanded.begin())) std::abort();
  }
  return 0;
}
