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

// The zipped data block "##DZ": the bytes of a DT, SD or RD block's data, compressed. No links.
//   24 2 the two letters of the block that was zipped ("DT")
//   26 1 zip type: 0 deflate, 1 transposition and deflate
//   27 1 reserved
//   28 4 zip parameter (for transposition: the number of columns, i.e. the record size)
//   32 8 length of the data before zipping
//   40 8 length of the zipped bytes
//   48 n the zipped bytes
// The block stores bytes that are already compressed; zipData and unzipData (DataZip.h) make
// and take them apart.
namespace mdf_v4_10 {

class DZBLOCK : public BlockBase {
public:
  static constexpr uint8_t kZipDeflate = 0;
  static constexpr uint8_t kZipTransposeDeflate = 1;

  // unzippedBlockType: the two letters of the block that was zipped ("DT").
  DZBLOCK(std::string_view unzippedBlockType, uint8_t zipType, const void* data, std::size_t byteCount);
  // Reads the block at the stream's position. The zipped length field must agree with the
  // block's length; on any failure the stream fails and the block is an empty "DT" deflate block.
  explicit DZBLOCK(std::istream& in);

  // Replaces the zipped bytes.
  void setData(const void* data, std::size_t byteCount);
  void setZipParameter(uint32_t parameter) { zipParameter_ = parameter; }
  void setUnzippedLength(uint64_t length) { unzippedLength_ = length; }

  // The two letters of the zipped block's type.
  std::string getUnzippedBlockType() const { return std::string(blockType_.data(), blockType_.size()); }
  // The same two letters as the 16-bit number they form, read little-endian.
  uint16_t getUnzippedBlockTypeCode() const;
  uint8_t getZipType() const { return zipType_; }
  uint32_t getZipParameter() const { return zipParameter_; }
  uint64_t getUnzippedLength() const { return unzippedLength_; }
  uint64_t getZippedLength() const { return data_.size(); }
  const std::vector<uint8_t>& getData() const { return data_; }

  uint64_t calcLength() const { return 48 + data_.size(); }

  friend std::ostream& operator<<(std::ostream& out, const DZBLOCK& block);

private:
  std::array<char, 2> blockType_{};
  uint8_t zipType_;
  uint8_t reserved_ = 0;
  uint32_t zipParameter_ = 0;
  uint64_t unzippedLength_ = 0;
  std::vector<uint8_t> data_;
};

std::ostream& operator<<(std::ostream& out, const DZBLOCK& block);

} // namespace mdf_v4_10
