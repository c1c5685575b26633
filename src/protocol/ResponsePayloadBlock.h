#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/QDPResponseTemplates.h"

// Appends an encoded block to a response payload as a whole: when the payload would no longer
// fit the record's length word, it throws std::length_error and the payload stays as it was.
// The response encoders build their block first, so a refused field leaves nothing half
// appended.
inline void checkResponseBlockFits(const std::vector<uint8_t>& payload, size_t blockSize) {
  qdp_response_detail::checkResponsePayloadSize(payload.size() + blockSize);
}

inline void appendResponseBlock(std::vector<uint8_t>& payload, const std::vector<uint8_t>& block) {
  checkResponseBlockFits(payload, block.size());
  payload.insert(payload.end(), block.begin(), block.end());
}
