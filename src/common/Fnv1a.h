#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit FNV-1a over a byte range (standard offset basis and prime). The bus databases key their
// signal codings with it and the Ethernet signals their frame filters; both store or compare the
// values, so the function must stay exactly this one.
constexpr uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnv1aPrime = 0x100000001b3ull;

constexpr uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash = kFnv1aOffsetBasis) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= kFnv1aPrime;
  }
  return hash;
}

// The bytes of an unsigned number, least significant first whatever the host's byte order.
template <typename Unsigned>
constexpr uint64_t fnv1a64OfNumber(Unsigned value) {
  uint8_t bytes[sizeof(Unsigned)] = {};
  for (size_t i = 0; i < sizeof(Unsigned); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return fnv1a64(bytes, sizeof bytes);
}
