#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// A ping (record ID 0x8008): the kind of ping, optionally a name. Layout after the 14-byte
// header:
//   14  2  value: 0 standard, 1 network, 2 disable, 4 notify; other values carry no name
//   16  1  name length n, only when the name is not empty
//   17  n  name, without terminator
// The string part of the object is the name. Logger discovery sends the ping of value 0
// without name, time stamp 0 and flag word 0, written with the sync word (18 bytes), as its
// detection datagram. A ping decoded from a record writes back the record's payload as read (a
// lone byte, bytes behind the name) while its value and name are those read.
class PingMessage : public MessageBase, public std::string {
 public:
  enum : uint16_t { PING_STANDARD = 0, PING_NETWORK = 1, PING_DISABLE = 2, PING_NOTIFY = 4 };

  PingMessage(uint16_t value, uint64_t timeStamp);
  // The name from the bytes [first, end).
  PingMessage(uint16_t value, const uint8_t* first, const uint8_t* end, uint64_t timeStamp);
  PingMessage(const PingMessage& other);
  ~PingMessage() override;

  // Parse factory of ID 0x8008; record starts at its length word. A record without payload,
  // or with a lone byte of it, is a ping of value 0. A record shorter than its header, or
  // whose name length runs past its end, fails with InvalidMessageException code 3.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity is short or the name is longer than 255
  // bytes (logged).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 14 without name, else 15 + the name's length.
  uint32_t getLength() const override;
  // Always false: no two pings are the same, not even a ping and its copy.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint16_t getValue() const { return value_; }
  const std::string& getName() const { return *this; }

 private:
  uint16_t value_;
  // The payload read, with the value and name it gave (the name can change through the string).
  RecordedPayload recorded_;
  uint16_t recordedValue_ = 0;
  std::string recordedName_;

  bool keptPayloadHolds() const;
};
