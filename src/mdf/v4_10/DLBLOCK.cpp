/*
 * Handles a data list: links to data blocks, each paired with the offset at which its data starts.
 * The equal-length flag selects one of two layouts, a single common length or one offset per
 * block. The header keeps just the link to the next list and the entries hold the rest, so link
 * count and length are worked out from the entries when writing. The reader fills in offsets for
 * both layouts, which lets callers use getData without looking at the flag.
 */
#include "mdf/v4_10/DLBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/LinkSeek.h"

#include <limits>
#include <stdexcept>

namespace mdf_v4_10 {

DLBLOCK::DLBLOCK(bool equalLength, int64_t nextLink) : BlockBase(HeaderSection("DL", 40, 1)) {
  setEqualLengthFlag(equalLength);
  header_.setLink(0, nextLink);
  // Must follow the flag, which decides the empty block's length: 48 with equal length, 40
  // without.
  header_.setLength(calcLength());
}

DLBLOCK::DLBLOCK(std::istream& in) : DLBLOCK(false, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint8_t flags = fields.u8();
  std::array<uint8_t, 3> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  const uint32_t count = fields.u32();
  const bool equal = (flags & kEqualLengthFlag) != 0;
  // The data section holds exactly the equal length or one offset per data link.
  const uint64_t rest = equal ? 8 : uint64_t{8} * count;
  // The first link leads to the next list, hence count + 1 links. Checking this before the entries
  // are allocated ties their number to links that are present.
  if (!fields.ok() || header.getLinkCount() != uint64_t{count} + 1 || fields.remaining() != rest) {
    in.setstate(std::ios::failbit);
    return;
  }
  const std::vector<int64_t>& links = header.getLinks();
  std::vector<DataEntry> entries(count);
  uint64_t equalLength = 0;
  if (equal) {
    equalLength = fields.u64();
  }
  for (uint32_t i = 0; i < count; ++i) {
    entries[i].link = links[i + 1];
    // With equal length no offsets are stored; each block's data starts behind the ones before.
    entries[i].offset = equal ? equalLength * i : fields.u64();
  }
  header.links().resize(1);
  header_ = header;
  flags_ = flags;
  reserved_ = reserved;
  equalLength_ = equalLength;
  entries_ = std::move(entries);
}

void DLBLOCK::setEqualLengthFlag(bool equalLength) {
  flags_ = equalLength ? static_cast<uint8_t>(flags_ | kEqualLengthFlag)
                       : static_cast<uint8_t>(flags_ & ~kEqualLengthFlag);
}

// A zero link adds no entry. The offset is kept whatever the flag says, but is written just when
// the flag is clear.
void DLBLOCK::addData(int64_t dataLink, uint64_t offset) {
  if (dataLink == 0) {
    return;
  }
  if (entries_.size() >= std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("MDF DL block: more data blocks than its count field holds");
  }
  entries_.push_back({dataLink, offset});
}

bool DLBLOCK::getData(std::size_t index, int64_t& dataLink, uint64_t& offset) const {
  if (index >= entries_.size()) {
    return false;
  }
  dataLink = entries_[index].link;
  offset = entries_[index].offset;
  return true;
}

// The remaining entries keep their offsets; nothing is recalculated to close the gap.
void DLBLOCK::removeData(std::size_t index) {
  if (index < entries_.size()) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

int64_t DLBLOCK::seekData(std::istream& in, std::size_t index) const {
  if (index >= entries_.size()) {
    return 0;
  }
  return linkseek::seekTo(in, entries_[index].link);
}

uint64_t DLBLOCK::calcLength() const {
  const uint64_t count = entries_.size();
  // Both start from 24 header bytes, the next link and 8 bytes of flags, reserved bytes and count,
  // making 40. Three entries then come to 72 with equal length and 88 with offsets.
  return getEqualLengthFlag() ? 48 + 8 * count : 40 + 16 * count;
}

std::ostream& operator<<(std::ostream& out, const DLBLOCK& block) {
  HeaderSection header = block.getHeader();
  header.setLength(block.calcLength());
  header.setLinkCount(block.entries_.size() + 1);
  blockio::FieldWriter fields;
  fields.i64(header.getLink(0));
  for (const DLBLOCK::DataEntry& entry : block.entries_) {
    fields.i64(entry.link);
  }
  fields.u8(block.flags_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  fields.u32(static_cast<uint32_t>(block.entries_.size()));
  // Writes the stored common length, not one derived from the entries' offsets.
  if (block.getEqualLengthFlag()) {
    fields.u64(block.equalLength_);
  } else {
    for (const DLBLOCK::DataEntry& entry : block.entries_) {
      fields.u64(entry.offset);
    }
  }
  out << header;
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
