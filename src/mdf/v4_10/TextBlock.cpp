#include "mdf/v4_10/TextBlock.h"

#include "mdf/v4_10/BlockIo.h"

#include <cstring>
#include <stdexcept>

namespace mdf_v4_10 {

TextBlock::TextBlock(std::string_view letters, const char* text, std::size_t byteCount)
    : BlockBase(HeaderSection(letters, HeaderSection::kHeaderSize + 1, 0)), text_(1, 0) {
  setText(text, byteCount);
}

TextBlock::TextBlock(std::string_view letters, std::istream& in) : TextBlock(letters, nullptr, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  if (header.getLinkCount() != 0) {
    in.setstate(std::ios::failbit);
    return;
  }
  if (data.empty() || data.back() != 0) {
    data.push_back(0);
  }
  header_ = header;
  text_ = std::move(data);
  header_.setLength(calcLength());
}

void TextBlock::setText(const char* text, std::size_t byteCount) {
  if (byteCount > 0 && std::memchr(text, 0, byteCount) != nullptr) {
    throw std::invalid_argument("MDF " + header_.getTypeLetters() + " block: text holds a zero byte");
  }
  std::vector<uint8_t> bytes(byteCount + 1, 0);
  if (byteCount > 0) {
    std::memcpy(bytes.data(), text, byteCount);
  }
  text_ = std::move(bytes);
  header_.setLength(calcLength());
}

std::string TextBlock::getText() const {
  return std::string(reinterpret_cast<const char*>(text_.data()), text_.size() - 1);
}

void TextBlock::write(std::ostream& out) const {
  HeaderSection header = header_;
  header.setLength(calcLength());
  header.setLinkCount(0);
  out << header;
  out.write(reinterpret_cast<const char*>(text_.data()), static_cast<std::streamsize>(text_.size()));
}

} // namespace mdf_v4_10
