#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "messages/XMatchPro.h"

// Encodes one block into an XMatchPro stream (see XMatchPro.h) whose decoding begins with the
// block's bytes. The input is cut into tuples at spaces, each tuple is searched in the
// dictionary for its best full or partial match, and repeated full matches at one location
// are folded into run codes.
class XMatchProCompressor : public XMatchPro {
 public:
  XMatchProCompressor(uint64_t dictionarySize, uint64_t blockSize);
  ~XMatchProCompressor() override;

  // Encodes the first blockSize bytes of [begin, end) (all of them when the input is shorter)
  // and appends the stream to out; NO_ERROR, ILLEGAL_BLOCK_SIZE or ILLEGAL_DIC_SIZE (nothing
  // written in these two cases).
  int process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) override;

 private:
  static constexpr size_t kBatchTuples = 256;

  struct SearchResult {
    uint64_t location = 0;
    unsigned type = kLiteral;
    bool run = false;
  };

  void cutBatch();
  SearchResult search(const Tuple& t);
  void encode(const Tuple& t, const SearchResult& r, bool lastOfStream, std::vector<uint8_t>& out);
  void flushPendingRun(std::vector<uint8_t>& out);
  void writeLocation(uint64_t location, int32_t k, uint64_t u);
  void emitFullGroup(std::vector<uint8_t>& out);
  void writeFinalGroup(std::vector<uint8_t>& out);

  Dictionary dictionary_;
  std::array<Tuple, kBatchTuples> batch_{};
  size_t batchSize_ = 0;

  const uint8_t* input_ = nullptr;
  uint64_t inputSize_ = 0;  // bytes to encode: the block, or less when the input is shorter
  uint64_t consumed_ = 0;
  bool endOfInput_ = false;

  uint64_t pendingRun_ = 0;  // full matches waiting to be written as one code; 0 for none
  uint64_t lastWritten_ = 0;  // location of the last written code or started run
  int32_t k_ = 1;             // location code parameters for the current count
  uint64_t u_ = 0;
  BitString bits_;
};
