#pragma once

// XMatchPro block compression of container payloads.
//
// The data of a block is cut into tuples of one to four bytes; every tuple shorter than four
// bytes ends with a space (0x20). Each tuple is coded against a small move-to-front dictionary
// of recent tuples that encoder and decoder update by the same rule, so the stream carries no
// header, no length and no dictionary: dictionary size and block size come from outside
// (containers use 16 and their block-size field).
//
// Bits are packed most significant bit first, codes run across byte boundaries. One code:
//   1 <literal-length code> <bytes>    literal tuple
//       "1" one space; "001" 1 byte + space; "0001" 2 bytes + space; "0000" 3 bytes + space;
//       "01" 4 bytes
//   0 <location> <match-type code> [<bytes of the positions that do not match>]
//       location: truncated binary over the C addressable entries
//       match type (mask, bit 3 = byte 0, 1 = byte taken from the entry):
//       15 "1", 14 "010", 7 "000", 12 "0010", 3 "001100", 6 "001101", 11 "001110",
//       13 "001111"; "011" is a run of full matches at the location, followed by the count
//       (8 bits at location 0, else 2 bits: "00" 4, "01" 5, "10" 2, "11" 3)
// The encoder writes 8-byte groups; the last group is padded with zero bits to 32 or 64 bits,
// or is the single byte 0x08 when no bits are left. A decoder turns that padding into a few
// surplus bytes behind the data, which callers ignore. After the tuples of a block reach the
// block size both ends start again from the initial dictionary.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <vector>

class XMatchPro {
 public:
  // Results of process.
  enum ErrorCode : int {
    NO_ERROR = 0,
    INCOMPLETE_PARAMETER_LIST = 1,  // returned by neither coder
    ILLEGAL_BLOCK_SIZE = 2,         // block size below 4
    ILLEGAL_DIC_SIZE = 3,           // dictionary size not in the allowed list
    ILLEGAL_TUPLE_LENGTH = 4,       // returned by neither coder
    DECOMP_MATCH_TYPE_NOT_FOUND = 5,
    DECOMP_ILEGAL_DIC_LOCATION = 6,
  };

  static constexpr uint8_t kSpace = 0x20;
  static constexpr unsigned kFullMatch = 15;  // match type of a full match and of run members
  static constexpr unsigned kLiteral = 0;     // match type recorded for literal tuples

  // Up to four bytes; byte i sits in bits 8i..8i+7 of the word, bits beyond the length are 0.
  struct Tuple {
    uint64_t length = 0;
    uint64_t word = 0;

    void append(uint8_t byte) {
      if (length >= 4) return;  // a tuple never holds more than four bytes
      word |= uint64_t(byte) << (8 * length);
      ++length;
    }
    uint8_t byte(uint64_t i) const { return i < length ? uint8_t(word >> (8 * i)) : 0; }
    uint8_t lastByte() const { return length ? byte(length - 1) : 0; }
    void reset(uint64_t n = 0) {
      length = n;
      word = 0;
    }
    void writeTo(std::vector<uint8_t>& out) const {
      for (uint64_t i = 0; i < length; ++i) out.push_back(byte(i));
    }
    bool operator==(const Tuple&) const = default;
  };

  // A bit sequence of up to 128 bits, first bit first, held in one integer. Reading past the
  // end gives zero bits; dropping more bits than held leaves it empty. For building and taking
  // apart streams by hand (tests, diagnostics); the coders read and write their bits inline.
  class BitString {
   public:
    static constexpr int32_t kCapacity = 128;

    int32_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    void clear() {
      bits_ = 0;
      length_ = 0;
    }
    void appendBit(bool bit) { write(bit ? 1 : 0, 1); }
    // Appends another bit string (the whole of it, while the total stays within 128 bits).
    void append(const BitString& other);
    // Appends the low n bits of v (n <= 64), most significant first; n = 0 writes nothing.
    void write(uint64_t v, int32_t n);
    // The first n bits (n <= 64) as a number, the first bit most significant.
    uint64_t peek(int32_t n) const;
    void drop(int32_t n);
    uint64_t take(int32_t n) {
      const uint64_t v = peek(n);
      drop(n);
      return v;
    }
    // "0" and "1" characters, for tests and diagnostics.
    std::string toString() const;

