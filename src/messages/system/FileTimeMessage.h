#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// The file-time record (message ID 0x88): the base time of a trace file. In our sorted trace
// files it follows the file header; its value is the first record's time stamp rounded down
// to a whole second, and the records after it carry time stamps relative to that value.
//
// Record payload (after the 14-byte header; length field 20):
//   14  8  file time, microseconds since 1970 UTC
class FileTimeMessage : public MessageBase {
 public:
  FileTimeMessage(uint64_t fileTime, uint64_t timeStamp);
  FileTimeMessage(const FileTimeMessage& other);
  ~FileTimeMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 20.
  uint32_t getLength() const override;
  // Same file time; time stamps do not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint64_t getFileTime() const { return fileTime_; }

  // Parse factory of message ID 0x88; InvalidMessageException code 3 when the file time is
  // missing.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

 private:
  uint64_t fileTime_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};
