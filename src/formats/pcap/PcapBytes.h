#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian fields of the capture files: both packet writers store every number in the
// host order of the machines that read such files most, and say so by their magic numbers.
namespace pcapbytes {

inline uint8_t* put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  return at + 2;
}

inline uint8_t* put32(uint8_t* at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  return at + 4;
}

inline uint8_t* put64(uint8_t* at, uint64_t value) {
  for (size_t i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  return at + 8;
}

// Zero bytes that bring a length to a multiple of four.
constexpr uint32_t paddingOf(uint64_t length) { return static_cast<uint32_t>((4 - length % 4) % 4); }

// The snap length both files announce at first: every frame of a recording fits, as their
// records count frame bytes in 16 bits. A longer frame raises it (see the writers).
constexpr uint32_t kDefaultSnapLength = 65535;

// Link type of both files: Ethernet, for MII and MOST150 packets too.
constexpr uint16_t kLinkTypeEthernet = 1;

}  // namespace pcapbytes
