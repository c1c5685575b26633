#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

// The data group block "##DG": 4 links, 64 bytes.
//   24 8 next data group   32 8 first channel group   40 8 data (DT, DL, DZ or HL)   48 8 comment
//   56 1 record id size in bytes (0, 1, 2, 4 or 8)   57 7 reserved
namespace mdf_v4_10 {

class DGBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 64;
  static constexpr uint64_t kLinkCount = 4;

  DGBLOCK(int64_t nextLink, int64_t firstChannelGroupLink, int64_t dataLink, uint8_t recordIdSize);
  // Reads the block at the stream's position; on failure the stream fails and every link and
  // field is 0.
  explicit DGBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setFirstChannelGroupLink(int64_t link) { header_.setLink(1, link); }
  void setDataLink(int64_t link) { header_.setLink(2, link); }
  void setCommentLink(int64_t link) { header_.setLink(3, link); }
  void setRecordIdSize(uint8_t size) { recordIdSize_ = size; }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getFirstChannelGroupLink() const { return header_.getLink(1); }
  int64_t getDataLink() const { return header_.getLink(2); }
  int64_t getCommentLink() const { return header_.getLink(3); }
  uint8_t getRecordIdSize() const { return recordIdSize_; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const DGBLOCK& block);

private:
  uint8_t recordIdSize_;
  std::array<uint8_t, 7> reserved_{};
};

std::ostream& operator<<(std::ostream& out, const DGBLOCK& block);

} // namespace mdf_v4_10
