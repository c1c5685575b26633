/*
 * Keeps an event's five fixed links in the header and its scope and attachment links in two lists
 * of their own. Reading splits the one link array of the block into these parts, and writing joins
 * them again in the same order: fixed, scopes, attachments. Counts, link count and length are
 * derived from the lists at writing, so editing a list needs no further update.
 */
#include "mdf/v4_10/EVBLOCK.h"

#include "mdf/v4_10/BlockIo.h"
#include "mdf/v4_10/LinkSeek.h"

#include <limits>
#include <stdexcept>

namespace mdf_v4_10 {

EVBLOCK::EVBLOCK(uint8_t type, uint8_t syncType, uint8_t rangeType, uint8_t cause)
    : BlockBase(HeaderSection("EV", 96, kFixedLinks)), type_(type), syncType_(syncType), rangeType_(rangeType),
      cause_(cause) {}

EVBLOCK::EVBLOCK(std::istream& in) : EVBLOCK(0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint8_t type = fields.u8();
  const uint8_t syncType = fields.u8();
  const uint8_t rangeType = fields.u8();
  const uint8_t cause = fields.u8();
  const uint8_t flags = fields.u8();
  std::array<uint8_t, 3> reserved{};
  for (uint8_t& byte : reserved) {
    byte = fields.u8();
  }
  const uint32_t scopeCount = fields.u32();
  const uint16_t attachmentCount = fields.u16();
  const uint16_t creatorIndex = fields.u16();
  const int64_t syncBaseValue = fields.i64();
  const double syncFactor = fields.f64();
  // The sum is 64-bit because kFixedLinks is, so large counts cannot wrap into a match. With 2
  // scopes and 1 attachment the block must have 8 links. This check also keeps the iterators below
  // within the link array.
  if (!fields.ok() || fields.remaining() != 0 ||
      header.getLinkCount() != kFixedLinks + scopeCount + attachmentCount) {
    in.setstate(std::ios::failbit);
    return;
  }
  std::vector<int64_t>& links = header.links();
  const auto scopesBegin = links.begin() + kFixedLinks;
  const auto attachmentsBegin = scopesBegin + scopeCount;
  scopes_.assign(scopesBegin, attachmentsBegin);
  attachments_.assign(attachmentsBegin, links.end());
  // Must follow the two copies, since shrinking drops the links they read. The header then holds
  // just the fixed links, and the lists are the one place for the rest.
  links.resize(kFixedLinks);
  header_ = header;
  type_ = type;
  syncType_ = syncType;
  rangeType_ = rangeType;
  cause_ = cause;
  flags_ = flags;
  reserved_ = reserved;
  creatorIndex_ = creatorIndex;
  syncBaseValue_ = syncBaseValue;
  syncFactor_ = syncFactor;
}

void EVBLOCK::setPostProcessed(bool postProcessed) {
  // Touches bit 0 only, so other flag bits read from a stream survive to the next write.
  flags_ = postProcessed ? static_cast<uint8_t>(flags_ | 0x01) : static_cast<uint8_t>(flags_ & ~0x01);
}

// A link of 0 is stored like any other and counts as a scope.
void EVBLOCK::addScope(int64_t link) {
  if (scopes_.size() >= std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("MDF EV block: more scopes than its count field holds");
  }
  scopes_.push_back(link);
}

void EVBLOCK::addAttachment(int64_t link) {
  if (attachments_.size() >= std::numeric_limits<uint16_t>::max()) {
    throw std::length_error("MDF EV block: more attachments than its count field holds");
  }
  attachments_.push_back(link);
}

void EVBLOCK::removeScope(std::size_t index) {
  if (index < scopes_.size()) {
    scopes_.erase(scopes_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

void EVBLOCK::removeAttachment(std::size_t index) {
  if (index < attachments_.size()) {
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

int64_t EVBLOCK::seekScope(std::istream& in, std::size_t index) const {
  return index < scopes_.size() ? linkseek::seekTo(in, scopes_[index]) : 0;
}

int64_t EVBLOCK::seekAttachment(std::istream& in, std::size_t index) const {
  return index < attachments_.size() ? linkseek::seekTo(in, attachments_[index]) : 0;
}

std::ostream& operator<<(std::ostream& out, const EVBLOCK& block) {
  HeaderSection header = block.getHeader();
  header.setLength(block.calcLength());
  header.setLinkCount(EVBLOCK::kFixedLinks + block.scopes_.size() + block.attachments_.size());
  blockio::FieldWriter fields;
  for (std::size_t i = 0; i < EVBLOCK::kFixedLinks; ++i) {
    fields.i64(header.getLink(i));
  }
  fields.links(block.scopes_);
  fields.links(block.attachments_);
  fields.u8(block.type_);
  fields.u8(block.syncType_);
  fields.u8(block.rangeType_);
  fields.u8(block.cause_);
  fields.u8(block.flags_);
  fields.raw(block.reserved_.data(), block.reserved_.size());
  // The casts lose nothing: the add methods stop at the field's maximum, and a read fills the
  // lists from counts of the same width.
  fields.u32(static_cast<uint32_t>(block.scopes_.size()));
  fields.u16(static_cast<uint16_t>(block.attachments_.size()));
  fields.u16(block.creatorIndex_);
  fields.i64(block.syncBaseValue_);
  fields.f64(block.syncFactor_);
  out << header;
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
