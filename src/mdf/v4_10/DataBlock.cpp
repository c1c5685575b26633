/*
 * Keeps a block's bytes in memory and moves them between a caller's buffer, the member vector and
 * a stream.
 */
#include "mdf/v4_10/DataBlock.h"

#include "mdf/v4_10/ByteArrayWrite.h"

#include <algorithm>
#include <cstring>

namespace mdf_v4_10 {

DataBlock::DataBlock(std::string_view letters, const void* data, std::size_t byteCount)
    : BlockBase(HeaderSection(letters, HeaderSection::kHeaderSize, 0)) {
  setData(data, byteCount);
}

DataBlock::DataBlock(std::string_view letters, std::istream& in) : DataBlock(letters, nullptr, 0) {
  HeaderSection header = header_;
  std::vector<uint8_t> data;
  if (!readBlock(in, header_.getId(), header, data)) {
    return;
  }
  // The members stay untouched until this check has passed, so a failed read leaves the empty
  // block the delegated constructor built.
  if (header.getLinkCount() != 0) {
    in.setstate(std::ios::failbit);
    return;
  }
  header_ = header;
  data_ = std::move(data);
}

void DataBlock::setData(const void* data, std::size_t byteCount) {
  if (byteCount == 0) {
    data_.clear();
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  data_.assign(bytes, bytes + byteCount);
}

void DataBlock::write(std::ostream& out) const {
  // A copy takes the new length, so writing leaves the stored header as it is.
  HeaderSection header = header_;
  header.setLength(calcLength());
  out << header;
  bytearray::write(out, data_);
}

} // namespace mdf_v4_10
