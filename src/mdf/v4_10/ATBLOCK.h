#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The attachment block "##AT": embeds a file, or names one beside the MDF file. 4 links,
// length 96 + embedded bytes.
//   24 8 next attachment   32 8 file name (TX)   40 8 MIME type (TX)   48 8 comment (MD)
//   56 2 flags: bit 0 embedded, bit 1 compressed, bit 2 MD5 checksum valid
//   58 2 creator index (the FH block of the tool that added it)
//   60 4 reserved
//   64 16 MD5 checksum of the file
//   80 8 size of the file before compression
//   88 8 number of embedded bytes
//   96 n embedded bytes
namespace mdf_v4_10 {

class ATBLOCK : public BlockBase {
public:
  static constexpr uint16_t kEmbedded = 0x01;
  static constexpr uint16_t kCompressed = 0x02;
  static constexpr uint16_t kMd5Valid = 0x04;
  static constexpr std::size_t kMd5Size = 16;

  // Four zero links, flags 0, nothing embedded; length 96.
  ATBLOCK();
  // Embeds byteCount bytes and sets the embedded flag.
  ATBLOCK(const void* data, std::size_t byteCount);
  // Reads the block at the stream's position; the embedded size must agree with the block's
  // length. On any failure the stream fails and the block is as ATBLOCK() builds it.
  explicit ATBLOCK(std::istream& in);

  void setNextLink(int64_t link) { header_.setLink(0, link); }
  void setFileNameLink(int64_t link) { header_.setLink(1, link); }
  void setMimeTypeLink(int64_t link) { header_.setLink(2, link); }
  void setCommentLink(int64_t link) { header_.setLink(3, link); }

  // Replaces the embedded bytes.
  void setData(const void* data, std::size_t byteCount);
  void setEmbedded(bool embedded) { setFlag(kEmbedded, embedded); }
  // Compressed only applies to embedded data: set only while the embedded flag is.
  void setCompressed(bool compressed) { setFlag(kCompressed, compressed && getEmbedded()); }
  void setMd5Valid(bool valid) { setFlag(kMd5Valid, valid); }
  // Copies a checksum of exactly 16 bytes; any other length changes nothing. The checksum is
  // binary and may hold zero bytes: pass its 16 bytes with their length.
  void setMd5(std::string_view checksum);
  void setCreatorIndex(uint16_t index) { creatorIndex_ = index; }
  void setOriginalSize(uint64_t size) { originalSize_ = size; }

  int64_t getNextLink() const { return header_.getLink(0); }
  int64_t getFileNameLink() const { return header_.getLink(1); }
  int64_t getMimeTypeLink() const { return header_.getLink(2); }
  int64_t getCommentLink() const { return header_.getLink(3); }
  uint16_t getFlags() const { return flags_; }
  bool getEmbedded() const { return (flags_ & kEmbedded) != 0; }
  bool getCompressed() const { return (flags_ & kCompressed) != 0; }
  bool getMd5Valid() const { return (flags_ & kMd5Valid) != 0; }
  uint16_t getCreatorIndex() const { return creatorIndex_; }
  // The 16 checksum bytes.
  std::string getMd5() const { return std::string(md5_.begin(), md5_.end()); }
  uint64_t getOriginalSize() const { return originalSize_; }
  uint64_t getEmbeddedSize() const { return data_.size(); }
  const std::vector<uint8_t>& getData() const { return data_; }

  uint64_t calcLength() const { return 96 + data_.size(); }

  friend std::ostream& operator<<(std::ostream& out, const ATBLOCK& block);

private:
  void setFlag(uint16_t bit, bool on) { flags_ = on ? static_cast<uint16_t>(flags_ | bit) : static_cast<uint16_t>(flags_ & ~bit); }

  uint16_t flags_ = 0;
  uint16_t creatorIndex_ = 0;
  std::array<uint8_t, 4> reserved_{};
  std::array<char, kMd5Size> md5_{};
  uint64_t originalSize_ = 0;
  std::vector<uint8_t> data_;
};

std::ostream& operator<<(std::ostream& out, const ATBLOCK& block);

} // namespace mdf_v4_10
