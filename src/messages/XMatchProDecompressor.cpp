#include "messages/XMatchProDecompressor.h"

#include <algorithm>
#include <cstring>

namespace {
// The longest code (flag, "01" and four literal bytes) is 35 bits; the buffer is topped up
// below that, by at most eight bytes, so it never holds more than 98 bits.
constexpr int32_t kRefillBelow = 35;
constexpr int kRefillBytes = 8;
}  // namespace

XMatchProDecompressor::XMatchProDecompressor(uint64_t dictionarySize, uint64_t blockSize)
    : XMatchPro(dictionarySize, blockSize) {}

XMatchProDecompressor::~XMatchProDecompressor() = default;

uint64_t XMatchProDecompressor::peek(int32_t n) const {
  // n is at most 13 here, so the eight bytes from the current one always hold the bits wanted.
  const uint64_t byte = position_ >> 3;
  uint64_t w = 0;
  if (byte + 8 <= inputBytes_) {
    std::memcpy(&w, input_ + byte, 8);
    w = __builtin_bswap64(w);
  } else {
    for (uint64_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < inputBytes_ ? input_[byte + i] : 0);
  }
  return (w << (position_ & 7)) >> (64 - n);
}

void XMatchProDecompressor::startBlock() {
  dictionary_.reset(dictionarySize_);
  blockBytes_ = 0;
}

uint64_t XMatchProDecompressor::readLocation() {
  int32_t k;
  uint64_t u;
  locationCodeParameters(dictionary_.count(), k, u);
  const uint64_t a = peek(k);
  if (a < 2 * u) {
    drop(k - 1);
    return a / 2;
  }
  drop(k);
  return a - u;
}

int XMatchProDecompressor::decodeCode() {
  repetitions_ = 1;
  if (take(1) == 1) {
    // Literal tuple: number of literal bytes, and whether a space closes the tuple.
    unsigned literalBytes;
    bool closingSpace = true;
    if (peek(1) == 1) {
      drop(1);
      literalBytes = 0;
    } else if (peek(2) == 1) {
      drop(2);
      literalBytes = 4;
      closingSpace = false;
    } else if (peek(3) == 1) {
      drop(3);
      literalBytes = 1;
    } else {
      literalBytes = take(4) == 0 ? 3 : 2;
    }
    current_.reset();
    for (unsigned i = 0; i < literalBytes && !exhausted(); ++i) current_.append(uint8_t(take(8)));
    if (closingSpace) current_.append(kSpace);
    location_ = dictionary_.count();
    type_ = kLiteral;
    return NO_ERROR;
  }

  location_ = readLocation();
  unsigned mask;
  if (take(1) == 1) {
    mask = kFullMatch;
  } else {
    // After the leading 0: "00" 7, "10" 14, "11" run, "01" then more bits.
    switch (take(2)) {
      case 0: mask = 7; break;
      case 2: mask = 14; break;
      case 3: mask = 0; break;
      default:
        if (take(1) == 0) {
          mask = 12;
        } else {
          switch (take(2)) {
            case 0: mask = 3; break;
            case 1: mask = 6; break;
            case 2: mask = 11; break;
            case 3: mask = 13; break;
            default: return DECOMP_MATCH_TYPE_NOT_FOUND;  // a complete code: never reached
          }
        }
    }
  }

  if (location_ >= dictionary_.count()) return DECOMP_ILEGAL_DIC_LOCATION;  // never reached

  if (mask == 0) {
    // Run of full matches at one location.
    if (location_ == 0) {
      repetitions_ = take(8);
    } else {
      const uint64_t r = take(2);
      repetitions_ = r < 2 ? r + 4 : r;
    }
    current_ = dictionary_.at(location_);
    type_ = kFullMatch;
    return NO_ERROR;
  }

  const Tuple& entry = dictionary_.at(location_);
  current_.reset();
  for (unsigned pos = 0; pos < 4; ++pos) {
    if ((mask & (8u >> pos)) == 0) {
      if (exhausted()) break;  // a code cut short by the end of the stream
      current_.append(uint8_t(take(8)));
    } else if (pos < entry.length) {
      current_.append(entry.byte(pos));
    }
  }
  type_ = mask;
  return NO_ERROR;
}

bool XMatchProDecompressor::outputTuples(bool checkBlockPerTuple, std::vector<uint8_t>& out,
                                         uint64_t outStart) {
  for (uint64_t i = 0; i < repetitions_; ++i) {
    current_.writeTo(out);
    blockBytes_ += current_.length;
    const uint64_t location = location_;
    dictionary_.update(current_, location, type_);
    // Run members are each re-read from the dictionary as the previous one left it.
    current_ = dictionary_.at(location);
    location_ = location;
    if (checkBlockPerTuple && blockBytes_ >= blockSize_) startBlock();
    if (out.size() - outStart >= outputLimit_) return false;
  }
  return true;
}

int XMatchProDecompressor::process(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
  if (const int e = checkParameters()) return e;
  startBlock();
  current_.reset();
  location_ = 0;
  type_ = kLiteral;
  repetitions_ = 1;
  if (begin == nullptr || end <= begin) return NO_ERROR;

  input_ = begin;
  inputBytes_ = uint64_t(end - begin);
  totalBits_ = inputBytes_ * 8;
  position_ = 0;
  const uint64_t outStart = out.size();
  if (outputLimit_ == 0) return NO_ERROR;
  // Decoded tuples are at most four bytes; room for the common case spares regrowing.
  out.reserve(outStart + std::min<uint64_t>(outputLimit_, inputBytes_ * 4 + 64));

  // Main phase: the input is taken in eight-byte steps whenever fewer than kRefillBelow bits of
  // it are waiting; the block ends after a whole code. Once the last byte has been taken the
  // final phase decodes down to the padding, and the block may end inside a run.
  uint64_t taken = 0;
  while (taken < inputBytes_) {
    if (position_ + uint64_t(kRefillBelow) > taken * 8) taken = std::min<uint64_t>(taken + kRefillBytes, inputBytes_);
    if (const int e = decodeCode()) return e;
    if (!outputTuples(false, out, outStart)) return NO_ERROR;
    current_.reset();
    if (blockBytes_ >= blockSize_) startBlock();
  }
  do {
    if (const int e = decodeCode()) return e;
    if (!outputTuples(true, out, outStart)) return NO_ERROR;
    current_.reset();
  } while (!exhausted());
  return NO_ERROR;
}
