#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

// The channel group block "##CG": 6 links, 104 bytes.
//   24..64 links: next channel group, first channel, acquisition name (TX), acquisition source
//          (SI), first sample reduction (SR), comment
//   72 8 record id   80 8 cycle count (records)   88 2 flags (bit 0 VLSD group, bit 1 bus event,
//   bit 2 plain bus event)   90 2 path separator character   92 4 reserved
//   96 4 data bytes per record   100 4 invalidation bytes per record
namespace mdf_v4_10 {

class CGBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 104;
  static constexpr uint64_t kLinkCount = 6;
  static constexpr uint16_t kVlsdFlag = 0x1;
  static constexpr uint16_t kBusEventFlag = 0x2;
  static constexpr uint16_t kPlainBusEventFlag = 0x4;

  // Every link and field 0.
  CGBLOCK();
  CGBLOCK(int64_t nextLink, uint16_t flags, uint64_t recordId, int64_t firstChannelLink, int64_t acquisitionNameLink,
          int64_t acquisitionSourceLink, int64_t firstSampleReductionLink, uint64_t cycleCount, uint16_t pathSeparator,
          uint32_t dataBytes, uint32_t invalidationBytes);
  // Reads the block at the stream's position; on failure the stream fails and every link and
  // field is 0.
  explicit CGBLOCK(std::istream& in);

  // As the full constructor; the comment link and the reserved bytes stay.
  void setAll(int64_t nextLink, uint16_t flags, uint64_t recordId, int64_t firstChannelLink, int64_t acquisitionNameLink,
              int64_t acquisitionSourceLink, int64_t firstSampleReductionLink, uint64_t cycleCount, uint16_t pathSeparator,
              uint32_t dataBytes, uint32_t invalidationBytes);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setFirstChannelLink(int64_t link) { header_.setLink(1, link); }
  void setNameLink(int64_t link) { header_.setLink(2, link); }
  void setSourceLink(int64_t link) { header_.setLink(3, link); }
  void setFirstSampleReductionLink(int64_t link) { header_.setLink(4, link); }
  void setCommentLink(int64_t link) { header_.setLink(5, link); }
  void setRecordId(uint64_t id) { recordId_ = id; }
  void setCycleCount(uint64_t count) { cycleCount_ = count; }
  void incrementCycleCount() { ++cycleCount_; }
  void setDataBytes(uint32_t bytes) { dataBytes_ = bytes; }
  void setInvalidationBytes(uint32_t bytes) { invalidationBytes_ = bytes; }
  void setBusEventFlag(bool on) { setFlag(kBusEventFlag, on); }
  void setPlainBusEventFlag(bool on) { setFlag(kPlainBusEventFlag, on); }
  void setPathSeparator(uint16_t separator) { pathSeparator_ = separator; }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getFirstChannelLink() const { return header_.getLink(1); }
  int64_t getNameLink() const { return header_.getLink(2); }
  int64_t getSourceLink() const { return header_.getLink(3); }
  int64_t getFirstSampleReductionLink() const { return header_.getLink(4); }
  int64_t getCommentLink() const { return header_.getLink(5); }
  uint64_t getRecordId() const { return recordId_; }
  uint64_t getCycleCount() const { return cycleCount_; }
  uint16_t getFlags() const { return flags_; }
  bool getVlsdFlag() const { return (flags_ & kVlsdFlag) != 0; }
  bool getBusEventFlag() const { return (flags_ & kBusEventFlag) != 0; }
  bool getPlainBusEventFlag() const { return (flags_ & kPlainBusEventFlag) != 0; }
  uint16_t getPathSeparator() const { return pathSeparator_; }
  uint32_t getDataBytes() const { return dataBytes_; }
  uint32_t getInvalidationBytes() const { return invalidationBytes_; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const CGBLOCK& block);

private:
  void setFlag(uint16_t bit, bool on) { flags_ = static_cast<uint16_t>(on ? (flags_ | bit) : (flags_ & ~bit)); }

  uint64_t recordId_ = 0;
  uint64_t cycleCount_ = 0;
  uint16_t flags_ = 0;
  uint16_t pathSeparator_ = 0;
  std::array<uint8_t, 4> reserved_{};
  uint32_t dataBytes_ = 0;
  uint32_t invalidationBytes_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CGBLOCK& block);

} // namespace mdf_v4_10
