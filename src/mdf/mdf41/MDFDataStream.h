#pragma once

#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The data of one MDF 4.10 data stream (the records of a data group, "DT", or the values of a
// variable-length channel, "SD"), written as it comes so that memory does not grow with the file.
//
// Bytes gather in a buffer. When a sink (the output file, opened by the writer) is attached and
// the buffer has reached the block limit at the start of the next record or value, the buffer
// goes to the end of the sink as one data block and is emptied; records and values therefore
// never span two blocks. At close the stream is placed among its owner's blocks:
//   - nothing went out early: one data block holding the buffer (the whole stream);
//   - otherwise: a chain of data lists ("DL", at most kListEntries blocks each) naming every
//     block written out, then, when the buffer still holds bytes, that last data block.
// place gives the link for the owner's data link; write emits the placed blocks in the same
// order. Every size and offset is 64-bit, so streams and files above 4 GiB stay right.
//
// A failed write to the sink sticks: failed() tells, and nothing more goes to the sink.
//
// Zipped streams (setZipped) write every data block as a DZ block, one per block the stream
// would otherwise write, and always reach them through a data list, since readers expect DZ
// blocks only there. A block of records that all have one length (every record stream) is
// transposed by that length before it is deflated, so each record byte becomes a column of
// slowly changing values; other blocks are deflated as they are. A block that does not get
// smaller stays a plain data block in the list. The data list offsets count unzipped bytes.
// Zipping works block by block, so memory stays bounded by a few blocks.
namespace mdf41 {

class MDFDataStream {
public:
  static constexpr std::size_t kDefaultBlockLimit = 512u * 1024u;
  static constexpr std::size_t kListEntries = 4096;

  // letters: "DT" or "SD".
  explicit MDFDataStream(std::string_view letters, std::ostream* sink = nullptr,
                         std::size_t blockLimit = kDefaultBlockLimit);
  MDFDataStream(const MDFDataStream&) = delete;
  MDFDataStream& operator=(const MDFDataStream&) = delete;

  // The sink is borrowed; null keeps every byte in memory.
  void setSink(std::ostream* sink) { sink_ = sink; }
  std::ostream* getSink() const { return sink_; }
  // At least 1 byte.
  void setBlockLimit(std::size_t limit) { limit_ = limit == 0 ? 1 : limit; }
  std::size_t getBlockLimit() const { return limit_; }

  // Zip every data block from now on (before the first byte is appended).
  void setZipped(bool zipped) { zipped_ = zipped; }
  bool isZipped() const { return zipped_; }

  // Called before each record or value: writes the buffer out when it has reached the limit.
  [[gnu::always_inline]] void startItem() {
    if (zipped_ || buffer_.size() >= limit_) [[unlikely]] {
      startItemAtLimit();
      return;
    }
    itemStart_ = buffer_.size();
  }
  // Starts a record or value of count bytes and gives the place to fill them in, at the end of
  // the buffer (zeroed), so that records are composed where they are stored.
  [[gnu::always_inline]] uint8_t* startItem(std::size_t count) {
    uint8_t* item = startFilledItem(count);
    std::memset(item, 0, count);
    return item;
  }
  // The same for an item whose every byte the caller writes: the place is not zeroed first.
  [[gnu::always_inline]] uint8_t* startFilledItem(std::size_t count) {
    startItem();
    return buffer_.extend(count, count);
  }
  // The same with room for writing room bytes (at least count) at the place, so that a value of
  // varying length can go in as one copy of a fixed size: only count bytes belong to the item,
  // the rest is overwritten by the next.
  [[gnu::always_inline]] uint8_t* startFilledItem(std::size_t count, std::size_t room) {
    startItem();
    return buffer_.extend(count, room < count ? count : room);
  }
  void append(const void* data, std::size_t count) {
    if (count != 0) std::memcpy(buffer_.extend(count, count), data, count);
  }
  void appendByte(uint8_t byte) { *buffer_.extend(1, 1) = byte; }

  // Every byte of the stream, written out or buffered.
  uint64_t size() const { return writtenBytes_ + buffer_.size(); }
  // The bytes not yet written out.
  std::vector<uint8_t> buffered() const { return {buffer_.data(), buffer_.data() + buffer_.size()}; }
  // Data blocks already in the sink.
  std::size_t writtenBlockCount() const { return written_.size(); }
  bool failed() const { return failed_; }

  // Places the stream's blocks from position (a multiple of 8) and advances it behind them;
  // returns the link to the stream (the data block or the first data list).
  int64_t place(int64_t& position);
  // The blocks placed, each followed by its padding.
  void write(std::ostream& out) const;
  // The length of the blocks place puts at the owner, without padding.
  uint64_t placedLength() const;

  // Forgets every byte and block; the sink keeps what was written.
  void clear();

private:
  // The bytes not yet written out. Unlike a vector it leaves the bytes it adds as they are, and
  // adding stays a comparison and an addition: records are composed in place, one per frame.
  class Buffer {
  public:
    const uint8_t* data() const { return bytes_.get(); }
    uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // count more bytes at the end, not initialised, where room (at least count) bytes can be
    // written.
    [[gnu::always_inline]] uint8_t* extend(std::size_t count, std::size_t room) {
      if (capacity_ - size_ < room) [[unlikely]] grow(room);
      uint8_t* at = bytes_.get() + size_;
      size_ += count;
      return at;
    }
    void clear() { size_ = 0; }
    // Empty, and its memory returned.
    void release();

  private:
    void grow(std::size_t count);

    std::unique_ptr<uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // startItem when the stream is zipped or the buffer is full.
  void startItemAtLimit();
  void flushBlock();
  // Counts the item that ends at the buffer's end in the block's item lengths.
  void noteItemEnd();
  // The buffer as a DZ block, or nothing when zipping does not make it smaller.
  std::optional<mdf_v4_10::DZBLOCK> zipBuffer();
  // The length of the block that holds the buffer at close.
  uint64_t tailLength() const;

  std::string letters_;
  std::ostream* sink_;
  std::size_t limit_;
  Buffer buffer_;
  std::vector<mdf_v4_10::DLBLOCK::DataEntry> written_;
  uint64_t writtenBytes_ = 0;
  std::vector<mdf_v4_10::DLBLOCK> lists_;
  uint8_t bufferPadding_ = 0;
  bool failed_ = false;
  bool zipped_ = false;
  // Where the current item started in the buffer, the length of the block's items (0 while
  // none ended), and whether they all had that length.
  std::size_t itemStart_ = 0;
  std::size_t itemLength_ = 0;
  bool itemsUniform_ = true;
  // The buffer zipped at close, when that made it smaller.
  std::optional<mdf_v4_10::DZBLOCK> tail_;
};

// A data stream that cannot be read back.
class DataStreamError : public std::runtime_error {
public:
  explicit DataStreamError(const std::string& what) : std::runtime_error("MDF data stream: " + what) {}
};

// The bytes of the data stream that a data link names: one data block of the given letters
// ("DT", "SD"), a DZ block of one, or a chain of data lists of those; 0 names an empty stream.
// At most maxBytes are read back; DZ blocks must unzip to the letters given, list offsets must
// agree with the data before them and no list may come round again. Throws DataStreamError
// naming the block that is wrong.
std::vector<uint8_t> readDataStream(std::istream& in, int64_t link, std::string_view letters, uint64_t maxBytes);

} // namespace mdf41
