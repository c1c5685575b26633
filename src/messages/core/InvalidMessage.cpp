#include "messages/core/InvalidMessage.h"

#include <algorithm>
#include <sstream>

#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

InvalidMessage::InvalidMessage(const uint8_t* record, size_t size)
    : MessageBase(MSGID_INVALID, (record && size >= kRecordHeaderBytes) ? readRecordTimeStamp(record) : 0) {
  if (record == nullptr) return;
  if (size >= 4) recordedMessageId_ = readUInt16BE(record + 2);
  if (size >= kRecordHeaderBytes) {
    overflow_ = size > kMaxRecordBytes;
    const size_t end = std::min(size, kMaxRecordBytes);
    assign(record + kRecordHeaderBytes, record + end);
  }
}

InvalidMessage::~InvalidMessage() = default;

std::unique_ptr<MessageBase> InvalidMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "InvalidMessage record too short");
  auto message = std::make_unique<InvalidMessage>(nullptr, 0);
  message->setTimeStamp(in.recordTimeStamp());
  message->recordedMessageId_ = in.readUInt16BE();
  message->assign(in.data() + in.offset(), in.data() + in.size());
  return message;
}

std::unique_ptr<MessageBase> InvalidMessage::clone() const { return std::make_unique<InvalidMessage>(*this); }

uint32_t InvalidMessage::getLength() const { return static_cast<uint32_t>(kRecordHeaderBytes + size()); }

uint32_t InvalidMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(recordedMessageId_);
    out.writeBytes(data(), size());
  });
}

bool InvalidMessage::equals(const MessageBase&) const { return false; }

void InvalidMessage::setInvalidEnum(uint16_t value, const std::string& typeName) {
  invalidEnumValue_ = value;
  invalidEnumTypeName_ = typeName;
  errorCode_ = 2;
}

std::ostream& InvalidMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os.flags(std::ios_base::hex | std::ios_base::right);
  os.fill('0');
  os << "  " << description_ << ": Id=0x";
  os.width(2);
  os << recordedMessageId_;
  if (errorCode_ == 2) {
    os << ", Invalid enum value '" << invalidEnumTypeName_ << "'=0x";
    os.width(2);
    os << invalidEnumValue_;
  } else if (errorCode_ == 3) {
    os << ", Invalid message length";
  }
  os << ", n=" << std::dec << size() << ' ' << std::hex;
  bool first = true;
  for (uint8_t b : static_cast<const std::vector<uint8_t>&>(*this)) {
    if (!first) os << ' ';
    first = false;
    os.width(2);
    os << static_cast<unsigned>(b);
  }
  if (overflow_) os << " *** OVERRFLOW";
  return os;
}

std::string InvalidMessage::toString() const { return printedLine(); }
