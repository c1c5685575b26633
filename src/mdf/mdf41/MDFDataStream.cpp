#include "mdf/mdf41/MDFDataStream.h"

#include "mdf/v4_10/HeaderSection.h"

#include <algorithm>

namespace mdf41 {

namespace datastream {

// The 24 header bytes of a data block of byteCount data bytes.
void writeDataHeader(std::ostream& out, std::string_view letters, uint64_t byteCount) {
  out << mdf_v4_10::HeaderSection(letters, mdf_v4_10::HeaderSection::kHeaderSize + byteCount, 0);
}

} // namespace datastream

MDFDataStream::MDFDataStream(std::string_view letters, std::ostream* sink, std::size_t blockLimit)
    : letters_(letters), sink_(sink), limit_(blockLimit == 0 ? 1 : blockLimit) {}

void MDFDataStream::startItem() {
  if (sink_ != nullptr && !failed_ && buffer_.size() >= limit_) {
    flushBlock();
  }
}

void MDFDataStream::append(const void* data, std::size_t count) {
  if (count == 0) {
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void MDFDataStream::flushBlock() {
  std::ostream& out = *sink_;
  // Blocks start on a multiple of 8; the gap bytes belong to no block.
  const std::streamoff at = out.tellp();
  if (at < 0 || !out) {
    failed_ = true;
    return;
  }
  uint64_t position = static_cast<uint64_t>(at);
  const uint8_t gap = mdf_v4_10::calcPadding(position);
  mdf_v4_10::writePadding(out, gap);
  position += gap;
  datastream::writeDataHeader(out, letters_, buffer_.size());
  out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
  if (!out) {
    failed_ = true;
    return;
  }
  written_.push_back({static_cast<int64_t>(position), writtenBytes_});
  writtenBytes_ += buffer_.size();
  buffer_.clear();
}

int64_t MDFDataStream::place(int64_t& position) {
  lists_.clear();
  if (written_.empty()) {
    const int64_t at = position;
    const uint64_t end = static_cast<uint64_t>(position) + mdf_v4_10::HeaderSection::kHeaderSize + buffer_.size();
    bufferPadding_ = mdf_v4_10::calcPadding(end);
    position = static_cast<int64_t>(end + bufferPadding_);
    return at;
  }
  std::vector<mdf_v4_10::DLBLOCK::DataEntry> entries = written_;
  if (!buffer_.empty()) {
    entries.push_back({0, writtenBytes_});
  }
  const std::size_t listCount = (entries.size() + kListEntries - 1) / kListEntries;
  // Lists first, then the tail block: the tail's position is known once the lists are sized.
  std::vector<int64_t> listPositions;
  int64_t cursor = position;
  for (std::size_t i = 0; i < listCount; ++i) {
    const std::size_t count = std::min(kListEntries, entries.size() - i * kListEntries);
    listPositions.push_back(cursor);
    // Without equal length: 40 + 16 bytes per entry, always a multiple of 8.
    cursor += static_cast<int64_t>(40 + 16 * count);
  }
  if (!buffer_.empty()) {
    entries.back().link = cursor;
    const uint64_t end = static_cast<uint64_t>(cursor) + mdf_v4_10::HeaderSection::kHeaderSize + buffer_.size();
    bufferPadding_ = mdf_v4_10::calcPadding(end);
    cursor = static_cast<int64_t>(end + bufferPadding_);
  }
  for (std::size_t i = 0; i < listCount; ++i) {
    mdf_v4_10::DLBLOCK list(false, i + 1 < listCount ? listPositions[i + 1] : 0);
    const std::size_t first = i * kListEntries;
    const std::size_t last = std::min(first + kListEntries, entries.size());
    for (std::size_t e = first; e < last; ++e) {
      list.addData(entries[e].link, entries[e].offset);
    }
    mdf_v4_10::placeBlock(list, static_cast<uint64_t>(listPositions[i]));
    lists_.push_back(std::move(list));
  }
  position = cursor;
  return listPositions.front();
}

uint64_t MDFDataStream::placedLength() const {
  uint64_t length = 0;
  if (!written_.empty()) {
    const std::size_t entries = written_.size() + (buffer_.empty() ? 0 : 1);
    const std::size_t listCount = (entries + kListEntries - 1) / kListEntries;
    length += 40 * listCount + 16 * entries;
    if (buffer_.empty()) {
      return length;
    }
  }
  return length + mdf_v4_10::HeaderSection::kHeaderSize + buffer_.size();
}

void MDFDataStream::write(std::ostream& out) const {
  for (const auto& list : lists_) {
    mdf_v4_10::writeBlockPadded(out, list);
  }
  if (written_.empty() || !buffer_.empty()) {
    datastream::writeDataHeader(out, letters_, buffer_.size());
    out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    mdf_v4_10::writePadding(out, bufferPadding_);
  }
}

void MDFDataStream::clear() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  written_.clear();
  writtenBytes_ = 0;
  lists_.clear();
  bufferPadding_ = 0;
}

} // namespace mdf41
