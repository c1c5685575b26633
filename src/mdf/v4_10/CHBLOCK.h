#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

// The channel hierarchy block "##CH": groups channels into a tree. 4 fixed links and three per
// element; length 64 + 24n.
//   24 8 next CH on the same level   32 8 first child CH   40 8 name (TX)   48 8 comment (MD)
//   then 3 × 8 per element: the DG, CG and CN block of one channel
//   +0 4 element count n   +4 1 hierarchy type   +5 3 reserved
// Hierarchy types: 0 group, 1 function, 2 structure, 3 map list, 4 input variables, 5 output
// variables, 6 local variables, 7 calibration objects defined, 8 calibration objects referenced.
namespace mdf_v4_10 {

// One element: the data group, channel group and channel block of one channel.
struct CHBLOCK_CHANNEL_t {
  int64_t dataGroup = 0;
  int64_t channelGroup = 0;
  int64_t channel = 0;
};

class CHBLOCK : public BlockBase {
public:
  static constexpr uint64_t kFixedLinks = 4;

  // Four zero links, no elements, then setType(type).
  explicit CHBLOCK(uint8_t type);
  // Reads the block at the stream's position; the element count must agree with the link count
  // and the length. On any failure the stream fails and the block is CHBLOCK(0).
  explicit CHBLOCK(std::istream& in);

  // Stores the type and drops what a hierarchy of that type cannot have: type 1 its elements,
  // type 3 its first child, types 4 to 8 their name.
  void setType(uint8_t type);
  void setNextLink(int64_t link) { header_.setLink(0, link); }
  // 0 is stored instead for a map list (type 3), which has no children.
  void setFirstChildLink(int64_t link) { header_.setLink(1, type_ == 3 ? 0 : link); }
  // Only types below 4 carry a name; 0 is stored for the others.
  void setNameLink(int64_t link) { header_.setLink(2, type_ < 4 ? link : 0); }
  void setCommentLink(int64_t link) { header_.setLink(3, link); }

  // Appends an element. The count field holds 32 bits: a hierarchy that would outgrow it
  // throws std::length_error and is left as it was.
  void addElement(const CHBLOCK_CHANNEL_t& element);
  void addElement(int64_t dgLink, int64_t cgLink, int64_t cnLink) { addElement({dgLink, cgLink, cnLink}); }
  // False when index is not below the count, else the element.
  bool getElement(std::size_t index, CHBLOCK_CHANNEL_t& element) const;
  bool getElement(std::size_t index, int64_t& dgLink, int64_t& cgLink, int64_t& cnLink) const;
  // Removes the element at index; an index not below the count changes nothing.
  void removeElement(std::size_t index);
  std::size_t getElementCount() const { return elements_.size(); }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getFirstChildLink() const { return header_.getLink(1); }
  int64_t getNameLink() const { return header_.getLink(2); }
  int64_t getCommentLink() const { return header_.getLink(3); }
  uint8_t getType() const { return type_; }

  uint64_t calcLength() const { return 64 + 24 * static_cast<uint64_t>(elements_.size()); }

  friend std::ostream& operator<<(std::ostream& out, const CHBLOCK& block);

private:
  uint8_t type_ = 0;
  std::array<uint8_t, 3> reserved_{};
  std::vector<CHBLOCK_CHANNEL_t> elements_;
};

std::ostream& operator<<(std::ostream& out, const CHBLOCK& block);

} // namespace mdf_v4_10
