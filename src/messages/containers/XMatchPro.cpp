/*
 * Holds the parts of the block coder that are not on its hot path: bit strings for taking streams
 * apart by hand, the dictionary's start state and stamp lookup, parameter checks, the sizing of
 * location codes, and diagnostics. A dictionary must be reset before its first update or lookup.
 * Both ends of a stream depend on the same start state and the same location code sizes, so a
 * change to either one alters the stream format.
 */
#include "messages/containers/XMatchPro.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace {
unsigned __int128 lowMask(int32_t n) {
  // A shift by the full width of the type is undefined, so 128 bits are a case of their own.
  return n >= 128 ? ~(unsigned __int128)0 : (((unsigned __int128)1 << n) - 1);
}
}  // namespace

// ---- BitString

void XMatchPro::BitString::append(const BitString& other) {
  int32_t left = other.length_;
  while (left > 0) {
    const int32_t n = left > 64 ? 64 : left;
    // Pieces go highest bits first, which keeps the sequence in order: 100 bits are written as 64,
    // then 36.
    write(uint64_t(other.bits_ >> (left - n)) & (n == 64 ? ~0ULL : ((1ULL << n) - 1)), n);
    left -= n;
  }
}

void XMatchPro::BitString::write(uint64_t v, int32_t n) {
  if (n <= 0) return;
  if (n > 64 || length_ + n > kCapacity)
    throw std::length_error("XMatchPro::BitString: more than 128 bits");  // coder bug, never input
  // Stray bits above n would otherwise be merged into the bits already held.
  const uint64_t masked = n == 64 ? v : (v & ((1ULL << n) - 1));
  bits_ = (bits_ << n) | masked;
  length_ += n;
}

uint64_t XMatchPro::BitString::peek(int32_t n) const {
  if (n <= 0) return 0;
  if (n > 64) n = 64;
  unsigned __int128 v;
  if (n <= length_)
    v = bits_ >> (length_ - n);
  else
    v = bits_ << (n - length_);  // missing bits read as zeros
  // Holding 101, peek(5) gives 10100, which is 20; the held length stays 3.
  return uint64_t(v & lowMask(n));
}

void XMatchPro::BitString::drop(int32_t n) {
  if (n <= 0) return;
  if (n >= length_) {
    clear();
    return;
  }
  length_ -= n;
  // Clears the dropped bits, so that bits_ holds nothing above length_.
  bits_ &= lowMask(length_);
}

std::string XMatchPro::BitString::toString() const {
  std::string s;
  s.reserve(size_t(length_));
  for (int32_t i = length_ - 1; i >= 0; --i) s.push_back(((bits_ >> i) & 1) ? '1' : '0');
  return s;
}

// ---- Dictionary

void XMatchPro::Dictionary::reset(uint64_t dictionarySize, bool stamps, uint32_t firstStamp) {
  size_ = dictionarySize;
  // Room for D + 1 entries behind the home slot (an update briefly holds one beyond the
  // count), and three times as many in front of it for the entries to grow into.
  const uint64_t room = dictionarySize + 2;
  // For 16 entries, room is 18, home_ is 54 and order_ has 72 slots.
  home_ = 3 * room;
  // Two zero tuples are addressable at first.
  words_.assign(dictionarySize + 2, 0);
  lengths_.assign(dictionarySize + 2, 4);
  order_.assign(home_ + room, 0);
  head_ = home_;
  order_[head_] = 0;
  order_[head_ + 1] = 1;
  withStamps_ = stamps;
  if (stamps) {
    stamps_.assign(dictionarySize + 2, kNoStamp);
    // Entry 1 lies behind entry 0, so it gets the lower stamp; locationOf needs stamps that fall
    // towards the back.
    stamps_[1] = firstStamp;
    stamps_[0] = firstStamp + 1;
    nextStamp_ = firstStamp + 2;
  }
  removed_ = kNoStamp;
  count_ = 2;
  // With these values the first update replaces the last entry and the count stays 2; growth needs
  // tuples_ to be at least 1.
  previous_ = 1;
  previousType_ = kLiteral;
  tuples_ = 0;
}

uint64_t XMatchPro::Dictionary::locationOf(uint32_t stamp) const {
  // Stamps fall from the front to the back.
  uint64_t lo = 0, hi = count_;
  while (lo < hi) {
    const uint64_t mid = (lo + hi) / 2;
    if (stampAt(mid) > stamp)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search stops at the first stamp not above the wanted one, which may be another entry's.
  // With stamps 9, 7, 4, looking for 7 gives 1, and looking for 5 stops at 4 and gives the count,
  // 3.
  return lo < count_ && stampAt(lo) == stamp ? lo : count_;
}

// ---- XMatchPro

XMatchPro::XMatchPro(uint64_t dictionarySize, uint64_t blockSize)
    : dictionarySize_(dictionarySize), blockSize_(blockSize) {}

XMatchPro::~XMatchPro() = default;

const char* XMatchPro::errorToString(int code) {
  switch (code) {
    case NO_ERROR: return "NO_ERROR";
    case INCOMPLETE_PARAMETER_LIST: return "INCOMPLETE_PARAMETER_LIST";
    case ILLEGAL_BLOCK_SIZE: return "ILLEGAL_BLOCK_SIZE";
    case ILLEGAL_DIC_SIZE: return "ILLEGAL_DIC_SIZE";
    case ILLEGAL_TUPLE_LENGTH: return "ILLEGAL_TUPLE_LENGTH";
    case DECOMP_MATCH_TYPE_NOT_FOUND: return "DECOMP_MATCH_TYPE_NOT_FOUND";
    case DECOMP_ILEGAL_DIC_LOCATION: return "DECOMP_ILEGAL_DIC_LOCATION";
    default: return "invalid";
  }
}

bool XMatchPro::isAllowedDictionarySize(uint64_t size) {
  switch (size) {
    case 16: case 32: case 64: case 128: case 256: case 512: case 1024: case 2048: case 3072:
    case 4096:
      return true;
    default:
      return false;
  }
}

int XMatchPro::checkParameters() const {
  // Tested first, so this code is returned when both sizes are wrong.
  if (blockSize_ < 4) return ILLEGAL_BLOCK_SIZE;
  if (!isAllowedDictionarySize(dictionarySize_)) return ILLEGAL_DIC_SIZE;
  return NO_ERROR;
}

void XMatchPro::locationCodeParameters(uint64_t count, int32_t& k, uint64_t& u) {
  k = 1;
  while ((uint64_t(1) << k) < count) ++k;
  // For 5 entries k is 3 and u is 3: locations 0 to 2 take 2 bits, while 3 and 4 are sent as 6 and
  // 7 in 3 bits. At a power of two u is 0 and all codes have k bits.
  u = (uint64_t(1) << k) - count;
}

void XMatchPro::printParameters(std::ostream& os) const {
  // Decimal digits regardless of the stream's flags and locale.
  os << "Dictionary size is: " << std::to_string(dictionarySize_)
     << " Block size is: " << std::to_string(blockSize_) << '\n'
     << "Parser is: 1 Hardware mode is: 1\n";
}

void XMatchPro::printBytes(std::ostream& os, size_t count, const uint8_t* bytes) {
  os << '[' << std::to_string(count) << "] ";
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    // The bytes 0x41 0x42 0x0A print as "[3] AB?".
    os << ((b >= 0x20 && b < 0x7F) ? char(b) : '?');
  }
}
