#include "mdf/mdf41/MDFDataStream.h"

#include "mdf/v4_10/DataZip.h"
#include "mdf/v4_10/HeaderSection.h"

#include <algorithm>
#include <limits>
#include <new>
#include <set>

namespace mdf41 {

namespace datastream {

// The 24 header bytes of a data block of byteCount data bytes.
void writeDataHeader(std::ostream& out, std::string_view letters, uint64_t byteCount) {
  out << mdf_v4_10::HeaderSection(letters, mdf_v4_10::HeaderSection::kHeaderSize + byteCount, 0);
}

} // namespace datastream

MDFDataStream::MDFDataStream(std::string_view letters, std::ostream* sink, std::size_t blockLimit)
    : letters_(letters), sink_(sink), limit_(blockLimit == 0 ? 1 : blockLimit) {}

void MDFDataStream::startItemAtLimit() {
  if (zipped_) {
    noteItemEnd();
  }
  if (sink_ != nullptr && !failed_ && buffer_.size() >= limit_) {
    flushBlock();
  }
  itemStart_ = buffer_.size();
}

void MDFDataStream::noteItemEnd() {
  const std::size_t length = buffer_.size() - std::min(itemStart_, buffer_.size());
  itemStart_ = buffer_.size();
  if (length == 0) {
    return;
  }
  if (itemLength_ == 0) {
    itemLength_ = length;
  } else if (itemLength_ != length) {
    itemsUniform_ = false;
  }
}

std::optional<mdf_v4_10::DZBLOCK> MDFDataStream::zipBuffer() {
  noteItemEnd();
  uint8_t zipType = mdf_v4_10::DZBLOCK::kZipDeflate;
  uint32_t columns = 0;
  // Values of signal data vary in length even when they look alike: only records transpose.
  if (letters_ == "DT" && itemsUniform_ && itemLength_ > 1 && itemLength_ < buffer_.size() &&
      itemLength_ <= std::numeric_limits<uint32_t>::max()) {
    zipType = mdf_v4_10::DZBLOCK::kZipTransposeDeflate;
    columns = static_cast<uint32_t>(itemLength_);
  }
  itemLength_ = 0;
  itemsUniform_ = true;
  try {
    mdf_v4_10::DZBLOCK block = mdf_v4_10::zipData(letters_, buffer_.data(), buffer_.size(), zipType, columns);
    if (block.calcLength() < mdf_v4_10::HeaderSection::kHeaderSize + buffer_.size()) {
      return block;
    }
  } catch (const std::exception&) {
    // zlib out of memory: the block is stored as it is, which every reader takes as well.
  }
  return std::nullopt;
}

uint64_t MDFDataStream::tailLength() const {
  return tail_ ? tail_->calcLength() : mdf_v4_10::HeaderSection::kHeaderSize + buffer_.size();
}

void MDFDataStream::Buffer::grow(std::size_t count) {
  // Doubling, as a vector grows: a stream that stays small keeps a small buffer.
  std::size_t capacity = capacity_ < 64 ? 64 : capacity_;
  while (capacity - size_ < count) {
    if (capacity > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    capacity *= 2;
  }
  auto bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void MDFDataStream::Buffer::release() {
  bytes_.reset();
  size_ = 0;
  capacity_ = 0;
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
  std::optional<mdf_v4_10::DZBLOCK> zipped;
  if (zipped_) {
    zipped = zipBuffer();
  }
  if (zipped) {
    out << *zipped;
  } else {
    datastream::writeDataHeader(out, letters_, buffer_.size());
    out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
  }
  if (!out) {
    failed_ = true;
    return;
  }
  written_.push_back({static_cast<int64_t>(position), writtenBytes_});
  writtenBytes_ += buffer_.size();
  buffer_.clear();
  itemStart_ = 0;
}

int64_t MDFDataStream::place(int64_t& position) {
  lists_.clear();
  tail_.reset();
  if (zipped_ && !buffer_.empty()) {
    // Placing again zips the same items the same way.
    const std::size_t itemStart = itemStart_;
    const std::size_t itemLength = itemLength_;
    const bool itemsUniform = itemsUniform_;
    tail_ = zipBuffer();
    itemStart_ = itemStart;
    itemLength_ = itemLength;
    itemsUniform_ = itemsUniform;
  }
  if (written_.empty() && !tail_) {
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
    const uint64_t end = static_cast<uint64_t>(cursor) + tailLength();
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
  if (!written_.empty() || tail_) {
    const std::size_t entries = written_.size() + (buffer_.empty() ? 0 : 1);
    const std::size_t listCount = (entries + kListEntries - 1) / kListEntries;
    length += 40 * listCount + 16 * entries;
    if (buffer_.empty()) {
      return length;
    }
  }
  return length + tailLength();
}

void MDFDataStream::write(std::ostream& out) const {
  for (const auto& list : lists_) {
    mdf_v4_10::writeBlockPadded(out, list);
  }
  if (tail_) {
    out << *tail_;
    mdf_v4_10::writePadding(out, bufferPadding_);
  } else if (written_.empty() || !buffer_.empty()) {
    datastream::writeDataHeader(out, letters_, buffer_.size());
    out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    mdf_v4_10::writePadding(out, bufferPadding_);
  }
}

void MDFDataStream::clear() {
  buffer_.release();
  written_.clear();
  writtenBytes_ = 0;
  lists_.clear();
  bufferPadding_ = 0;
  itemStart_ = 0;
  itemLength_ = 0;
  itemsUniform_ = true;
  tail_.reset();
}

namespace datastream {

// The four identifier bytes of the block at link, the stream left at the block's start.
uint32_t peekId(std::istream& in, int64_t link) {
  in.clear();
  in.seekg(link);
  char bytes[4] = {};
  if (!in || !in.read(bytes, 4)) {
    throw DataStreamError("link " + std::to_string(link) + " does not reach a block");
  }
  in.seekg(link);
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24);
}

// Appends the data of the data block or DZ block at link to out, within maxBytes in all.
void readDataBlock(std::istream& in, int64_t link, std::string_view letters, uint64_t maxBytes,
                   std::vector<uint8_t>& out) {
  const std::string where = " at " + std::to_string(link);
  if (link <= 0 || link % 8 != 0) {
    throw DataStreamError("data link" + where + " is not a block position");
  }
  const uint32_t id = peekId(in, link);
  const uint64_t room = maxBytes - out.size();
  if (id == mdf_v4_10::HeaderSection::makeId('D', 'Z')) {
    const mdf_v4_10::DZBLOCK block(in);
    if (in.fail()) {
      throw DataStreamError("DZ block" + where + " does not read");
    }
    if (block.getUnzippedBlockType() != letters) {
      throw DataStreamError("DZ block" + where + " holds " + block.getUnzippedBlockType() + " data, not " +
                            std::string(letters));
    }
    std::vector<uint8_t> data;
    try {
      data = mdf_v4_10::unzipData(block, room);
    } catch (const mdf_v4_10::DataZipError& error) {
      throw DataStreamError(error.what() + where);
    }
    out.insert(out.end(), data.begin(), data.end());
    return;
  }
  if (id != mdf_v4_10::HeaderSection::makeId(letters[0], letters[1])) {
    throw DataStreamError("block" + where + " is no " + std::string(letters) + " or DZ block");
  }
  // The header alone tells the length: refuse too much before reading any of it.
  mdf_v4_10::HeaderSection header(letters);
  std::vector<uint8_t> data;
  in.seekg(link + 8);
  char lengthBytes[8] = {};
  in.read(lengthBytes, 8);
  uint64_t length = 0;
  for (int i = 7; i >= 0; --i) {
    length = (length << 8) | static_cast<uint8_t>(lengthBytes[i]);
  }
  in.seekg(link);
  if (!in || length < mdf_v4_10::HeaderSection::kHeaderSize ||
      length - mdf_v4_10::HeaderSection::kHeaderSize > room) {
    throw DataStreamError(std::string(letters) + " block" + where + " is longer than the data allowed");
  }
  if (!mdf_v4_10::readBlock(in, id, header, data) || header.getLinkCount() != 0) {
    throw DataStreamError(std::string(letters) + " block" + where + " does not read");
  }
  out.insert(out.end(), data.begin(), data.end());
}

} // namespace datastream

std::vector<uint8_t> readDataStream(std::istream& in, int64_t link, std::string_view letters, uint64_t maxBytes) {
  std::vector<uint8_t> out;
  if (link == 0) {
    return out;
  }
  if (letters.size() != 2) {
    throw std::invalid_argument("MDF data stream: block letters must be two");
  }
  if (link < 0 || link % 8 != 0 || datastream::peekId(in, link) != mdf_v4_10::HeaderSection::makeId('D', 'L')) {
    datastream::readDataBlock(in, link, letters, maxBytes, out);
    return out;
  }
  std::set<int64_t> lists;
  for (int64_t at = link; at != 0;) {
    if (at < 0 || at % 8 != 0 || !lists.insert(at).second) {
      throw DataStreamError("data list link " + std::to_string(at) + " is no position or comes round again");
    }
    in.clear();
    in.seekg(at);
    const mdf_v4_10::DLBLOCK list(in);
    if (in.fail()) {
      throw DataStreamError("DL block at " + std::to_string(at) + " does not read");
    }
    const uint64_t listStart = out.size();
    const auto& entries = list.getEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const uint64_t before = out.size();
      const uint64_t expected = list.getEqualLengthFlag() ? listStart + entries[i].offset : entries[i].offset;
      if (expected != before) {
        throw DataStreamError("DL block at " + std::to_string(at) + ": entry " + std::to_string(i) + " at offset " +
                              std::to_string(expected) + ", data so far " + std::to_string(before));
      }
      datastream::readDataBlock(in, entries[i].link, letters, maxBytes, out);
      const bool lastOfStream = i + 1 == entries.size() && list.getNextLink() == 0;
      if (list.getEqualLengthFlag() && !lastOfStream && out.size() - before != list.getEqualLength()) {
        throw DataStreamError("DL block at " + std::to_string(at) + ": entry " + std::to_string(i) +
                              " is not of the equal length");
      }
    }
    at = list.getNextLink();
  }
  return out;
}

} // namespace mdf41
