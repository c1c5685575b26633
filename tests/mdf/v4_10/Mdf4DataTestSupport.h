#pragma once

#include "Mdf4BlockBytes.h"

#include <cstdint>
#include <string>

namespace mdf4test {

// The 24 header bytes of a block as the layout gives them: "##", the two letters, four reserved
// zero bytes, the length and the link count.
inline std::string blockHeader(const char* letters, uint64_t length, uint64_t links) {
  return std::string("##") + letters + std::string(4, '\0') + leBytes(length, 8) + leBytes(links, 8);
}

} // namespace mdf4test
