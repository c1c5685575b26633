#include "messages/core/PaddingBytesMessage.h"

#include <sstream>
#include <typeinfo>

#include "messages/core/MessageIds.h"

PaddingBytesMessage::PaddingBytesMessage(uint64_t timeStamp, const uint8_t* bytes, size_t count)
    : RawPayloadMessage(MSGID_PADDING, timeStamp, bytes, count) {}

std::unique_ptr<MessageBase> PaddingBytesMessage::create(const uint8_t* record, size_t size) {
  const Payload payload = readPayload(record, size, "Invalid padding message length");
  auto message = std::make_unique<PaddingBytesMessage>(payload.timeStamp, payload.bytes, payload.count);
  message->setFlagWord(payload.flagWord);
  return message;
}

std::unique_ptr<MessageBase> PaddingBytesMessage::clone() const { return std::make_unique<PaddingBytesMessage>(*this); }

bool PaddingBytesMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(PaddingBytesMessage)) return false;
  const auto& o = static_cast<const PaddingBytesMessage&>(other);
  return static_cast<const std::vector<uint8_t>&>(o) == static_cast<const std::vector<uint8_t>&>(*this);
}

std::ostream& PaddingBytesMessage::print(std::ostream& os) const { return os << *this; }

std::string PaddingBytesMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const PaddingBytesMessage& message) { return message.printWithTag(os, "  PADDING     | "); }
