#include "messages/system/RouterMessage.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "common/ClientLogHandler.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {

constexpr const char* kRouterTooShort = "RouterMessage too short";

// The bus link wraps once; a hostile record could nest routers thousands deep and exhaust the
// stack through the recursive decoding, so the depth is bounded.
constexpr int kMaxNesting = 8;
thread_local int nestingDepth = 0;

class NestingLevel {
 public:
  NestingLevel() { ++nestingDepth; }
  ~NestingLevel() { --nestingDepth; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

}  // namespace

RouterMessage::RouterMessage(const std::string& source, const std::string& destination, const uint8_t* innerRecord,
                             size_t innerSize, uint64_t timeStamp)
    : MessageBase(MSGID_ROUTER, timeStamp), source_(source), destination_(destination) {
  checkNameLength(source_);
  checkNameLength(destination_);
  if (innerRecord == nullptr || innerSize == 0) return;
  innerMessage_ = createMessage(innerRecord, innerSize);
  if (!innerMessage_) reportInnerMessageError(innerRecord, innerSize);
}

RouterMessage::RouterMessage(const std::string& source, const std::string& destination,
                             std::unique_ptr<MessageBase> innerMessage, uint64_t timeStamp)
    : MessageBase(MSGID_ROUTER, timeStamp),
      source_(source),
      destination_(destination),
      innerMessage_(std::move(innerMessage)) {
  checkNameLength(source_);
  checkNameLength(destination_);
}

RouterMessage::RouterMessage(const RouterMessage& other)
    : MessageBase(other),
      source_(other.source_),
      destination_(other.destination_),
      innerMessage_(other.innerMessage_ ? other.innerMessage_->clone() : nullptr) {}

void RouterMessage::checkNameLength(const std::string& name) {
  if (name.size() > kMaxNameLength) {
    throw std::length_error("RouterMessage: participant name of " + std::to_string(name.size()) +
                            " bytes, at most 255 fit");
  }
}

std::unique_ptr<MessageBase> RouterMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kRouterTooShort);
  const size_t sourceLength = in.readUInt8();
  const std::string source = in.readString(sourceLength);
  const size_t destinationLength = in.readUInt8();
  const std::string destination = in.readString(destinationLength);

  const uint8_t* inner = nullptr;
  size_t innerSize = 0;
  if (in.remaining() != 0) {
    // The inner record must lie within the router record, its own length word first.
    innerSize = static_cast<size_t>(in.peekUInt16BE(in.offset())) + 2;
    inner = in.readBytes(innerSize);
    if (nestingDepth >= kMaxNesting) ByteReader::fail("RouterMessage nested too deeply");
  }
  NestingLevel level;
  auto message = std::make_unique<RouterMessage>(source, destination, inner, innerSize, in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> RouterMessage::clone() const { return std::make_unique<RouterMessage>(*this); }

uint32_t RouterMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  // The whole record, inner record and its two trailing bytes included, is checked here.
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  auto fail = [&cursor, start]() -> uint32_t {
    cursor = start;
    return 0;
  };
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt8(static_cast<uint8_t>(source_.size()));
  out.writeString(source_);
  out.writeUInt8(static_cast<uint8_t>(destination_.size()));
  out.writeString(destination_);
  if (!out.ok()) return fail();
  uint8_t* end = out.cursor();
  if (innerMessage_) {
    uint8_t* const innerStart = end;
    const size_t innerRecordBytes = static_cast<size_t>(innerMessage_->getLength()) + 2;
    // The inner writer gets the room that is left, never the caller's whole capacity.
    if (innerMessage_->writeToByteArray(end, capacity - static_cast<size_t>(innerStart - start), false) == 0)
      return fail();
    // Our length word counts exactly the inner record's declared extent.
    if (end != innerStart + innerRecordBytes) return fail();
    ByteWriter tail(end, capacity - static_cast<size_t>(end - start));
    tail.writeZeros(2);
    if (!tail.ok()) return fail();
    end = tail.cursor();
  }
  cursor = end;
  return getLength();
}

uint32_t RouterMessage::getLength() const {
  uint64_t length = uint64_t{MessageBase::getLength()} + 1 + source_.size() + 1 + destination_.size();
  if (innerMessage_) length += 4 + uint64_t{innerMessage_->getLength()};
  return static_cast<uint32_t>(std::min<uint64_t>(length, std::numeric_limits<uint32_t>::max()));
}

bool RouterMessage::equals(const MessageBase&) const { return false; }

std::ostream& RouterMessage::print(std::ostream& os) const { return os << *this; }

std::string RouterMessage::toString() const { return printedLine(); }

void RouterMessage::reportInnerMessageError(const uint8_t* innerRecord, size_t innerSize) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  // One log line: the bytes follow the text on the same line.
  text << "RouterMessage: innerMsg error: " << std::hex;
  text.fill('0');
  if (innerRecord != nullptr) writeHexBytes(text, innerRecord, innerSize);
  ClientLogHandler::log(LogLevel::Warning, "RouterMessage::reportInnerMessageError", text.str());
}

std::ostream& operator<<(std::ostream& os, const RouterMessage& message) {
  StreamFormatGuard guard(os);
  printMessageHeader(os, message);
  os << "  ROUTER      | Source = " << message.getSource() << ", Destination = " << message.getDestination();
  if (message.getInnerMessage() != nullptr) {
    os << ", Message: ";
    message.getInnerMessage()->print(os);
  } else {
    os << ", no Message";
  }
  return os;
}

std::ostream& printMessagePointer(std::ostream& os, const std::unique_ptr<MessageBase>& message) {
  if (message) message->print(os);
  return os;
}
