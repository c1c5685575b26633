#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Big-endian payload values of the logger protocol (most significant byte first), shared by the
// request and response classes while they build or decode a payload. The readers check
// nothing: the caller guarantees the bytes (readUInt16BE and its kin live in
// messages/BigEndian.h).

void appendUInt8(std::vector<uint8_t>& payload, uint8_t value);
void appendUInt16(std::vector<uint8_t>& payload, uint16_t value);
void appendUInt32(std::vector<uint8_t>& payload, uint32_t value);
void appendUInt64(std::vector<uint8_t>& payload, uint64_t value);

// A 16-bit element count in front of a list. A count above 65535 cannot be stated: it throws
// std::length_error and appends nothing, so a list is never sent with a wrong count.
void appendCount16(std::vector<uint8_t>& payload, size_t count);

// One length byte, then the text's bytes. A text over 255 bytes throws std::length_error and
// appends nothing: its length byte would be wrong.
void appendString(std::vector<uint8_t>& payload, const std::string& text);
// Two length bytes (big-endian), then the text's bytes; over 65535 bytes throws
// std::length_error and appends nothing.
void appendString16(std::vector<uint8_t>& payload, const std::string& text);

// The four bytes at p as a big-endian IEEE 754 single-precision bit pattern.
float readFloat32BE(const uint8_t* p);
