#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>

// The header list "##HL": heads a chain of data lists whose blocks are zipped. 1 link, 40 bytes.
//   24 8 first data list (DL)
//   32 2 flags: bit 0 equal length (the data lists use equal length)
//   34 1 zip type of the DZ blocks in the lists: 0 deflate, 1 transposition and deflate
//   35 5 reserved
namespace mdf_v4_10 {

class HLBLOCK : public BlockBase {
public:
  static constexpr uint64_t kLength = 40;
  static constexpr uint64_t kLinkCount = 1;

  HLBLOCK(int64_t firstDataListLink, bool equalLength, uint8_t zipType);
  // Reads the block at the stream's position; on failure the stream fails and the block is
  // HLBLOCK(0, false, 0).
  explicit HLBLOCK(std::istream& in);

  void setFirstDataListLink(int64_t link) { header_.setLink(0, link); }
  void setEqualLengthFlag(bool equalLength);

  int64_t getFirstDataListLink() const { return header_.getLink(0); }
  bool getEqualLengthFlag() const { return (flags_ & 0x01) != 0; }
  uint8_t getZipType() const { return zipType_; }

  uint64_t calcLength() const { return kLength; }

  friend std::ostream& operator<<(std::ostream& out, const HLBLOCK& block);

private:
  uint16_t flags_ = 0;
  uint8_t zipType_;
  std::array<uint8_t, 5> reserved_{};
};

std::ostream& operator<<(std::ostream& out, const HLBLOCK& block);

} // namespace mdf_v4_10
