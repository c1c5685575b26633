#include "messages/inputs/TTYTraceMessage.h"

#include <algorithm>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kTTYLengthError = "TTYTraceMessage too short";
}  // namespace

TTYTraceMessage::TTYTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol, const uint8_t* first,
                                 const uint8_t* last)
    : MessageBase(MSGID_TTY, timeStamp), std::string(first, last), channel_(channel), protocol_(protocol) {}

std::unique_ptr<MessageBase> TTYTraceMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kTTYLengthError);
  in.require(4);
  const uint8_t channel = in.readUInt8();
  const int32_t protocol = in.readUInt8();
  if (protocol > TTY_PROTO_QXDM_BIN) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "ttyproto_t", protocol);
  }
  // A record that ends before its announced count holds the bytes present.
  const size_t announced = in.readUInt16BE();
  const size_t count = std::min(announced, in.remaining());
  const uint8_t* data = in.readBytes(count);
  auto message = std::make_unique<TTYTraceMessage>(in.recordTimeStamp(), channel, protocol, data, data + count);
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> TTYTraceMessage::clone() const { return std::make_unique<TTYTraceMessage>(*this); }

uint32_t TTYTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(channel_);
    out.writeUInt8(static_cast<uint8_t>(protocol_));
    out.writeUInt16BE(static_cast<uint16_t>(size()));
    out.writeString(*this);
  });
}

uint32_t TTYTraceMessage::getLength() const { return static_cast<uint32_t>(16 + size()); }

bool TTYTraceMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_TTY) return false;
  const auto* tty = dynamic_cast<const TTYTraceMessage*>(&other);
  return tty != nullptr && tty->getTimeStamp() == getTimeStamp() && tty->channel_ == channel_ &&
         tty->protocol_ == protocol_ && tty->getData() == getData();
}

std::ostream& TTYTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os.setf(std::ios_base::dec, std::ios_base::basefield);
  os.fill('0');
  printMessageHeader(os, *this);
  os << "  TTY #" << (channel_ + 1) << "      | [";
  printTtyProtocol(os, protocol_) << "] ";
  return writeQuotedString(os, *this);
}

std::string TTYTraceMessage::toString() const { return printedLine(); }

std::string TTYTraceMessage::getChannelName() const { return "TTY #" + std::to_string(channel_); }

int64_t TTYTraceMessage::getChannelKey() const { return makeChannelKey(BUSID_TTY, channel_, getModuleIndex()); }

const char* ttyProtocolName(int32_t protocol) {
  static const char* const kNames[] = {"none", "QXDM", "AndroidGW", "QXDM_BIN"};
  return protocol >= 0 && protocol < 4 ? kNames[protocol] : "<INVALID>";
}

std::ostream& printTtyProtocol(std::ostream& os, int32_t protocol) { return os << ttyProtocolName(protocol); }
