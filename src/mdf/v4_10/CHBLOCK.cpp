/*
 * Stores a channel hierarchy node whose size grows with its element list. In memory the header
 * keeps the four fixed links while each element holds its own three; reading splits the stored
 * link list that way and writing joins it again. Length and link count are therefore computed from
 * the elements at write time, and adding or removing elements does not touch the header.
 */
#include "mdf/v4_10/CHBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <limits>
#include <stdexcept>

namespace mdf_v4_10 {

CHBLOCK::CHBLOCK(uint8_t type) : BlockBase(HeaderSection("CH", 64, kFixedLinks)) {
  setType(type);
}

CHBLOCK::CHBLOCK(std::istream& in) : CHBLOCK(0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint32_t count = fields.u32();
  const uint8_t type = fields.u8();
  std::array<uint8_t, 3> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  // Two elements, for example, need 4 + 3 * 2 = 10 links and no bytes left behind the reserved
  // ones. The count is widened before multiplying so that a large one cannot wrap in 32 bits, and
  // the check comes before the vector is sized from it.
  if (!fields.ok() || fields.remaining() != 0 || header.getLinkCount() != kFixedLinks + 3 * uint64_t{count}) {
    in.setstate(std::ios::failbit);
    return;
  }
  std::vector<int64_t>& links = header.links();
  std::vector<CHBLOCK_CHANNEL_t> elements(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::size_t first = kFixedLinks + 3 * std::size_t{i};
    elements[i] = {links[first], links[first + 1], links[first + 2]};
  }
  // The element links now live in the elements; the header goes back to its fixed four, which the
  // setters and the writer index.
  links.resize(kFixedLinks);
  // Taken as stored, without setType's clean-up: a block read back writes the same bytes.
  header_ = header;
  type_ = type;
  reserved_ = reserved;
  elements_ = std::move(elements);
}

void CHBLOCK::setType(uint8_t type) {
  type_ = type;
  // What is dropped here is gone for good: changing the type back does not restore it. Types 0, 2
  // and those above 8 drop nothing.
  if (type == 1) {
    elements_.clear();
  } else if (type == 3) {
    header_.setLink(1, 0);
  } else if (type >= 4 && type <= 8) {
    header_.setLink(2, 0);
  }
}

void CHBLOCK::addElement(const CHBLOCK_CHANNEL_t& element) {
  if (elements_.size() >= std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("MDF CH block: more elements than its count field holds");
  }
  elements_.push_back(element);
}

bool CHBLOCK::getElement(std::size_t index, CHBLOCK_CHANNEL_t& element) const {
  if (index >= elements_.size()) {
    return false;
  }
  element = elements_[index];
  return true;
}

bool CHBLOCK::getElement(std::size_t index, int64_t& dgLink, int64_t& cgLink, int64_t& cnLink) const {
  CHBLOCK_CHANNEL_t element;
  if (!getElement(index, element)) {
    return false;
  }
  dgLink = element.dataGroup;
  cgLink = element.channelGroup;
  cnLink = element.channel;
  return true;
}

// Later elements move down by one, so indexes held by a caller shift.
void CHBLOCK::removeElement(std::size_t index) {
  if (index < elements_.size()) {
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

std::ostream& operator<<(std::ostream& out, const CHBLOCK& block) {
  // Works on a copy because the block is const and its own header may hold an outdated length and
  // link count. Three elements give length 64 + 72 = 136 and 13 links.
  HeaderSection header = block.getHeader();
  header.setLength(block.calcLength());
  header.setLinkCount(CHBLOCK::kFixedLinks + 3 * block.elements_.size());
  blockio::FieldWriter fields;
  for (std::size_t i = 0; i < CHBLOCK::kFixedLinks; ++i) {
    fields.i64(header.getLink(i));
  }
  for (const CHBLOCK_CHANNEL_t& element : block.elements_) {
    fields.i64(element.dataGroup);
    fields.i64(element.channelGroup);
    fields.i64(element.channel);
  }
  fields.u32(static_cast<uint32_t>(block.elements_.size()));
  fields.u8(block.type_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  out << header;
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
