#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "messages/containers/XMatchPro.h"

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

  // The index of large dictionaries: for each kind of key (the whole tuple, or the bytes of
  // one partial match type) a hash table of chains through all placements of this call, latest
  // first. Entries are known by their dictionary stamps.
  enum KeyKind { kKeyFull, kKey012, kKey123, kKey023, kKey013, kKey01, kKey23, kKey12, kKeyKinds };
  static uint64_t keyOf(int kind, uint64_t packed);
  static bool indexes(int kind, uint64_t length);
  void startIndex(uint64_t tuples);
  void indexEntry(uint32_t stamp, uint64_t packed);
  // The latest addressable entry with the key, 0 for none; stamps below floor are gone.
  uint32_t findLatest(int kind, uint64_t key, uint32_t floor) const;

  void cutBatch();
  SearchResult search(const Tuple& t);
  void encode(const Tuple& t, const SearchResult& r, bool lastOfStream);
  void flushPendingRun();
  void writeLocation(uint64_t location, int32_t k, uint64_t u);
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
  // Codes go into a 64-bit accumulator, first bit highest; each full group of 64 bits is
  // stored as eight bytes straight into the output, which is sized ahead.
  struct BitWriter {
    std::vector<uint8_t>* out = nullptr;
    size_t written = 0;  // bytes of *out in use
    uint64_t bits = 0;   // the low count bits are pending
    int32_t count = 0;   // always below 64

    // The low n bits of v (n below 64, v below 2^n).
    void put(uint64_t v, int32_t n) {
      const int32_t room = 64 - count;
      if (n < room) {
        bits = (bits << n) | v;
        count += n;
        return;
      }
      const int32_t rest = n - room;
      store((bits << room) | (v >> rest));  // count > 0 here, so room < 64
      bits = rest ? v & ((uint64_t(1) << rest) - 1) : 0;
      count = rest;
    }
    void store(uint64_t group) {
      if (written + 8 > out->size()) out->resize(out->size() * 2 + 64);
      uint8_t* p = out->data() + written;
      for (int i = 0; i < 8; ++i) p[i] = uint8_t(group >> (56 - 8 * i));
      written += 8;
    }
  };
  BitWriter bits_;

  std::vector<uint32_t> heads_;   // kKeyKinds tables of 2^kIndexBits chain heads
  std::vector<uint32_t> chain_;   // per stamp of this call and kind: the previous stamp
  std::vector<uint64_t> packed_;  // per stamp of this call: the tuple
  std::vector<uint8_t> live_;     // per stamp of this call: still addressable
  bool indexed_ = false;          // this call searches through the index
  uint32_t base_ = 1;             // the first stamp of this call
  uint32_t nextStamp_ = 1;
};
