#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"

// Big-endian payload values of the logger protocol (most significant byte first), shared by the
// request and response classes while they build or decode a payload. The readers check
// nothing: the caller guarantees the bytes (readUInt16BE and its kin live in
// messages/BigEndian.h). The appenders are inline: building a request is a handful of them
// into a payload reserved at its final size.

namespace qdp_payload_detail {

template <size_t N, typename Write>
void appendFixed(std::vector<uint8_t>& payload, Write&& write) {
  const size_t at = payload.size();
  payload.resize(at + N);
  write(payload.data() + at);
}

// The text behind its length in N bytes (checked by the caller), grown once.
template <size_t N>
void appendPrefixedText(std::vector<uint8_t>& payload, const std::string& text) {
  const size_t at = payload.size();
  payload.resize(at + N + text.size());
  uint8_t* p = payload.data() + at;
  if constexpr (N == 1) {
    p[0] = static_cast<uint8_t>(text.size());
  } else {
    writeUInt16BE(p, static_cast<uint16_t>(text.size()));
  }
  if (!text.empty()) std::memcpy(p + N, text.data(), text.size());
}

// Throws std::length_error for a text of size bytes, too long for its ("one-byte", "two-byte")
// length prefix.
[[noreturn]] void throwTextTooLong(size_t size, const char* prefix);

}  // namespace qdp_payload_detail

inline void appendUInt8(std::vector<uint8_t>& payload, uint8_t value) { payload.push_back(value); }

inline void appendUInt16(std::vector<uint8_t>& payload, uint16_t value) {
  qdp_payload_detail::appendFixed<2>(payload, [value](uint8_t* p) { writeUInt16BE(p, value); });
}

inline void appendUInt32(std::vector<uint8_t>& payload, uint32_t value) {
  qdp_payload_detail::appendFixed<4>(payload, [value](uint8_t* p) { writeUInt32BE(p, value); });
}

inline void appendUInt64(std::vector<uint8_t>& payload, uint64_t value) {
  qdp_payload_detail::appendFixed<8>(payload, [value](uint8_t* p) { writeUInt64BE(p, value); });
}

// A 16-bit element count in front of a list. A count above 65535 cannot be stated: it throws
// std::length_error and appends nothing, so a list is never sent with a wrong count.
void appendCount16(std::vector<uint8_t>& payload, size_t count);

// One length byte, then the text's bytes. A text over 255 bytes throws std::length_error and
// appends nothing: its length byte would be wrong.
inline void appendString(std::vector<uint8_t>& payload, const std::string& text) {
  if (text.size() > 0xFF) qdp_payload_detail::throwTextTooLong(text.size(), "one-byte");
  qdp_payload_detail::appendPrefixedText<1>(payload, text);
}

// Two length bytes (big-endian), then the text's bytes; over 65535 bytes throws
// std::length_error and appends nothing.
inline void appendString16(std::vector<uint8_t>& payload, const std::string& text) {
  if (text.size() > 0xFFFF) qdp_payload_detail::throwTextTooLong(text.size(), "two-byte");
  qdp_payload_detail::appendPrefixedText<2>(payload, text);
}

// The four bytes at p as a big-endian IEEE 754 single-precision bit pattern.
float readFloat32BE(const uint8_t* p);
