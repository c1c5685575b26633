#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// A record that could not be decoded, kept so that writers and text views can show it instead
// of losing it. Message ID 0xFFFF; the second base holds the record's payload (at most 65536
// bytes; a longer record sets the overflow flag).
//
// Its record form: the header (ID 0xFFFF, flag word 0, the record's time stamp), the recorded
// message ID (2 bytes), then the kept payload, so that exactly getLength() bytes follow the
// length word. A payload of more than 65521 bytes makes getLength() exceed the length word's
// range: such a message cannot be written (writeToByteArray gives 0). The parse factory of
// ID 0xFFFF reads that form back into the message it was written from (recorded ID, time stamp
// and payload), so that a kept record survives any number of writes and reads unchanged.
class InvalidMessage : public MessageBase, public std::vector<uint8_t> {
 public:
  static constexpr size_t kMaxRecordBytes = 65550;

  // From a record of size bytes (record may be null only when size is 0).
  InvalidMessage(const uint8_t* record, size_t size);
  InvalidMessage(const InvalidMessage& other) = default;
  ~InvalidMessage() override;

  // Parse factory of ID 0xFFFF: the record form above back into a message (error code 1, since
  // the reason it was kept is not part of the record). A record too short to hold the recorded
  // ID is refused with code 3.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 14 + payload size.
  uint32_t getLength() const override;
  // Never equal: an undecodable record has no content to compare.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint16_t getRecordedMessageId() const { return recordedMessageId_; }
  uint16_t getInvalidEnumValue() const { return invalidEnumValue_; }
  const std::string& getInvalidEnumTypeName() const { return invalidEnumTypeName_; }
  const std::string& getDescription() const { return description_; }
  int32_t getErrorCode() const { return errorCode_; }
  bool isOverflow() const { return overflow_; }
  void setErrorCode(int32_t code) { errorCode_ = code; }
  // Sets the value and the type name, and the error code to 2.
  void setInvalidEnum(uint16_t value, const std::string& typeName);
  const std::vector<uint8_t>& getPayload() const { return *this; }

 private:
  uint16_t recordedMessageId_ = 0;
  uint16_t invalidEnumValue_ = 0;
  std::string invalidEnumTypeName_;
  std::string description_ = "Invalid Message";
  int32_t errorCode_ = 1;
  bool overflow_ = false;
};
