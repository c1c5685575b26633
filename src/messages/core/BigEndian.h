#pragma once

// Big-endian integer readers and writers of the trace-record layout. They check nothing: the
// caller guarantees the bytes (decoders use ByteReader, which checks first). The writers do
// not move any cursor; callers that write through one advance it themselves.

#include <cstdint>

// Each compiles to a load or store and a byte swap. Always inlined: in a large unity unit the
// compiler's growth limits otherwise leave some of them as calls, once per record on hot paths.

[[gnu::always_inline]] inline uint16_t readUInt16BE(const uint8_t* p) {
  return static_cast<uint16_t>((static_cast<uint16_t>(p[0]) << 8) | p[1]);
}

[[gnu::always_inline]] inline uint32_t readUInt32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

[[gnu::always_inline]] inline uint64_t readUInt64BE(const uint8_t* p) {
  return (static_cast<uint64_t>(readUInt32BE(p)) << 32) | readUInt32BE(p + 4);
}

[[gnu::always_inline]] inline void writeUInt16BE(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

[[gnu::always_inline]] inline void writeUInt32BE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

[[gnu::always_inline]] inline void writeUInt64BE(uint8_t* p, uint64_t value) {
  writeUInt32BE(p, static_cast<uint32_t>(value >> 32));
  writeUInt32BE(p + 4, static_cast<uint32_t>(value));
}
