#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What the text block "##TX" and the XML meta-data block "##MD" share: no links, and behind
// the header the text bytes with their terminating zero; length = 24 + text bytes + 1.
// A text must not hold a zero byte of its own: every reader would end the text there, so the
// setters refuse it rather than lose the rest.
namespace mdf_v4_10 {

class TextBlock : public BlockBase {
public:
  // Replaces the text by byteCount bytes from text and the terminating zero; throws
  // std::invalid_argument when the bytes hold a zero byte.
  void setText(const char* text, std::size_t byteCount);
  void setText(std::string_view text) { setText(text.data(), text.size()); }

  // The text without its terminating zero.
  std::string getText() const;
  // Every text byte as written, the terminating zero included.
  const std::vector<uint8_t>& getTextBytes() const { return text_; }

  uint64_t calcLength() const { return HeaderSection::kHeaderSize + text_.size(); }

protected:
  TextBlock(std::string_view letters, const char* text, std::size_t byteCount);
  // Reads a block of this type at the stream's position. Its text is taken as it stands; a
  // text that does not end in a zero byte gets one, so the block is terminated within its
  // length when written again.
  TextBlock(std::string_view letters, std::istream& in);

  void write(std::ostream& out) const;

private:
  std::vector<uint8_t> text_;
};

} // namespace mdf_v4_10
