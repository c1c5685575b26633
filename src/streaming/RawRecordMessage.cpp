#include "streaming/RawRecordMessage.h"

#include <cstring>
#include <sstream>

#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"

std::unique_ptr<MessageBase> RawRecordMessage::decoded() const {
  const std::vector<uint8_t>& raw = getByteArray();
  const size_t start = recordStart(raw);
  if (raw.size() < start + 4) return nullptr;
  const uint8_t* record = raw.data() + start;
  const size_t size = raw.size() - start;
  std::unique_ptr<MessageBase> message = createMessage(record, size);
  if (!message || message->getMessageId() != getMessageId()) return nullptr;
  // Back from the mapped channel the bytes carry to the one of the joint numbering.
  const uint8_t carried = MessageArray::getChannelByte(record, size);
  message->shiftChannel(static_cast<int32_t>(name_.channel) - static_cast<int32_t>(carried));
  message->setTimeStamp(getTimeStamp());
  message->mutableByteArray() = raw;
  return message;
}

std::unique_ptr<MessageBase> RawRecordMessage::clone() const { return std::make_unique<RawRecordMessage>(*this); }

uint32_t RawRecordMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const std::vector<uint8_t>& raw = getByteArray();
  const size_t start = recordStart(raw);
  const size_t size = raw.size() - start;
  if (size < 2 || capacity < size + (withSync ? 2 : 0)) return 0;
  if (withSync) {
    *cursor++ = 0x55;
    *cursor++ = 0xAA;
  }
  std::memcpy(cursor, raw.data() + start, size);
  cursor += size;
  return getLength();
}

uint32_t RawRecordMessage::getLength() const {
  const std::vector<uint8_t>& raw = getByteArray();
  const size_t size = raw.size() - recordStart(raw);
  return size >= 2 ? static_cast<uint32_t>(size - 2) : 0;
}

bool RawRecordMessage::equals(const MessageBase& other) const {
  const auto* raw = dynamic_cast<const RawRecordMessage*>(&other);
  return raw != nullptr && getMessageId() == raw->getMessageId() && getTimeStamp() == raw->getTimeStamp() &&
         getByteArray() == raw->getByteArray();
}

std::ostream& RawRecordMessage::print(std::ostream& os) const {
  const std::unique_ptr<MessageBase> message = decoded();
  return message ? message->print(os) : os;
}

std::string RawRecordMessage::toString() const {
  std::ostringstream os;
  print(os);
  return os.str();
}
