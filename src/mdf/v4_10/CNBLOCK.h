#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

// The channel block "##CN": 8 fixed links, then one link per attachment and, with flag bit 12,
// the default-X data group, channel group and channel; length 160 + 8 per attachment (+ 24 with
// the default-X links). Behind the links (offsets from their end):
//   +0 1 channel type   +1 1 sync type   +2 1 data type   +3 1 bit offset (0..7)
//   +4 4 byte offset in the record behind the record id   +8 4 bit count   +12 4 flags
//   +16 4 invalidation bit position   +20 1 precision (255: not given)   +21 1 reserved
//   +22 2 attachment count   +24..+72 six doubles: value range min/max, limit min/max,
//   extended limit min/max
// Fixed links: next channel, composition, name (TX), source (SI), conversion (CC), signal data,
// unit, comment.
namespace mdf_v4_10 {

class CNBLOCK : public BlockBase {
public:
  static constexpr uint64_t kFixedLinkCount = 8;
  static constexpr uint64_t kBaseLength = 160;
  // The attachment count is a 16-bit field.
  static constexpr std::size_t kMaxAttachments = 0xFFFF;

  // Flag bits.
  static constexpr uint32_t kInvalid = 1u << 0;
  static constexpr uint32_t kInvalidationBit = 1u << 1;
  static constexpr uint32_t kPrecisionValid = 1u << 2;
  static constexpr uint32_t kValueRangeValid = 1u << 3;
  static constexpr uint32_t kLimitRangeValid = 1u << 4;
  static constexpr uint32_t kExtendedLimitRangeValid = 1u << 5;
  static constexpr uint32_t kDiscreteValue = 1u << 6;
  static constexpr uint32_t kCalibration = 1u << 7;
  static constexpr uint32_t kCalculated = 1u << 8;
  static constexpr uint32_t kVirtual = 1u << 9;
  static constexpr uint32_t kBusEvent = 1u << 10;
  static constexpr uint32_t kMonotonous = 1u << 11;
  static constexpr uint32_t kDefaultXAxis = 1u << 12;

  // Precision 255, every other field, flag and link 0, no attachments.
  CNBLOCK(uint8_t channelType, uint8_t syncType, uint8_t dataType, int64_t nextLink, int64_t nameLink, int64_t dataLink);
  // Reads the block at the stream's position; its link count must match its attachment count
  // and default-X flag. On failure the stream fails and the block is as the constructor above
  // makes it with zeros.
  explicit CNBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setCompositionLink(int64_t link) { header_.setLink(1, link); }
  void setNameLink(int64_t link) { header_.setLink(2, link); }
  void setSourceLink(int64_t link) { header_.setLink(3, link); }
  void setConversionLink(int64_t link) { header_.setLink(4, link); }
  void setDataLink(int64_t link) { header_.setLink(5, link); }
  void setUnitLink(int64_t link) { header_.setLink(6, link); }
  void setCommentLink(int64_t link) { header_.setLink(7, link); }

  void setChannelType(uint8_t type) { channelType_ = type; }
  void setSyncType(uint8_t type) { syncType_ = type; }
  void setDataType(uint8_t type) { dataType_ = type; }
  void setBitOffset(uint8_t offset) { bitOffset_ = offset; }
  void setByteOffset(uint32_t offset) { byteOffset_ = offset; }
  void setBitCount(uint32_t count) { bitCount_ = count; }
  void setInvalidationBitPosition(uint32_t position) { invalidationBitPosition_ = position; }
  void setPrecision(uint8_t precision) { precision_ = precision; }
  void setValueRangeMin(double value) { valueRangeMin_ = value; }
  void setValueRangeMax(double value) { valueRangeMax_ = value; }
  void setLimitMin(double value) { limitMin_ = value; }
  void setLimitMax(double value) { limitMax_ = value; }
  void setExtendedLimitMin(double value) { extendedLimitMin_ = value; }
  void setExtendedLimitMax(double value) { extendedLimitMax_ = value; }

