#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "messages/containers/XMatchPro.h"

// Expands one XMatchPro stream (see XMatchPro.h). The input is outside data: every bit read is
// bounded by the input (bits past its end read as zeros), every code consumes at least one
// bit and yields at most 255 tuples, so the output is bounded by the input size, and an
// output limit can bound it further. Corrupt input decodes into wrong bytes but never fails
// here: the caller checks what it expects in them.
//
// The output ends in a few surplus bytes that the encoder's padding decodes into; callers take
// what they need from the front.
class XMatchProDecompressor : public XMatchPro {
 public:
  XMatchProDecompressor(uint64_t dictionarySize, uint64_t blockSize);
  ~XMatchProDecompressor() override;

  // Decodes the whole input; NO_ERROR, ILLEGAL_BLOCK_SIZE, ILLEGAL_DIC_SIZE (nothing written in
  // these two cases) or a decoding error. An empty input yields nothing.
  int process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) override;

  // Decoding stops once this many bytes have been appended in one call (the result is then
  // NO_ERROR): callers that know how much they need save the work and memory of the rest.
  void setOutputLimit(uint64_t maxBytes) { outputLimit_ = maxBytes; }
  uint64_t getOutputLimit() const { return outputLimit_; }

 private:
  // The whole decoding loop; its state lives in locals so that the stores into the output do
  // not make the compiler reload it from the object after every byte.
  int decodeAll(const uint8_t* input, uint64_t inputBytes, uint64_t outStart, std::vector<uint8_t>& out);

  // The decoder's dictionary storage, kept between calls: tuples packed as Dictionary::pack
  // does, by entry number, and the entry numbers in location order (see XMatchPro::Dictionary,
  // whose update rule the loop applies).
  std::vector<uint64_t> entries_;
  std::vector<uint16_t> order_;
  uint64_t outputLimit_ = std::numeric_limits<uint64_t>::max();
};
