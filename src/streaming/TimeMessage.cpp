#include "streaming/TimeMessage.h"

#include "messages/core/BigEndian.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

TimeMessage::TimeMessage(std::vector<uint64_t> values, uint64_t timeStamp)
    : MessageBase(MSGID_TIME, timeStamp), values_(std::move(values)) {}

std::unique_ptr<MessageBase> TimeMessage::create(const uint8_t* record, size_t size) {
  if (record == nullptr || size < kRecordHeaderBytes + 8)
    throw InvalidMessageException(InvalidMessageException::kInvalidLength,
                                  "time message without a value, " + std::to_string(size) + " bytes");
  const size_t count = (size - kRecordHeaderBytes) / 8;
  std::vector<uint64_t> values(count);
  for (size_t k = 0; k < count; ++k) values[k] = readUInt64BE(record + kRecordHeaderBytes + 8 * k);
  auto message = std::make_unique<TimeMessage>(std::move(values), readUInt64BE(record + 6));
  message->setFlagWord(readUInt16BE(record + 4));
  return message;
}

std::unique_ptr<MessageBase> TimeMessage::clone() const { return std::make_unique<TimeMessage>(*this); }

uint32_t TimeMessage::getLength() const { return static_cast<uint32_t>(kRecordHeaderBytes - 2 + 8 * values_.size()); }

uint32_t TimeMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  if (getLength() > 0xFFFF) return 0;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    for (const uint64_t value : values_) out.writeUInt64BE(value);
  });
}

bool TimeMessage::equals(const MessageBase& other) const {
  const auto* time = dynamic_cast<const TimeMessage*>(&other);
  return time != nullptr && time->values_ == values_;
}

std::ostream& TimeMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  TIME MSG    | Time = ";
  for (const uint64_t value : values_) {
    os << "0x";
    os.flags(std::ios_base::hex | std::ios_base::right);
    os.fill('0');
    os.width(8);
    os << value;
    os.flags(std::ios_base::dec);
    os << " (" << value << ") = ";
    printTimestamp(os, value, true, 6);
    os << " / ";
  }
  return os;
}

std::string TimeMessage::toString() const { return printedLine(); }
