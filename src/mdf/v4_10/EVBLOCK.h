#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

// The event block "##EV": a point or range on the time axis (a marker, a trigger). 5 fixed links,
// then the scope links (CG or CN the event applies to) and the attachment links (AT);
// length 96 + 8 × (scopes + attachments).
//   24 8 next event   32 8 parent event   40 8 event that begins the range   48 8 name (TX)
//   56 8 comment (MD)
//   then +0 1 event type   +1 1 sync type   +2 1 range type   +3 1 cause
//        +4 1 flags: bit 0 post-processed   +5 3 reserved
//        +8 4 scope count   +12 2 attachment count   +14 2 creator index
//        +16 8 sync base value (signed)     +24 8 sync factor (double)
// The codes are those of the MDF 4.1 standard, chosen by the caller: a marker is type 6, sync
// type 1 (time), range type 0 (point), cause 2 (tool).
namespace mdf_v4_10 {

class EVBLOCK : public BlockBase {
public:
  static constexpr uint64_t kFixedLinks = 5;

  EVBLOCK(uint8_t type, uint8_t syncType, uint8_t rangeType, uint8_t cause);
  // Reads the block at the stream's position; the two counts must agree with the link count
  // and the length. On any failure the stream fails and the block is EVBLOCK(0, 0, 0, 0).
  explicit EVBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setParentLink(int64_t link) { header_.setLink(1, link); }
  void setRangeLink(int64_t link) { header_.setLink(2, link); }
  void setNameLink(int64_t link) { header_.setLink(3, link); }
  void setCommentLink(int64_t link) { header_.setLink(4, link); }
  void setPostProcessed(bool postProcessed);
  void setCreatorIndex(uint16_t index) { creatorIndex_ = index; }
  void setSyncBaseValue(int64_t value) { syncBaseValue_ = value; }
  void setSyncFactor(double factor) { syncFactor_ = factor; }

  // Append a scope or an attachment link. The counts are 32-bit and 16-bit fields: a list
  // that would outgrow its field throws std::length_error and is left as it was.
  void addScope(int64_t link);
  void addAttachment(int64_t link);
  // The link at index, 0 when the index is not below the count.
  int64_t getScope(std::size_t index) const { return index < scopes_.size() ? scopes_[index] : 0; }
  int64_t getAttachment(std::size_t index) const { return index < attachments_.size() ? attachments_[index] : 0; }
  // Remove the link at index; an index not below the count changes nothing.
  void removeScope(std::size_t index);
  void removeAttachment(std::size_t index);
  // Position the stream at the linked block and return the link; 0 with the stream untouched
  // when the index is not below the count.
  int64_t seekScope(std::istream& in, std::size_t index) const;
  int64_t seekAttachment(std::istream& in, std::size_t index) const;

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getParentLink() const { return header_.getLink(1); }
  int64_t getRangeLink() const { return header_.getLink(2); }
  int64_t getNameLink() const { return header_.getLink(3); }
  int64_t getCommentLink() const { return header_.getLink(4); }
  uint8_t getType() const { return type_; }
  uint8_t getSyncType() const { return syncType_; }
  uint8_t getRangeType() const { return rangeType_; }
  uint8_t getCause() const { return cause_; }
  bool getPostProcessed() const { return (flags_ & 0x01) != 0; }
  uint16_t getCreatorIndex() const { return creatorIndex_; }
  int64_t getSyncBaseValue() const { return syncBaseValue_; }
  double getSyncFactor() const { return syncFactor_; }
  std::size_t getScopeCount() const { return scopes_.size(); }
  std::size_t getAttachmentCount() const { return attachments_.size(); }

  uint64_t calcLength() const { return 96 + 8 * static_cast<uint64_t>(scopes_.size() + attachments_.size()); }

  friend std::ostream& operator<<(std::ostream& out, const EVBLOCK& block);

private:
  uint8_t type_;
  uint8_t syncType_;
  uint8_t rangeType_;
  uint8_t cause_;
  uint8_t flags_ = 0;
  std::array<uint8_t, 3> reserved_{};
  uint16_t creatorIndex_ = 0;
  int64_t syncBaseValue_ = 0;
  double syncFactor_ = 0.0;
  std::vector<int64_t> scopes_;
  std::vector<int64_t> attachments_;
};

std::ostream& operator<<(std::ostream& out, const EVBLOCK& block);

} // namespace mdf_v4_10
