#pragma once

// Bounds-checked big-endian reading for record decoders. Every read checks the bytes it needs
// against the bytes the reader was given BEFORE it touches them, and fails with
// InvalidMessageException code 3 carrying the decoder's own text ("Invalid MarkerMessage
// length"). A decoder therefore never reads a byte it was not given.
//
// Typical parse factory:
//   ByteReader in = ByteReader::forRecord(record, size, "Invalid MarkerMessage length");
//   auto m = std::make_unique<MarkerMessage>(in.recordTimeStamp());
//   m->setFlagWord(in.recordFlagWord());
//   m->setChannel(in.readUInt8());          // payload reads start at offset 14

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"

class ByteReader {
 public:
  // Reads data[0, size) from offset. The error text is referenced, not copied: it must outlive
  // the reader (a string literal does).
  ByteReader(const uint8_t* data, size_t size, std::string_view errorText, size_t offset = 0)
      : data_(data), size_(size), errorText_(errorText) {
    seek(offset);
  }

  // A reader over one trace record (length word first, no sync word) of which size bytes were
  // given, positioned at the payload (offset 14). Fails unless the 14 header bytes are there
  // and the length word's extent (length + 2) lies within the given bytes; the reader then
  // covers exactly that extent, so bytes behind the record are never taken as payload.
  static ByteReader forRecord(const uint8_t* record, size_t size, std::string_view errorText) {
    if (record == nullptr || size < kRecordHeaderBytes) fail(errorText);
    const size_t extent = static_cast<size_t>(::readUInt16BE(record)) + 2;
    if (extent < kRecordHeaderBytes || extent > size) fail(errorText);
    return ByteReader(record, extent, errorText, kRecordHeaderBytes);
  }

  size_t offset() const { return offset_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - offset_; }
  bool has(size_t n) const { return n <= remaining(); }
  const uint8_t* data() const { return data_; }
  // The next unread byte; valid to read only after require().
  const uint8_t* current() const { return data_ + offset_; }
  std::string_view errorText() const { return errorText_; }

  void require(size_t n) const {
    if (!has(n)) fail(errorText_);
  }
  void seek(size_t offset) {
    if (offset > size_) fail(errorText_);
    offset_ = offset;
  }
  void skip(size_t n) {
    require(n);
    offset_ += n;
  }

  uint8_t readUInt8() {
    require(1);
    return data_[offset_++];
  }
  uint16_t readUInt16BE() {
    require(2);
    const uint16_t v = ::readUInt16BE(data_ + offset_);
    offset_ += 2;
    return v;
  }
  uint32_t readUInt32BE() {
    require(4);
    const uint32_t v = ::readUInt32BE(data_ + offset_);
    offset_ += 4;
    return v;
  }
  uint64_t readUInt64BE() {
    require(8);
    const uint64_t v = ::readUInt64BE(data_ + offset_);
    offset_ += 8;
    return v;
  }
  int8_t readInt8() { return static_cast<int8_t>(readUInt8()); }
  int16_t readInt16BE() { return static_cast<int16_t>(readUInt16BE()); }
  int32_t readInt32BE() { return static_cast<int32_t>(readUInt32BE()); }
  int64_t readInt64BE() { return static_cast<int64_t>(readUInt64BE()); }

  // n bytes in place; the pointer stays valid as long as the caller's bytes.
  const uint8_t* readBytes(size_t n) {
    require(n);
    const uint8_t* p = data_ + offset_;
    offset_ += n;
    return p;
  }
  std::vector<uint8_t> readByteVector(size_t n) {
    const uint8_t* p = readBytes(n);
    return std::vector<uint8_t>(p, p + n);
  }
  std::string readString(size_t n) {
    const uint8_t* p = readBytes(n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // Everything from the cursor to the end.
  std::vector<uint8_t> readRemainingBytes() { return readByteVector(remaining()); }
  std::string readRemainingString() { return readString(remaining()); }
  // A text led by its length in one byte.
  std::string readByteCountedString() { return readString(readUInt8()); }

  // Fields of the record header at their fixed offsets (cursor unchanged). Each checks that
  // the header is there.
  uint16_t recordLength() const { return peekUInt16BE(0); }
  uint16_t recordMessageId() const { return peekUInt16BE(2); }
  uint16_t recordFlagWord() const { return peekUInt16BE(4); }
  uint64_t recordTimeStamp() const { return peekUInt64BE(6); }

  // Reads at an absolute offset without moving the cursor.
  uint8_t peekUInt8(size_t at) const {
    checkAt(at, 1);
    return data_[at];
  }
  uint16_t peekUInt16BE(size_t at) const {
    checkAt(at, 2);
    return ::readUInt16BE(data_ + at);
  }
  uint32_t peekUInt32BE(size_t at) const {
    checkAt(at, 4);
    return ::readUInt32BE(data_ + at);
  }
  uint64_t peekUInt64BE(size_t at) const {
    checkAt(at, 8);
    return ::readUInt64BE(data_ + at);
  }

  [[noreturn]] static void fail(std::string_view text) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, std::string(text));
  }

 private:
  static constexpr size_t kRecordHeaderBytes = 14;

  void checkAt(size_t at, size_t n) const {
    if (at > size_ || n > size_ - at) fail(errorText_);
  }

  const uint8_t* data_;
  size_t size_;
  std::string_view errorText_;
  size_t offset_ = 0;
};
