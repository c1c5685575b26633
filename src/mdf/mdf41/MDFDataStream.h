#pragma once

#include "mdf/v4_10/DLBLOCK.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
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

  // Called before each record or value: writes the buffer out when it has reached the limit.
  void startItem();
  void append(const void* data, std::size_t count);
  void appendByte(uint8_t byte) { buffer_.push_back(byte); }

  // Every byte of the stream, written out or buffered.
  uint64_t size() const { return writtenBytes_ + buffer_.size(); }
  // The bytes not yet written out.
  const std::vector<uint8_t>& buffered() const { return buffer_; }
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
  void flushBlock();

  std::string letters_;
  std::ostream* sink_;
  std::size_t limit_;
  std::vector<uint8_t> buffer_;
  std::vector<mdf_v4_10::DLBLOCK::DataEntry> written_;
  uint64_t writtenBytes_ = 0;
  std::vector<mdf_v4_10::DLBLOCK> lists_;
  uint8_t bufferPadding_ = 0;
  bool failed_ = false;
};

} // namespace mdf41