  void setInvalidFlag(bool on) { setFlag(kInvalid, on); }
  void setInvalidationBitFlag(bool on) { setFlag(kInvalidationBit, on); }
  void setPrecisionValidFlag(bool on) { setFlag(kPrecisionValid, on); }
  void setValueRangeValidFlag(bool on) { setFlag(kValueRangeValid, on); }
  void setLimitRangeValidFlag(bool on) { setFlag(kLimitRangeValid, on); }
  void setExtendedLimitRangeValidFlag(bool on) { setFlag(kExtendedLimitRangeValid, on); }
  void setDiscreteFlag(bool on) { setFlag(kDiscreteValue, on); }
  void setCalibrationFlag(bool on) { setFlag(kCalibration, on); }
  void setCalculatedFlag(bool on) { setFlag(kCalculated, on); }
  void setVirtualFlag(bool on) { setFlag(kVirtual, on); }
  void setBusEventFlag(bool on) { setFlag(kBusEvent, on); }
  void setMonotonousFlag(bool on) { setFlag(kMonotonous, on); }
  void setDefaultXAxisFlag(bool on) { setFlag(kDefaultXAxis, on); }
  // Sets flag bit 12 and keeps the three links, written behind the attachments.
  void setDefaultXAxis(int64_t dataGroupLink, int64_t channelGroupLink, int64_t channelLink);

  // Appends an attachment link; throws std::length_error when the 16-bit attachment count
  // is full.
  void addAttachment(int64_t link);
  // The attachment link at index, 0 when the index is not below the count.
  int64_t getAttachment(std::size_t index) const { return index < attachments_.size() ? attachments_[index] : 0; }
  // Removes the attachment at index; an index not below the count changes nothing.
  void removeAttachment(std::size_t index);
  // Positions the stream at the attachment's block and returns its link; 0 and the stream
  // untouched when the index is not below the count.
  int64_t seekAttachment(std::istream& in, std::size_t index) const;
  uint16_t getAttachmentCount() const { return static_cast<uint16_t>(attachments_.size()); }

  bool hasDefaultXAxis() const { return (flags_ & kDefaultXAxis) != 0; }
  int64_t getDefaultXDataGroupLink() const { return defaultXDataGroup_; }
  int64_t getDefaultXChannelGroupLink() const { return defaultXChannelGroup_; }
  int64_t getDefaultXChannelLink() const { return defaultXChannel_; }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getCompositionLink() const { return header_.getLink(1); }
  int64_t getNameLink() const { return header_.getLink(2); }
  int64_t getSourceLink() const { return header_.getLink(3); }
  int64_t getConversionLink() const { return header_.getLink(4); }
  int64_t getDataLink() const { return header_.getLink(5); }
  int64_t getUnitLink() const { return header_.getLink(6); }
  int64_t getCommentLink() const { return header_.getLink(7); }
  uint8_t getChannelType() const { return channelType_; }
  uint8_t getSyncType() const { return syncType_; }
  uint8_t getDataType() const { return dataType_; }
  uint8_t getBitOffset() const { return bitOffset_; }
  uint32_t getByteOffset() const { return byteOffset_; }
  uint32_t getBitCount() const { return bitCount_; }
  uint32_t getFlags() const { return flags_; }
  bool getFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  uint32_t getInvalidationBitPosition() const { return invalidationBitPosition_; }
  uint8_t getPrecision() const { return precision_; }
  double getValueRangeMin() const { return valueRangeMin_; }
  double getValueRangeMax() const { return valueRangeMax_; }
  double getLimitMin() const { return limitMin_; }
  double getLimitMax() const { return limitMax_; }
  double getExtendedLimitMin() const { return extendedLimitMin_; }
  double getExtendedLimitMax() const { return extendedLimitMax_; }

  uint64_t calcLength() const;

  friend std::ostream& operator<<(std::ostream& out, const CNBLOCK& block);

private:
  void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }

  uint8_t channelType_;
  uint8_t syncType_;
  uint8_t dataType_;
  uint8_t bitOffset_ = 0;
  uint32_t byteOffset_ = 0;
  uint32_t bitCount_ = 0;
  uint32_t flags_ = 0;
  uint32_t invalidationBitPosition_ = 0;
  uint8_t precision_ = 255;
  uint8_t reserved_ = 0;
  double valueRangeMin_ = 0.0;
  double valueRangeMax_ = 0.0;
  double limitMin_ = 0.0;
  double limitMax_ = 0.0;
  double extendedLimitMin_ = 0.0;
  double extendedLimitMax_ = 0.0;
  std::vector<int64_t> attachments_;
  int64_t defaultXDataGroup_ = 0;
  int64_t defaultXChannelGroup_ = 0;
  int64_t defaultXChannel_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CNBLOCK& block);

} // namespace mdf_v4_10
