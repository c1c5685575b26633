#pragma once

#include "mdf/v4_10/DataBlock.h"

#include <cstddef>
#include <istream>
#include <ostream>

// The data block "##DT": the records of one data group, as the writer composed them.
namespace mdf_v4_10 {

class DTBLOCK : public DataBlock {
public:
  DTBLOCK() : DataBlock("DT", nullptr, 0) {}
  // Copies byteCount bytes.
  DTBLOCK(const void* data, std::size_t byteCount) : DataBlock("DT", data, byteCount) {}
  // Reads the block at the stream's position; on failure the stream fails and the block is empty.
  explicit DTBLOCK(std::istream& in) : DataBlock("DT", in) {}

  friend std::ostream& operator<<(std::ostream& out, const DTBLOCK& block) {
    block.write(out);
    return out;
  }
};

} // namespace mdf_v4_10
