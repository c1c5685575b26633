#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

// The data list "##DL": chains the data blocks (DT, SD, RD or DZ) that together hold one data
// stream. 1 + n links:
//   24       8      next data list
//   32       8 × n  the data blocks, in stream order
//   then +0  1      flags: bit 0 equal length
//        +1  3      reserved
//        +4  4      n
//        +8  8      with equal length: the data length common to all blocks
//        +8  8 × n  without: each block's offset within the whole data stream
// length = 48 + 8n with equal length, 40 + 16n without.
namespace mdf_v4_10 {

class DLBLOCK : public BlockBase {
public:
  static constexpr uint8_t kEqualLengthFlag = 0x01;

  // One data block of the list and where its data starts in the data stream.
  struct DataEntry {
    int64_t link = 0;
    uint64_t offset = 0;
  };

  DLBLOCK(bool equalLength, int64_t nextLink);
  // Reads the block at the stream's position. The count n must agree with the link count and
  // the length with n; on any failure the stream fails and the block is as the constructor
  // above builds it without equal length.
  explicit DLBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setEqualLengthFlag(bool equalLength);
  void setEqualLength(uint64_t length) { equalLength_ = length; }

  // Appends a data block; a link of 0 is ignored. The count field holds 32 bits: a list that
  // would outgrow it throws std::length_error and is left as it was.
  void addData(int64_t dataLink, uint64_t offset);
  // False when index is not below the count, else the entry.
  bool getData(std::size_t index, int64_t& dataLink, uint64_t& offset) const;
  // Removes the entry at index; an index not below the count changes nothing.
  void removeData(std::size_t index);
  // Positions the stream at the data block of entry index and returns its link; 0 with the
  // stream untouched when the index is not below the count.
  int64_t seekData(std::istream& in, std::size_t index) const;

  int64_t getNextLink() const { return header_.getLink(0); }
  bool getEqualLengthFlag() const { return (flags_ & kEqualLengthFlag) != 0; }
  uint64_t getEqualLength() const { return equalLength_; }
  std::size_t getDataCount() const { return entries_.size(); }
  const std::vector<DataEntry>& getEntries() const { return entries_; }

  uint64_t calcLength() const;

  friend std::ostream& operator<<(std::ostream& out, const DLBLOCK& block);

private:
  uint8_t flags_ = 0;
  std::array<uint8_t, 3> reserved_{};
  uint64_t equalLength_ = 0;
  std::vector<DataEntry> entries_;
};

std::ostream& operator<<(std::ostream& out, const DLBLOCK& block);

} // namespace mdf_v4_10
