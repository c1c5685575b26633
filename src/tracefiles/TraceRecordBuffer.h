#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MessageBase;

// One message encoded as a trace-file record (no sync word), its times made relative to the
// file time (absolute minus file time in 64 bits, wrapping for times before it): the record's
// own time stamp, the start and stop time of a lost-messages record and the time stamps of the
// records packed in a container, since readers add the file time to all of them. The message
// itself is left as it was.
class TraceRecordBuffer {
 public:
  // False, with nothing held, for a message that cannot be a record: longer than a length
  // word can announce, or refused by its own encoder (a text too long for its length byte).
  bool encode(const MessageBase& message, uint64_t fileTime);

  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return size_; }
  // The first 16-bit field of the payload: a marker record's number; 0 when there is none.
  uint16_t firstPayloadWord() const;

 private:
  // The record with its own time stamp made relative.
  bool encodeRecord(const MessageBase& message, uint64_t fileTime);

  // Grows to the longest record seen and stays so: no allocation or zero fill per record.
  std::vector<uint8_t> bytes_;
  size_t size_ = 0;
};
