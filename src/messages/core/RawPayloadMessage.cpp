#include "messages/core/RawPayloadMessage.h"

#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageArray.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

RawPayloadMessage::RawPayloadMessage(uint16_t messageId, uint64_t timeStamp, const uint8_t* bytes, size_t count)
    : MessageBase(messageId, timeStamp) {
  if (bytes != nullptr && count != 0) assign(bytes, bytes + count);
}

RawPayloadMessage::Payload RawPayloadMessage::readPayload(const uint8_t* record, size_t size, const char* errorText) {
  if (record == nullptr || size < kRecordHeaderBytes) ByteReader::fail(errorText);
  const size_t count = size - kRecordHeaderBytes;
  // Bytes that no length word can describe would be lost when written back.
  if (count > kMaxRecordPayload) ByteReader::fail(errorText);
  return Payload{readRecordTimeStamp(record), readUInt16BE(record + 4), record + kRecordHeaderBytes, count};
}

uint32_t RawPayloadMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [this](ByteWriter& out) { out.writeBytes(*this); });
}

uint32_t RawPayloadMessage::getLength() const {
  // Saturates, so a payload beyond one record is refused by the header writer, not wrapped.
  const size_t length = kRecordHeaderLength + size();
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(length);
}

std::ostream& RawPayloadMessage::printWithTag(std::ostream& os, const char* tag) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::uppercase);
  os.fill('0');
  printMessageHeader(os, *this);
  os << tag;
  return writeHexBytes(os, data(), size());
}
