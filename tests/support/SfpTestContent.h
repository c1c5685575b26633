#pragma once

// The content of the simulated logger's generated file-transfer files, shared by the server
// (which sends it) and the tests (which check what arrived) so that files of hundreds of MiB
// need no storage on either side.
//
// Byte i of a file with seed s is byte (i mod 8) of the little-endian form of
// sfpContentWord(s, i / 8): a multiply-xorshift mix of the word index, keyed by the seed. Any
// part of a file is computed on its own, at several GB/s.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace testsupport {

inline uint64_t sfpContentWord(uint64_t seed, uint64_t wordIndex) {
  // Each step is a bijection of the word index, so no two words of one file are equal and a
  // misplaced chunk always shows; one multiplication keeps the server at loopback speed.
  uint64_t z = (seed * 0xD1B54A32D192ED03ULL) + wordIndex * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 32)) * 0xBF58476D1CE4E5B9ULL;
  return z ^ (z >> 29);
}

// Writes `size` bytes of the content starting at file offset `offset`.
inline void sfpFillContent(uint64_t seed, uint64_t offset, uint8_t* out, size_t size) {
  uint64_t index = offset / 8;
  size_t skip = static_cast<size_t>(offset % 8);
  if (skip == 0) {
    // Whole words: the server's hot path, a chunk at a time.
    for (; size >= 8; size -= 8, out += 8) {
      uint64_t word = sfpContentWord(seed, index++);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::memcpy(out, &word, 8);
    }
  }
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
    if (pendingSize_ > 0) {
      const size_t count = std::min(size, kBlock - pendingSize_);
      std::memcpy(pending_ + pendingSize_, data, count);
      pendingSize_ += count;
      data += count;
      size -= count;
      if (pendingSize_ < kBlock) return;
      mixBlock(pending_);
      pendingSize_ = 0;
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock) mixBlock(data);
    std::memcpy(pending_, data, size);
    pendingSize_ = size;
  }
  uint64_t digest() const {
    uint64_t h = length_;
    for (uint64_t lane : lanes_) h = (h ^ lane) * 0x9E3779B97F4A7C15ULL + (h >> 31);
    for (size_t i = 0; i < pendingSize_; ++i) h = (h ^ pending_[i]) * 0x100000001B3ULL;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
  }
  uint64_t length() const { return length_; }

 private:
  // Four independent lanes of 8 bytes each: the multiplications overlap, so hashing keeps up
  // with a fast transfer.
  static constexpr size_t kBlock = 32;
  void mixBlock(const uint8_t* bytes) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, bytes + 8 * lane, 8);
      uint64_t h = (lanes_[lane] ^ word) * 0x9E3779B97F4A7C15ULL;
      lanes_[lane] = h ^ (h >> 29);
    }
  }

  uint64_t lanes_[4] = {0xCBF29CE484222325ULL, 0x84222325CBF29CE4ULL, 0x100000001B3ULL, 0x27D4EB2F165667C5ULL};
  uint64_t length_ = 0;
  uint8_t pending_[kBlock] = {};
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
