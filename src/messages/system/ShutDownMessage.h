#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// The shutdown record (message ID 0x86): how the logger went down at the end of a recording.
//
// Record payload (after the 14-byte header; length field 14):
//   14  1  shutdown kind (shutdownKind_t)
//   15  1  flags: bit 0 urgent, bit 1 QLX link up, bit 2 third flag; bits 3-7 written as 0
//
// Older records without the flags byte, or without any payload, are still read (see create).
class ShutDownMessage : public MessageBase {
 public:
  enum shutdownKind_t : int32_t { SD_NOW = 0, SD_REQUEST = 1, SD_CANCEL = 2 };

  ShutDownMessage(int32_t kind, bool urgent, bool qlxLinkUp, bool thirdFlag, uint64_t timeStamp);
  ShutDownMessage(const ShutDownMessage& other);
  ~ShutDownMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 14.
  uint32_t getLength() const override;
  // Kind and all three flags; time stamps do not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  int32_t getKind() const { return kind_; }
  bool isUrgent() const { return urgent_; }
  bool isQlxLinkUp() const { return qlxLinkUp_; }
  // Carried, written and compared, never printed.
  bool getThirdFlag() const { return thirdFlag_; }

  // Parse factory of message ID 0x86. A record of 16 bytes or more is read whole; a 15-byte
  // record gives the kind and no flags; a header-only record gives SD_NOW and no flags; a
  // shorter one fails with InvalidMessageException code 3.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

 private:
  int32_t kind_;
  bool urgent_;
  bool qlxLinkUp_;
  bool thirdFlag_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};
