#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

// The sample reduction block "##SR": 2 links, 64 bytes.
//   24 8 next sample reduction   32 8 data block of the reduced records
//   40 8 cycle count   48 8 interval (double)   56 1 sync type   57 1 flags (bit 0 invalidation
//   bytes present)   58 6 reserved
namespace mdf_v4_10 {

class SRBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 64;
  static constexpr uint64_t kLinkCount = 2;

  // The data link comes before the next link.
  SRBLOCK(uint64_t cycleCount, double interval, uint8_t syncType, int64_t dataLink, int64_t nextLink);
  // Reads the block at the stream's position; on failure the stream fails and every link and
  // field is 0.
  explicit SRBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setDataLink(int64_t link) { header_.setLink(1, link); }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getDataLink() const { return header_.getLink(1); }
  uint64_t getCycleCount() const { return cycleCount_; }
  double getInterval() const { return interval_; }
  uint8_t getSyncType() const { return syncType_; }
  bool getInvalidationByteFlag() const { return (flags_ & 0x1) != 0; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const SRBLOCK& block);

private:
  uint64_t cycleCount_;
  double interval_;
  uint8_t syncType_;
  uint8_t flags_ = 0;
  std::array<uint8_t, 6> reserved_{};
};

std::ostream& operator<<(std::ostream& out, const SRBLOCK& block);

} // namespace mdf_v4_10
