/*
 * Reads and writes a channel description whose link list varies in length. The eight fixed links
 * stay in the header, while attachment links and the three default-X links are held in members of
 * their own. The attachment count and flag bit 12 decide how a stored link list is split, and
 * calcLength and the writer derive the block's size from the same two. Changing the layout means
 * changing the reader, calcLength and the writer together.
 */
#include "mdf/v4_10/CNBLOCK.h"

#include "mdf/v4_10/BlockIo.h"

#include <stdexcept>

namespace mdf_v4_10 {

CNBLOCK::CNBLOCK(uint8_t channelType, uint8_t syncType, uint8_t dataType, int64_t nextLink, int64_t nameLink,
                 int64_t dataLink)
    : BlockBase(HeaderSection("CN", kBaseLength, kFixedLinkCount)),
      channelType_(channelType),
      syncType_(syncType),
      dataType_(dataType) {
  header_.setLink(0, nextLink);
  header_.setLink(2, nameLink);
  header_.setLink(5, dataLink);
}

CNBLOCK::CNBLOCK(std::istream& in) : CNBLOCK(0, 0, 0, 0, 0, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  blockio::FieldReader fields(data);
  const uint8_t channelType = fields.u8();
  const uint8_t syncType = fields.u8();
  const uint8_t dataType = fields.u8();
  // Collects everything in a separate block, so that a failure in any later check leaves this one
  // with its zero defaults.
  CNBLOCK read(channelType, syncType, dataType, 0, 0, 0);
  read.bitOffset_ = fields.u8();
  read.byteOffset_ = fields.u32();
  read.bitCount_ = fields.u32();
  read.flags_ = fields.u32();
  read.invalidationBitPosition_ = fields.u32();
  read.precision_ = fields.u8();
  read.reserved_ = fields.u8();
  const uint16_t attachmentCount = fields.u16();
  read.valueRangeMin_ = fields.f64();
  read.valueRangeMax_ = fields.f64();
  read.limitMin_ = fields.f64();
  read.limitMax_ = fields.f64();
  read.extendedLimitMin_ = fields.f64();
  read.extendedLimitMax_ = fields.f64();
  // Depends on the flags parsed above. With two attachments and the flag set, the block must have
  // 8 + 2 + 3 = 13 links; without the flag, 10.
  const uint64_t defaultXLinks = read.hasDefaultXAxis() ? 3 : 0;
  const std::vector<int64_t>& links = header.getLinks();
  if (!fields.ok() || links.size() != kFixedLinkCount + attachmentCount + defaultXLinks) {
    in.setstate(std::ios::failbit);
    return;
  }
  // This iterator points into the header's link list, so the attachment and default-X links must
  // be copied out before that list is shortened below.
  const auto attachmentsEnd = links.begin() + static_cast<std::ptrdiff_t>(kFixedLinkCount + attachmentCount);
  read.attachments_.assign(links.begin() + kFixedLinkCount, attachmentsEnd);
  if (defaultXLinks != 0) {
    read.defaultXDataGroup_ = attachmentsEnd[0];
    read.defaultXChannelGroup_ = attachmentsEnd[1];
    read.defaultXChannel_ = attachmentsEnd[2];
  }
  header.links().resize(kFixedLinkCount);
  read.header_ = header;
  // Has to follow the attachments and flags, from which calcLength works. Two attachments without
  // default-X links require a stored length of 160 + 16 = 176.
  if (header.getLength() != read.calcLength()) {
    in.setstate(std::ios::failbit);
    return;
  }
  *this = read;
}

// Clearing the flag later through setDefaultXAxisFlag keeps the three links in memory but leaves
// them out of the length and the written block; setting it again brings them back.
void CNBLOCK::setDefaultXAxis(int64_t dataGroupLink, int64_t channelGroupLink, int64_t channelLink) {
  setFlag(kDefaultXAxis, true);
  defaultXDataGroup_ = dataGroupLink;
  defaultXChannelGroup_ = channelGroupLink;
  defaultXChannel_ = channelLink;
}

void CNBLOCK::addAttachment(int64_t link) {
  // Keeps getAttachmentCount exact: its cast to 16 bits would turn 65536 attachments into 0.
  if (attachments_.size() >= kMaxAttachments) {
    throw std::length_error("MDF CN block: more attachments than its 16-bit count can hold");
  }
  attachments_.push_back(link);
}

void CNBLOCK::removeAttachment(std::size_t index) {
  if (index < attachments_.size()) {
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

int64_t CNBLOCK::seekAttachment(std::istream& in, std::size_t index) const {
  if (index >= attachments_.size()) {
    return 0;
  }
  // The returned link does not tell whether the seek worked; a failed seek shows in the stream's
  // state.
  in.seekg(attachments_[index]);
  return attachments_[index];
}

uint64_t CNBLOCK::calcLength() const {
  return kBaseLength + (hasDefaultXAxis() ? 24 : 0) + 8 * attachments_.size();
}

std::ostream& operator<<(std::ostream& out, const CNBLOCK& block) {
  HeaderSection header = block.getHeader();
  std::vector<int64_t>& links = header.links();
  // Rebuilds the stored order in a copy of the header: fixed links, attachments, then default-X
  // links. The reader finds the last group by counting past the attachments, so the order matters.
  links.resize(CNBLOCK::kFixedLinkCount);
  links.insert(links.end(), block.attachments_.begin(), block.attachments_.end());
  if (block.hasDefaultXAxis()) {
    links.push_back(block.defaultXDataGroup_);
    links.push_back(block.defaultXChannelGroup_);
    links.push_back(block.defaultXChannel_);
  }
  // Both values are set before the header goes out, since the block's own header is not updated
  // when attachments or the flag change.
  header.setLength(block.calcLength());
  header.setLinkCount(links.size());

  blockio::FieldWriter fields;
  fields.links(links);
  fields.u8(block.channelType_);
  fields.u8(block.syncType_);
  fields.u8(block.dataType_);
  fields.u8(block.bitOffset_);
  fields.u32(block.byteOffset_);
  fields.u32(block.bitCount_);
  fields.u32(block.flags_);
  fields.u32(block.invalidationBitPosition_);
  fields.u8(block.precision_);
  fields.u8(block.reserved_);
  fields.u16(block.getAttachmentCount());
  fields.f64(block.valueRangeMin_);
  fields.f64(block.valueRangeMax_);
  fields.f64(block.limitMin_);
  fields.f64(block.limitMax_);
  fields.f64(block.extendedLimitMin_);
  fields.f64(block.extendedLimitMax_);
  out << header;
  fields.writeTo(out);
  return out;
}

} // namespace mdf_v4_10
