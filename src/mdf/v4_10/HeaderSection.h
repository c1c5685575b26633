#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The common part of every MDF 4.10 block, and the 8-byte alignment between blocks.
//
// In the file a block starts with 24 header bytes, all numbers little-endian:
//   0  4  identifier: "##" and the two letters of the block type ("##HD")
//   4  4  reserved, zero
//   8  8  length: the block's bytes from its first header byte to its last data byte, links
//         included, the alignment bytes behind it excluded
//   16 8  link count
//   24 8 × link count  links: signed file positions of the blocks linked to, 0 for none
// followed by the block's data section. Every block starts at a multiple of 8; the blocks never
// compute positions or write alignment bytes themselves: the caller that composes a file sets
// every link, stores each block's padding (calcPadding of the position where it ends) and writes
// that many zero bytes behind it (writePadding).
namespace mdf_v4_10 {

class HeaderSection {
public:
  // The identifier of a block type from its two letters: "##" followed by them, as the four
  // bytes read little-endian.
  static constexpr uint32_t makeId(char first, char second) {
    return 0x2323u | (static_cast<uint32_t>(static_cast<uint8_t>(first)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(second)) << 24);
  }

  static constexpr uint64_t kHeaderSize = 24;

  // Two letters ("HD"); a block with length 0 and no links.
  explicit HeaderSection(std::string_view letters);
  // With the given length and as many zero links as linkCount says.
  HeaderSection(std::string_view letters, uint64_t length, uint64_t linkCount);

  uint32_t getId() const { return mdfID_; }
  // The two letters of the block type ("HD").
  std::string getTypeLetters() const;

  uint64_t getLength() const { return length_; }
  void setLength(uint64_t length) { length_ = length; }
  // The link count written in the header; the link list itself is not resized.
  uint64_t getLinkCount() const { return link_count_; }
  void setLinkCount(uint64_t count) { link_count_ = count; }
  uint8_t getPaddingSize() const { return paddingSize_; }
  void setPaddingSize(uint8_t size) { paddingSize_ = size; }

  const std::vector<int64_t>& getLinks() const { return links_; }
  std::vector<int64_t>& links() { return links_; }
  // The link at index, 0 when the list is shorter.
  int64_t getLink(std::size_t index) const { return index < links_.size() ? links_[index] : 0; }
  // Replaces the link at index; the list grows with zero links when it is shorter.
  void setLink(std::size_t index, int64_t link);

  // Number of entries of a link list that are not 0.
  static std::size_t countUsedLinks(const std::vector<int64_t>& links);

private:
  uint32_t mdfID_;
  uint32_t reserved_ = 0;
  uint64_t length_ = 0;
  uint64_t link_count_ = 0;
  std::vector<int64_t> links_;
  uint8_t paddingSize_ = 0;
};

// Writes the 24 header bytes (identifier, reserved, length, link count); the links are written
// by each block's writer.
std::ostream& operator<<(std::ostream& out, const HeaderSection& header);

// Zero bytes that move a block ending at position to the next multiple of 8.
uint8_t calcPadding(uint64_t position);
// Writes count zero bytes.
void writePadding(std::ostream& out, uint8_t count);

// Reads the block at the stream's position: its 24 header bytes, its links and its data
// section (the bytes behind the links up to the block's length). The block must carry the
// identifier expected; its length must hold the header and the links. Any failure (short
// read, wrong identifier, a length too small for the links) leaves the stream failed, the
// header and data untouched, and returns false.
bool readBlock(std::istream& in, uint32_t expectedId, HeaderSection& header, std::vector<uint8_t>& data);

// readBlock for a block type of fixed size: the block must also have exactly that length and
// link count, else the stream fails and false is returned.
bool readFixedBlock(std::istream& in, uint32_t expectedId, uint64_t length, uint64_t linkCount, HeaderSection& header,
                    std::vector<uint8_t>& data);

// What every block class shares: its header section, through which the composing writer reads
// the stored length and link count and keeps the block's padding.
class BlockBase {
public:
  const HeaderSection& getHeader() const { return header_; }
  HeaderSection& getHeader() { return header_; }
  uint64_t getLength() const { return header_.getLength(); }
  uint64_t getLinkCount() const { return header_.getLinkCount(); }
  uint8_t getPaddingSize() const { return header_.getPaddingSize(); }
  void setPaddingSize(uint8_t size) { header_.setPaddingSize(size); }

protected:
  explicit BlockBase(HeaderSection header) : header_(std::move(header)) {}
  HeaderSection header_;
};

// Places a block at position: stores the padding that brings its end to the next multiple of
// 8 and returns the position of the block behind it.
template <typename Block>
uint64_t placeBlock(Block& block, uint64_t position) {
  const uint64_t end = position + block.calcLength();
  block.setPaddingSize(calcPadding(end));
  return end + block.getPaddingSize();
}

// Writes a block and the zero bytes of its stored padding.
template <typename Block>
std::ostream& writeBlockPadded(std::ostream& out, const Block& block) {
  out << block;
  writePadding(out, block.getPaddingSize());
  return out;
}

} // namespace mdf_v4_10
