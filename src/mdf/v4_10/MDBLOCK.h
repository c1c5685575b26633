#pragma once

#include "mdf/v4_10/TextBlock.h"

#include <cstddef>
#include <istream>
#include <ostream>

// The XML meta-data block "##MD": a zero-terminated XML fragment composed by the caller
// (a comment element, say); texts placed into it are escaped by the caller (escapeXmlText).
namespace mdf_v4_10 {

class MDBLOCK : public TextBlock {
public:
  // An empty text: one zero byte, length 25.
  MDBLOCK() : TextBlock("MD", nullptr, 0) {}
  // byteCount bytes of text and the terminating zero; throws std::invalid_argument when the
  // bytes hold a zero byte.
  MDBLOCK(const char* text, std::size_t byteCount) : TextBlock("MD", text, byteCount) {}
  // Reads the block at the stream's position; on failure the stream fails and the text is empty.
  explicit MDBLOCK(std::istream& in) : TextBlock("MD", in) {}

  friend std::ostream& operator<<(std::ostream& out, const MDBLOCK& block) {
    block.write(out);
    return out;
  }
};

} // namespace mdf_v4_10
