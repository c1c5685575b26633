#include "messages/system/PingMessage.h"

#include <sstream>

#include "common/ClientLogHandler.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kPingLengthError = "PingMessage too short";
constexpr size_t kMaxName = 255;

}  // namespace

PingMessage::PingMessage(uint16_t value, uint64_t timeStamp) : MessageBase(MSGID_PING, timeStamp), value_(value) {}

PingMessage::PingMessage(uint16_t value, const uint8_t* first, const uint8_t* end, uint64_t timeStamp)
    : MessageBase(MSGID_PING, timeStamp), value_(value) {
  if (first != nullptr && end > first) assign(reinterpret_cast<const char*>(first), static_cast<size_t>(end - first));
}

PingMessage::PingMessage(const PingMessage& other) = default;

PingMessage::~PingMessage() = default;

std::unique_ptr<MessageBase> PingMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kPingLengthError);
  std::unique_ptr<PingMessage> message;
  if (in.remaining() < 2) {
    // Too short for the value: the standard ping.
    message = std::make_unique<PingMessage>(PING_STANDARD, in.recordTimeStamp());
  } else {
    const uint16_t value = in.readUInt16BE();
    const uint8_t* name = nullptr;
    size_t nameLength = 0;
    if (in.remaining() > 0) {
      nameLength = in.readUInt8();
      name = in.readBytes(nameLength);
    }
    message = std::make_unique<PingMessage>(value, name, name + nameLength, in.recordTimeStamp());
  }
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  message->recordedValue_ = message->value_;
  message->recordedName_ = *message;
  return message;
}

bool PingMessage::keptPayloadHolds() const {
  return recorded_.kept() && value_ == recordedValue_ && static_cast<const std::string&>(*this) == recordedName_;
}

std::unique_ptr<MessageBase> PingMessage::clone() const { return std::make_unique<PingMessage>(*this); }

uint32_t PingMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  if (size() > kMaxName) {
    ClientLogHandler::log(LogLevel::Error, "PingMessage::writeToByteArray",
                          "the name is longer than 255 bytes and cannot be written");
    return 0;
  }
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  if (keptPayloadHolds()) {
    recorded_.write(out);
  } else {
    out.writeUInt16BE(value_);
    if (!empty()) {
      out.writeUInt8(static_cast<uint8_t>(size()));
      out.writeString(*this);
    }
  }
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t PingMessage::getLength() const {
  if (keptPayloadHolds()) return recorded_.length(0);
  return static_cast<uint32_t>(MessageBase::getLength() + 2 + (empty() ? 0 : 1 + size()));
}

bool PingMessage::equals(const MessageBase& /*other*/) const { return false; }

std::ostream& PingMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  PING        | value = " << std::dec << value_;
  switch (value_) {
    case PING_STANDARD:
      os << " [PING_STANDARD]";
      break;
    case PING_NETWORK:
      os << " [PING_NETWORK]";
      break;
    case PING_DISABLE:
      os << " [PING_DISABLE]";
      break;
    case PING_NOTIFY:
      os << " [PING_NOTIFY]";
      break;
    default:
      break;
  }
  if (!empty()) os << ", name = " << getName();
  return os;
}

std::string PingMessage::toString() const { return printedLine(); }
