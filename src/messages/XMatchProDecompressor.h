#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "messages/XMatchPro.h"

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
  // Decodes one code into current_, location_, type_ and repetitions_; NO_ERROR or an error.
  int decodeCode();
  // Writes the current tuple repetitions_ times; returns false when the output limit is hit.
  bool outputTuples(bool checkBlockPerTuple, std::vector<uint8_t>& out, uint64_t outStart);
  int decodeAll(uint64_t outStart, std::vector<uint8_t>& out);
  void startBlock();

  // The next 64 bits of the input from the position, first bit highest, zeros past its end.
  uint64_t window() const {
    const uint64_t byte = position_ >> 3;
    if (byte + 8 > inputBytes_) return windowNearEnd();
    uint64_t w;
    std::memcpy(&w, input_ + byte, 8);
    return __builtin_bswap64(w) << (position_ & 7);
  }
  uint64_t windowNearEnd() const;
  bool exhausted() const { return position_ >= totalBits_; }

  Dictionary dictionary_;
  const uint8_t* input_ = nullptr;
  uint64_t inputBytes_ = 0;
  uint64_t totalBits_ = 0;
  uint64_t position_ = 0;  // bits read
  uint64_t written_ = 0;   // bytes of the output in use
  Tuple current_;
  uint64_t location_ = 0;
  unsigned type_ = kLiteral;
  uint64_t repetitions_ = 1;
  uint64_t blockBytes_ = 0;
  uint64_t outputLimit_ = std::numeric_limits<uint64_t>::max();
};
