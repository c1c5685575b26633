#include "messages/core/WrapperMessage.h"

#include <sstream>
#include <typeinfo>

#include "messages/core/MessageIds.h"

WrapperMessage::WrapperMessage(uint64_t timeStamp, const uint8_t* bytes, size_t count)
    : RawPayloadMessage(MSGID_WRAPPER, timeStamp, bytes, count) {}

std::unique_ptr<MessageBase> WrapperMessage::create(const uint8_t* record, size_t size) {
  const Payload payload = readPayload(record, size, "Invalid wrapper message length");
  auto message = std::make_unique<WrapperMessage>(payload.timeStamp, payload.bytes, payload.count);
  message->setFlagWord(payload.flagWord);
  return message;
}

std::unique_ptr<MessageBase> WrapperMessage::clone() const { return std::make_unique<WrapperMessage>(*this); }

bool WrapperMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(WrapperMessage)) return false;
  const auto& o = static_cast<const WrapperMessage&>(other);
  return static_cast<const std::vector<uint8_t>&>(o) == static_cast<const std::vector<uint8_t>&>(*this);
}

std::ostream& WrapperMessage::print(std::ostream& os) const { return os << *this; }

std::string WrapperMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const WrapperMessage& message) { return message.printWithTag(os, "  WRAPPER     | "); }
