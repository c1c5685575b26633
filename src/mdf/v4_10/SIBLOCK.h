#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

// The source information block "##SI": 3 links, 56 bytes.
//   24 8 name (TX)   32 8 path (TX)   40 8 comment
//   48 1 source type (0 other, 1 ECU, 2 bus, 3 I/O, 4 tool, 5 user)   49 1 bus type
//   50 1 flags (bit 0 simulated)   51 5 reserved
namespace mdf_v4_10 {

class SIBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 56;
  static constexpr uint64_t kLinkCount = 3;
  static constexpr uint8_t kSourceTool = 4;

  // Every link and field 0.
  SIBLOCK();
  SIBLOCK(uint8_t sourceType, uint8_t busType, bool simulated, int64_t nameLink, int64_t pathLink);
  // Reads the block at the stream's position; on failure the stream fails and every link and
  // field is 0.
  explicit SIBLOCK(std::istream& in);

  void setNameLink(int64_t link) { header_.setLink(0, link); }
  void setPathLink(int64_t link) { header_.setLink(1, link); }
  void setCommentLink(int64_t link) { header_.setLink(2, link); }
  // A tool is never a simulated source: the flag is set only for other source types.
  void setSimulated(bool simulated);

  int64_t getNameLink() const { return header_.getLink(0); }
  int64_t getPathLink() const { return header_.getLink(1); }
  int64_t getCommentLink() const { return header_.getLink(2); }
  uint8_t getSourceType() const { return sourceType_; }
  uint8_t getBusType() const { return busType_; }
  bool getSimulated() const { return (flags_ & 0x1) != 0; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const SIBLOCK& block);

private:
  uint8_t sourceType_ = 0;
  uint8_t busType_ = 0;
  uint8_t flags_ = 0;
  std::array<uint8_t, 5> reserved_{};
};

std::ostream& operator<<(std::ostream& out, const SIBLOCK& block);

} // namespace mdf_v4_10
