#pragma once

#include "mdf/v4_10/DataBlock.h"

#include <cstddef>
#include <istream>
#include <ostream>

// The reduction data block "##RD": the reduced records of one sample reduction, as the writer
// composed them.
namespace mdf_v4_10 {

class RDBLOCK : public DataBlock {
public:
  RDBLOCK() : DataBlock("RD", nullptr, 0) {}
  // Copies byteCount bytes.
  RDBLOCK(const void* data, std::size_t byteCount) : DataBlock("RD", data, byteCount) {}
  // Reads the block at the stream's position; on failure the stream fails and the block is empty.
  explicit RDBLOCK(std::istream& in) : DataBlock("RD", in) {}

  friend std::ostream& operator<<(std::ostream& out, const RDBLOCK& block) {
    block.write(out);
    return out;
  }
};

} // namespace mdf_v4_10
