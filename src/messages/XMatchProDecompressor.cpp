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

uint64_t XMatchProDecompressor::windowNearEnd() const {
  const uint64_t byte = position_ >> 3;
  uint64_t w = 0;
  for (uint64_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < inputBytes_ ? input_[byte + i] : 0);
  return w << (position_ & 7);
}

void XMatchProDecompressor::startBlock() {
  dictionary_.reset(dictionarySize_);
  blockBytes_ = 0;
}

int XMatchProDecompressor::decodeCode() {
  // The longest code is 36 bits: one look at the next 57 bits serves the whole code. Bits past
  // the end of the input read as zeros, and the position stops at the end.
  const uint64_t w = window();
  uint32_t used = 0;
  const auto look = [&](int32_t n) { return (w << used) >> (64 - n); };
  const auto take = [&](int32_t n) {
    const uint64_t v = (w << used) >> (64 - n);
    used += uint32_t(n);
    return v;
  };
  const auto exhausted = [&] { return position_ + used >= totalBits_; };
  const auto finish = [&] { position_ = std::min<uint64_t>(position_ + used, totalBits_); };

  repetitions_ = 1;
  Tuple current;
  if (take(1) == 1) {
    // Literal tuple: number of literal bytes, and whether a space closes the tuple.
    unsigned literalBytes;
    bool closingSpace = true;
    const uint64_t head = look(3);
    if (head >= 4) {  // "1"
      used += 1;
      literalBytes = 0;
    } else if (head >= 2) {  // "01"
      used += 2;
      literalBytes = 4;
      closingSpace = false;
    } else if (head == 1) {  // "001"
      used += 3;
      literalBytes = 1;
    } else {
      literalBytes = take(4) == 0 ? 3 : 2;
    }
    for (unsigned i = 0; i < literalBytes && !exhausted(); ++i) current.append(uint8_t(take(8)));
    if (closingSpace) current.append(kSpace);
    current_ = current;
    location_ = dictionary_.count();
    type_ = kLiteral;
    finish();
    return NO_ERROR;
  }

  // The location in truncated binary: k - 1 bits below u, else k bits as location + u, where
  // k is the smallest with 2^k >= C (C is at least 2).
  const uint64_t count = dictionary_.count();
  const int32_t k = 64 - __builtin_clzll(count - 1);
  const uint64_t u = (uint64_t(1) << k) - count;
  const uint64_t a = look(k);
  if (a < 2 * u) {
    used += uint32_t(k - 1);
    location_ = a / 2;
  } else {
    used += uint32_t(k);
    location_ = a - u;
  }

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
          static constexpr unsigned kMasks[] = {3, 6, 11, 13};
          mask = kMasks[take(2)];
        }
    }
  }

  if (location_ >= count) {  // never reached: the location code covers the entries only
    finish();
    return DECOMP_ILEGAL_DIC_LOCATION;
  }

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
    finish();
    return NO_ERROR;
  }

  const Tuple entry = dictionary_.at(location_);
  for (unsigned pos = 0; pos < 4; ++pos) {
    if ((mask & (8u >> pos)) == 0) {
      if (exhausted()) break;  // a code cut short by the end of the stream
      current.append(uint8_t(take(8)));
    } else if (pos < entry.length) {
      current.append(entry.byte(pos));
    }
  }
  current_ = current;
  type_ = mask;
  finish();
  return NO_ERROR;
}

bool XMatchProDecompressor::outputTuples(bool checkBlockPerTuple, std::vector<uint8_t>& out,
                                         uint64_t outStart) {
  // The output grows ahead in large steps and is cut back to what was written at the end.
  if (written_ + 4 * repetitions_ + 8 > out.size())
    out.resize(std::max<uint64_t>(out.size() * 2, written_ + 4 * repetitions_ + 1024));
  uint8_t* const dst = out.data();
  Tuple current = current_;
  const uint64_t location = location_;
  for (uint64_t i = 0; i < repetitions_; ++i) {
    // All four bytes are stored; the next tuple overwrites those beyond the length.
    const uint64_t w = current.word;
    dst[written_] = uint8_t(w);
    dst[written_ + 1] = uint8_t(w >> 8);
    dst[written_ + 2] = uint8_t(w >> 16);
    dst[written_ + 3] = uint8_t(w >> 24);
    written_ += current.length;
    blockBytes_ += current.length;
    dictionary_.update(current, location, type_);
    // Run members are each re-read from the dictionary as the previous one left it.
    if (i + 1 < repetitions_) current = dictionary_.at(location);
    if (checkBlockPerTuple && blockBytes_ >= blockSize_) startBlock();
    if (written_ - outStart >= outputLimit_) return false;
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
  written_ = outStart;
  // Decoded tuples are at most four bytes: room for the common case spares regrowing.
  out.resize(outStart + std::min<uint64_t>(outputLimit_, inputBytes_ * 4) + 1024);
  const int result = decodeAll(outStart, out);
  out.resize(written_);
  return result;
}

int XMatchProDecompressor::decodeAll(uint64_t outStart, std::vector<uint8_t>& out) {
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