   private:
    unsigned __int128 bits_ = 0;  // the sequence in the low length_ bits, first bit highest
    int32_t length_ = 0;
  };

  XMatchPro(uint64_t dictionarySize, uint64_t blockSize);
  virtual ~XMatchPro();
  XMatchPro(const XMatchPro&) = delete;
  XMatchPro& operator=(const XMatchPro&) = delete;

  // Codes the bytes [begin, end) and appends the result to out; returns an ErrorCode. Each
  // call is one stream: the whole working state starts afresh.
  virtual int process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) = 0;

  uint64_t getDictionarySize() const { return dictionarySize_; }
  uint64_t getBlockSize() const { return blockSize_; }

  // The name of an error code; "invalid" for a code that has none.
  static const char* errorToString(int code);
  // 16, 32, ... 4096, and 3072.
  static bool isAllowedDictionarySize(uint64_t size);

  // Diagnostics only. The parser (cutting at spaces) and hardware modes are always on.
  void printParameters(std::ostream& os) const;
  // "[count] " and the bytes as characters, "?" for each byte that is not printable.
  static void printBytes(std::ostream& os, size_t count, const uint8_t* bytes);

 protected:
  // NO_ERROR, ILLEGAL_BLOCK_SIZE or ILLEGAL_DIC_SIZE.
  int checkParameters() const;

  // Number of bits k of a location code and the count u of short codes for C locations:
  // locations below u take k - 1 bits, the others k bits (as location + u).
  static void locationCodeParameters(uint64_t count, int32_t& k, uint64_t& u);

  // The dictionary both coders keep in step. Entries 0 .. count()-1 are addressable, most
  // recently placed first. Every update removes at most one entry and places the new tuple at
  // the front, so the entries sit at the back of an array several times the dictionary's size
  // and grow towards its start: placing at the front moves no entry (until the start is
  // reached and the entries move back once), and removing one from the middle moves only the
  // shorter side, in one block move.
  class Dictionary {
   public:
    static constexpr uint32_t kNoStamp = 0xFFFFFFFFu;

    // With stamps, every entry carries the running number of its placement, counted on from
    // firstStamp; the numbers fall from the front to the back, so an encoder can index entries
    // by stamp and find their locations again.
    void reset(uint64_t dictionarySize, bool stamps = false, uint32_t firstStamp = 0);
    // The entry at an addressable location; an empty tuple elsewhere (a location is beyond
    // the count only when a block ended inside a run and the dictionary started again).
    Tuple at(uint64_t location) const { return location < count_ ? unpack(packedAt(location)) : Tuple{}; }
    // The packed entry (see pack) at an addressable location.
    uint64_t packedAt(uint64_t location) const {
      const uint32_t id = order_[slot(location)];
      return words_[id] | (uint64_t(lengths_[id]) << 32);
    }
    uint64_t count() const { return count_; }
    uint64_t tuplesInBlock() const { return tuples_; }
    // Applies the update after one coded tuple with its location and match type; returns the
    // location as adjusted by the update.
    uint64_t update(const Tuple& t, uint64_t location, unsigned type);

    // Stamps only: the stamp at an addressable location, the stamp the next update gives its
    // tuple, the stamp of the entry the last update removed (kNoStamp for none), and the
    // location of an entry's stamp (count() when no addressable entry has it).
    uint32_t stampAt(uint64_t location) const { return stamps_[order_[slot(location)]]; }
    uint32_t nextStamp() const { return nextStamp_; }
    uint32_t lastRemoved() const { return removed_; }
    uint64_t locationOf(uint32_t stamp) const;

    // A tuple as one word: the bytes in bits 0..31, the length above them.
    static uint64_t pack(const Tuple& t) { return (t.word & 0xFFFFFFFFu) | (t.length << 32); }
    static Tuple unpack(uint64_t packed) {
      Tuple t;
      t.word = packed & 0xFFFFFFFFu;
      t.length = packed >> 32;
      return t;
    }

   private:
    uint64_t slot(uint64_t location) const { return head_ + location; }
    // Stores a placed tuple under its entry number.
    void set(uint32_t id, uint64_t packed) {
      words_[id] = uint32_t(packed);
      lengths_[id] = uint8_t(packed >> 32);
      if (withStamps_) stamps_[id] = nextStamp_++;
    }
    void pushFront(uint32_t id);
    void removeAndPushFront(uint64_t location, uint64_t packed);

    // The tuples sit under entry numbers 0 .. count()-1 that never move (a new tuple takes the
    // number of the entry it pushes out); the order of locations is a list of those numbers,
    // so that a removal moves two bytes an entry.
    std::vector<uint32_t> words_;
    std::vector<uint8_t> lengths_;
    std::vector<uint32_t> stamps_;  // with stamps only
    std::vector<uint16_t> order_;   // entry numbers by slot, location 0 at head_
    uint64_t home_ = 0;  // where head_ starts, and where the entries go back to
    uint64_t head_ = 0;
    bool withStamps_ = false;
    uint32_t nextStamp_ = 0;
    uint32_t removed_ = kNoStamp;
    uint64_t size_ = 16;      // D
    uint64_t count_ = 2;      // C
    int64_t previous_ = 1;    // P, location of the previous tuple
    unsigned previousType_ = 0;  // T
    uint64_t tuples_ = 0;     // N, tuples coded in this block
  };

  uint64_t dictionarySize_;
  uint64_t blockSize_;
};

