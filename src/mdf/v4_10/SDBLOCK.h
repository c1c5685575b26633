#pragma once

#include "mdf/v4_10/DataBlock.h"

#include <cstddef>
#include <istream>
#include <ostream>

// The signal data block "##SD": the values of a variable-length signal, each a 32-bit length
// followed by that many bytes, as the writer composed them.
namespace mdf_v4_10 {

class SDBLOCK : public DataBlock {
public:
  SDBLOCK() : DataBlock("SD", nullptr, 0) {}
  // Copies byteCount bytes.
  SDBLOCK(const void* data, std::size_t byteCount) : DataBlock("SD", data, byteCount) {}
  // Reads the block at the stream's position; on failure the stream fails and the block is empty.
  explicit SDBLOCK(std::istream& in) : DataBlock("SD", in) {}

  friend std::ostream& operator<<(std::ostream& out, const SDBLOCK& block) {
    block.write(out);
    return out;
  }
};

} // namespace mdf_v4_10
