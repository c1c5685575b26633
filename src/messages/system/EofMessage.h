#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// The end-of-file record (message ID 0xFF) that closes a trace file, with a 32-bit checksum of
// the file. Our own trace files carry checksum 0; the loggers' storage files carry the sum that
// computeFileChecksum gives.
//
// Record payload (after the 14-byte header; length field 16):
//   14  4  checksum
class EofMessage : public MessageBase {
 public:
  EofMessage(uint32_t checksum, uint64_t timeStamp);
  EofMessage(const EofMessage& other);
  ~EofMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 16.
  uint32_t getLength() const override;
  // Same checksum; time stamps do not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint32_t getChecksum() const { return checksum_; }

  // Parse factory of message ID 0xFF; InvalidMessageException code 3 when the checksum is
  // missing.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  // ---- checksum of a logger's storage file
  // The file ends with an end-of-file record (length 16, ID 0xFF, flag word 0 or 1). Its
  // checksum is the sum modulo 2^32 of the file's bytes, all but the last 4, taken as
  // little-endian 32-bit words from the start of the file (a last short group filled up with
  // zero bytes).

  // Adds the little-endian words of the bytes to a running sum. When a file is summed in
  // pieces, every piece but the last must hold a multiple of 4 bytes.
  static uint32_t addChecksumWords(uint32_t sum, const uint8_t* bytes, size_t count);
  // The checksum of a whole file held in memory: the sum over all bytes but the last 4.
  static uint32_t computeFileChecksum(const uint8_t* file, size_t size);
  // The checksum stored in the file's end-of-file record, or 0xFFFFFFFF when the file does
  // not end with one.
  static uint32_t storedFileChecksum(const uint8_t* file, size_t size);

 private:
  uint32_t checksum_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};
