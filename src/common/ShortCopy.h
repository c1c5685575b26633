#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies of records and pieces of records whose sizes change from one call to the next and are
// mostly short (a CAN frame's record is 14 to 30 bytes). A library call costs more than such a
// copy; these are inline, with few branches and no loop.

// Sixteen bytes moved as one value, held in a register rather than on the stack.
using CopyBlock = uint8_t __attribute__((vector_size(16)));

// Copies exactly count bytes, reading and writing only inside them: up to 64 bytes as two moves
// of a fixed width that overlap in the middle (the widest that fits, 1 to 32 bytes), longer ones
// with memcpy.
inline void copyShort(uint8_t* to, const uint8_t* from, size_t count) {
  const auto pair = [&](auto word) {
    constexpr size_t kSize = sizeof word;
    decltype(word) first;
    decltype(word) second;
    __builtin_memcpy(&first, from, kSize);
    __builtin_memcpy(&second, from + count - kSize, kSize);
    __builtin_memcpy(to, &first, kSize);
    __builtin_memcpy(to + count - kSize, &second, kSize);
  };
  struct Pair32 {
    CopyBlock low;
    CopyBlock high;
  };
  if (count > 64) {
    std::memcpy(to, from, count);
  } else if (count >= 16) {
    if (count >= 32)
      pair(Pair32{});
    else
      pair(CopyBlock{});
  } else if (count >= 8) {
    pair(uint64_t{});
  } else if (count >= 4) {
    pair(uint32_t{});
  } else if (count >= 2) {
    pair(uint16_t{});
  } else if (count == 1) {
    to[0] = from[0];
  }
}

// How many bytes copyFixed moves whatever the size that counts.
constexpr size_t kFixedCopySize = 64;

// Moves kFixedCopySize bytes: both sides must have room for all of them. For records up to that
// size where the bytes moved past the record's end are overwritten or cut off afterwards; no
// branch on the record's size at all.
inline void copyFixed(uint8_t* to, const uint8_t* from) {
  CopyBlock blocks[kFixedCopySize / sizeof(CopyBlock)];
  __builtin_memcpy(blocks, from, sizeof blocks);
  __builtin_memcpy(to, blocks, sizeof blocks);
}
