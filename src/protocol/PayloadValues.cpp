#include "protocol/PayloadValues.h"

#include <bit>
#include <stdexcept>

#include "common/StringUtils.h"
#include "messages/BigEndian.h"

void appendUInt8(std::vector<uint8_t>& payload, uint8_t value) { payload.push_back(value); }

void appendUInt16(std::vector<uint8_t>& payload, uint16_t value) {
  payload.push_back(static_cast<uint8_t>(value >> 8));
  payload.push_back(static_cast<uint8_t>(value));
}

void appendUInt32(std::vector<uint8_t>& payload, uint32_t value) {
  appendUInt16(payload, static_cast<uint16_t>(value >> 16));
  appendUInt16(payload, static_cast<uint16_t>(value));
}

void appendUInt64(std::vector<uint8_t>& payload, uint64_t value) {
  appendUInt32(payload, static_cast<uint32_t>(value >> 32));
  appendUInt32(payload, static_cast<uint32_t>(value));
}

void appendCount16(std::vector<uint8_t>& payload, size_t count) {
  if (count > 0xFFFF) throw std::length_error("QDP payload: list of " + std::to_string(count) + " elements exceeds its 16-bit count");
  appendUInt16(payload, static_cast<uint16_t>(count));
}

void appendString(std::vector<uint8_t>& payload, const std::string& text) {
  if (text.size() > 0xFF) throw std::length_error("QDP payload: text of " + std::to_string(text.size()) + " bytes exceeds its one-byte length");
  stringToByteVector(payload, text);
}

void appendString16(std::vector<uint8_t>& payload, const std::string& text) {
  if (text.size() > 0xFFFF) throw std::length_error("QDP payload: text of " + std::to_string(text.size()) + " bytes exceeds its two-byte length");
  stringToCharVector(payload, text);
}

float readFloat32BE(const uint8_t* p) { return std::bit_cast<float>(readUInt32BE(p)); }
