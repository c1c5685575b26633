#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

// The start and stop requests of a streaming port (IDs 0x8020 and 0x8021): the record header
// alone, 16 bytes with the sync word. Text: the time stamp, two blanks, "START" or "STOP".
class StreamingControlRecord : public MessageBase {
 public:
  explicit StreamingControlRecord(uint16_t id) : MessageBase(id, 0) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<StreamingControlRecord>(*this); }
  bool equals(const MessageBase& other) const override { return other.getMessageId() == getMessageId(); }
  std::ostream& print(std::ostream& os) const override {
    return printMessageHeader(os, *this) << (getMessageId() == MSGID_START ? "  START" : "  STOP");
  }
  std::string toString() const override { return printedLine(); }
};
