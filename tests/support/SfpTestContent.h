#pragma once

// The content of the simulated logger's generated file-transfer files, shared by the server
// (which sends it) and the tests (which check what arrived) so that files of hundreds of MiB
// need no storage on either side.
//
// Byte i of a file with seed s is byte (i mod 8) of the little-endian form of
// sfpContentWord(s, i / 8): a splitmix step of the word index, keyed by the seed. A whole file
// and any part of it are therefore computed independently, at memory speed.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace testsupport {

inline uint64_t sfpContentWord(uint64_t seed, uint64_t wordIndex) {
  uint64_t z = (seed * 0xD1B54A32D192ED03ULL) ^ ((wordIndex + 1) * 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Writes `size` bytes of the content starting at file offset `offset`.
inline void sfpFillContent(uint64_t seed, uint64_t offset, uint8_t* out, size_t size) {
  uint64_t index = offset / 8;
  size_t skip = static_cast<size_t>(offset % 8);
  while (size > 0) {
    uint64_t word = sfpContentWord(seed, index++);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const size_t count = std::min<size_t>(8 - skip, size);
    if (count == 8) {
      std::memcpy(out, &word, 8);
    } else {
      uint8_t bytes[8];
      std::memcpy(bytes, &word, 8);
      std::memcpy(out, bytes + skip, count);
    }
    out += count;
    size -= count;
    skip = 0;
  }
}

// Offset of the first byte of data[0, size) that differs from the content at `offset`;
// SIZE_MAX when all match.
inline size_t sfpFirstMismatch(uint64_t seed, uint64_t offset, const uint8_t* data, size_t size) {
  uint8_t expected[4096];
  for (size_t done = 0; done < size;) {
    const size_t count = std::min(sizeof expected, size - done);
    sfpFillContent(seed, offset + done, expected, count);
    if (std::memcmp(expected, data + done, count) != 0)
      for (size_t i = 0; i < count; ++i)
        if (expected[i] != data[done + i]) return done + i;
    done += count;
  }
  return std::numeric_limits<size_t>::max();
}

// An incremental 64-bit hash of a byte stream, fed in pieces of any size: the same bytes give
// the same value however they are cut. Not cryptographic: it tells a wrong, missing or moved
// byte from the expected content.
class SfpContentHash {
 public:
  void update(const uint8_t* data, size_t size) {
    length_ += size;
    while (size > 0 && pendingSize_ > 0) {
      pending_[pendingSize_++] = *data++;
      --size;
      if (pendingSize_ == 8) {
        mixWord(pending_);
        pendingSize_ = 0;
      }
    }
    for (; size >= 8; data += 8, size -= 8) mixWord(data);
    std::memcpy(pending_ + pendingSize_, data, size);
    pendingSize_ += size;
  }
  uint64_t digest() const {
    uint64_t h = state_;
    for (size_t i = 0; i < pendingSize_; ++i) h = (h ^ pending_[i]) * 0x100000001B3ULL;
    h ^= length_;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
  }
  uint64_t length() const { return length_; }

 private:
  void mixWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    state_ = ((state_ ^ word) * 0x9E3779B97F4A7C15ULL);
    state_ ^= state_ >> 29;
  }

  uint64_t state_ = 0xCBF29CE484222325ULL;
  uint64_t length_ = 0;
  uint8_t pending_[8] = {};
  size_t pendingSize_ = 0;
};

// The hash of a whole generated file of `size` bytes, computed without holding it.
inline uint64_t sfpContentHash(uint64_t seed, uint64_t size) {
  SfpContentHash hash;
  uint8_t block[65536];
  for (uint64_t done = 0; done < size;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof block, size - done));
    sfpFillContent(seed, done, block, count);
    hash.update(block, count);
    done += count;
  }
  return hash.digest();
}

}  // namespace testsupport
