#include "protocol/PayloadValues.h"

#include <bit>
#include <stdexcept>

void qdp_payload_detail::throwTextTooLong(size_t size, const char* prefix) {
  throw std::length_error("QDP payload: text of " + std::to_string(size) + " bytes exceeds its " + prefix + " length");
}

void appendCount16(std::vector<uint8_t>& payload, size_t count) {
  if (count > 0xFFFF) throw std::length_error("QDP payload: list of " + std::to_string(count) + " elements exceeds its 16-bit count");
  appendUInt16(payload, static_cast<uint16_t>(count));
}

float readFloat32BE(const uint8_t* p) { return std::bit_cast<float>(readUInt32BE(p)); }
