#pragma once

#include "mdf/v4_10/TextBlock.h"

#include <cstddef>
#include <istream>
#include <ostream>

// The text block "##TX": a plain, zero-terminated text (names, units, comments).
namespace mdf_v4_10 {

class TXBLOCK : public TextBlock {
public:
  // An empty text: one zero byte, length 25.
  TXBLOCK() : TextBlock("TX", nullptr, 0) {}
  // byteCount bytes of text and the terminating zero; throws std::invalid_argument when the
  // bytes hold a zero byte.
  TXBLOCK(const char* text, std::size_t byteCount) : TextBlock("TX", text, byteCount) {}
  // Reads the block at the stream's position; on failure the stream fails and the text is empty.
  explicit TXBLOCK(std::istream& in) : TextBlock("TX", in) {}

  friend std::ostream& operator<<(std::ostream& out, const TXBLOCK& block) {
    block.write(out);
    return out;
  }
};

} // namespace mdf_v4_10
