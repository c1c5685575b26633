#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string_view>
#include <vector>

// What the data block "##DT", the signal data block "##SD" and the reduction data block "##RD"
// share: no links, and behind the 24-byte header the data bytes as the caller composed them
// (records for DT, length-prefixed values for SD, reduced records for RD); length = 24 + bytes.
// The blocks never interpret the bytes. Lengths are 64-bit throughout, so a block of more than
// 4 GiB writes its true length.
namespace mdf_v4_10 {

class DataBlock : public BlockBase {
public:
  // Replaces the bytes by byteCount bytes from data.
  void setData(const void* data, std::size_t byteCount);
  // One more byte at the end; the length written grows by one.
  void appendByte(uint8_t byte) { data_.push_back(byte); }
  // No bytes: the block writes its header only (length 24).
  void clearData() { data_.clear(); }

  const std::vector<uint8_t>& getData() const { return data_; }
  uint64_t getDataSize() const { return data_.size(); }

  uint64_t calcLength() const { return HeaderSection::kHeaderSize + data_.size(); }

protected:
  // The stored length stays 24 (the empty block's) until the block is written: the writer puts
  // calcLength into the header it writes.
  DataBlock(std::string_view letters, const void* data, std::size_t byteCount);
  // Reads a block of this type at the stream's position: its header and length - 24 data
  // bytes. A block that carries links is not one of these and fails the stream; on any failure
  // the block keeps no bytes.
  DataBlock(std::string_view letters, std::istream& in);

  void write(std::ostream& out) const;

private:
  std::vector<uint8_t> data_;
};

} // namespace mdf_v4_10