// The dictionary update runs once per tuple in the encoder: defined here to be inlined. The
// decoder applies the same rule in its own loop (XMatchProDecompressor.cpp).

inline void XMatchPro::Dictionary::pushFront(uint32_t id) {
  if (head_ == 0) {
    // The list reached the start of the array: back to the home slot, once every 3D
    // placements.
    std::memmove(&order_[home_], &order_[0], count_ * sizeof(uint16_t));
    head_ = home_;
  }
  --head_;
  order_[head_] = uint16_t(id);
}

inline void XMatchPro::Dictionary::removeAndPushFront(uint64_t location, uint64_t packed) {
  const uint32_t id = order_[slot(location)];
  if (withStamps_) removed_ = stamps_[id];
  set(id, packed);
  if (location == 0) return;
  if (location <= count_ - 1 - location) {
    // The entries in front of it move back by one; the new tuple takes the front slot.
    std::memmove(&order_[head_ + 1], &order_[head_], location * sizeof(uint16_t));
    order_[head_] = uint16_t(id);
  } else {
    // The entries behind it move forward by one, and the new tuple goes in front.
    std::memmove(&order_[head_ + location], &order_[head_ + location + 1], (count_ - 1 - location) * sizeof(uint16_t));
    pushFront(id);
  }
}

inline uint64_t XMatchPro::Dictionary::update(const Tuple& t, uint64_t location, unsigned type) {
  const bool previousFull = previousType_ == kFullMatch;
  if ((previous_ > int64_t(location) || (previous_ != 0 && !previousFull)) && location < size_)
    ++location;
  removed_ = kNoStamp;
  const uint64_t packed = pack(t);

  if (previous_ == 0) {
    // A lone space is overwritten by the next tuple and never stays in the dictionary.
    removeAndPushFront(0, packed);
  } else if (!previousFull) {
    // The previous tuple was new: it stays, and the last entry falls out unless there is room.
    uint32_t id;
    if (count_ < size_ && tuples_ >= 1) {
      id = uint32_t(count_++);
    } else {
      id = order_[slot(count_ - 1)];
      if (withStamps_) removed_ = stamps_[id];
    }
    set(id, packed);
    pushFront(id);
  } else {
    // The previous tuple was a full match at P: the entry there goes, the tuple stays in front.
    // (P lies beyond the last entry only after a block ended inside a run: the last one goes.)
    const uint64_t top = std::min<uint64_t>(uint64_t(previous_), count_ - 1);
    removeAndPushFront(top, packed);
  }
  previous_ = t.length == 1 ? 0 : int64_t(location);
  previousType_ = type;
  ++tuples_;
  return location;
}
