#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// The logger's answer to a streaming set-up (ID 0x8006): a list of time values in
// microseconds since 1970, of which the first is the port's time base. Layout from the length
// word (big-endian):
//    0   2  length: 12 + 8 n
//    2   2  message ID 0x8006
//    4   2  header word
//    6   8  time stamp
//   14 + 8k 8  value k
class TimeMessage : public MessageBase {
 public:
  TimeMessage(std::vector<uint64_t> values, uint64_t timeStamp = 0);
  TimeMessage(const TimeMessage&) = default;

  // Parse factory of ID 0x8006: the whole 8-byte groups behind the header are the values,
  // bytes behind the last whole one are ignored. A record without a whole value is refused
  // (InvalidMessageException code 3).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  const std::vector<uint64_t>& getValues() const { return values_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Nothing at all is written, and 0 returned, when the record does not fit.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Equal to another time message with the same values in the same order; header word and
  // time stamp are not compared.
  bool equals(const MessageBase& other) const override;
  // "<time>  TIME MSG    | Time = 0x0000002a (42) = 1970-01-01 00:00:00.000042 / "
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  std::vector<uint64_t> values_;
};
