#include "messages/inputs/SerialDataTraceMessage.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {

constexpr const char* kSerialDataLengthError = "SerialDataTraceMessage too short";
constexpr size_t kSerialDataEcuIdLength = 4;
constexpr uint32_t kSerialDataFixedPayload = 5;  // channel, protocol, error flags, byte count

}  // namespace

SerialDataTraceMessage::SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol,
                                               uint8_t errorFlags, std::string_view ecuId, const uint8_t* first,
                                               const uint8_t* last)
    : MessageBase(MSGID_SERIAL, timeStamp),
      std::string(first, last),
      protocol_(protocol),
      channel_(channel),
      errorFlags_(errorFlags),
      ecuId_(fixEcuId(ecuId)) {}

SerialDataTraceMessage::SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol,
                                               uint8_t errorFlags, const uint8_t* first, const uint8_t* last)
    : SerialDataTraceMessage(timeStamp, channel, protocol, errorFlags, "NEW ", first, last) {}

SerialDataTraceMessage::SerialDataTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t protocol,
                                               uint8_t errorFlags, std::string_view ecuId, size_t count,
                                               uint8_t value)
    : MessageBase(MSGID_SERIAL, timeStamp),
      std::string(count, static_cast<char>(value)),
      protocol_(protocol),
      channel_(channel),
      errorFlags_(errorFlags),
      ecuId_(fixEcuId(ecuId)) {}

std::string SerialDataTraceMessage::fixEcuId(std::string_view ecuId) {
  std::string id(ecuId.substr(0, std::min(ecuId.find('\0'), ecuId.size())));
  id.resize(kSerialDataEcuIdLength, ' ');
  return id;
}

namespace {

// What a serial record holds, checked as the decoder checks it.
struct SerialRecordFields {
  uint64_t timeStamp = 0;
  uint16_t flagWord = 0;
  uint8_t channel = 0;
  int32_t protocol = 0;
  uint8_t errorFlags = 0;
  std::string_view ecuId = "NEW ";
  const uint8_t* first = nullptr;
  const uint8_t* last = nullptr;
};

SerialRecordFields readSerialRecord(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kSerialDataLengthError);
  in.require(kSerialDataFixedPayload);
  SerialRecordFields fields;
  fields.channel = in.readUInt8();
  fields.protocol = in.readUInt8();
  fields.errorFlags = in.readUInt8();
  const size_t announced = in.readUInt16BE();
  if (fields.protocol > 4)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "serialproto_t", fields.protocol);
  // A record that ends before its announced count holds the bytes present.
  const size_t count = std::min(announced, in.remaining());
  fields.first = in.readBytes(count);
  fields.last = fields.first + count;
  if (fields.protocol == SERIAL_PROTO_DLT) {
    const size_t idBytes = std::min(count, kSerialDataEcuIdLength);
    fields.ecuId = std::string_view(reinterpret_cast<const char*>(fields.first), idBytes);
    fields.first += idBytes;
  }
  fields.timeStamp = in.recordTimeStamp();
  fields.flagWord = in.recordFlagWord();
  return fields;
}

}  // namespace

std::unique_ptr<MessageBase> SerialDataTraceMessage::create(const uint8_t* record, size_t size) {
  const SerialRecordFields fields = readSerialRecord(record, size);
  auto message = std::make_unique<SerialDataTraceMessage>(fields.timeStamp, fields.channel, fields.protocol,
                                                          fields.errorFlags, fields.ecuId, fields.first, fields.last);
  message->setFlagWord(fields.flagWord);
  return message;
}

bool SerialDataTraceMessage::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  auto& message = static_cast<SerialDataTraceMessage&>(target);
  const SerialRecordFields fields = readSerialRecord(record, size);
  message.renewHeader(MSGID_SERIAL, fields.timeStamp);
  static_cast<std::string&>(message).assign(reinterpret_cast<const char*>(fields.first),
                                            static_cast<size_t>(fields.last - fields.first));
  message.protocol_ = fields.protocol;
  message.channel_ = fields.channel;
  message.errorFlags_ = fields.errorFlags;
  message.ecuId_ = fixEcuId(fields.ecuId);
  message.setFlagWord(fields.flagWord);
  return true;
}

std::unique_ptr<MessageBase> SerialDataTraceMessage::clone() const {
  return std::make_unique<SerialDataTraceMessage>(*this);
}

uint32_t SerialDataTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The header refuses a length word above 16 bits, which also keeps the byte count in range.
  const bool dlt = protocol_ == SERIAL_PROTO_DLT;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(channel_);
    out.writeUInt8(static_cast<uint8_t>(protocol_));
    out.writeUInt8(errorFlags_);
    out.writeUInt16BE(static_cast<uint16_t>(size() + (dlt ? kSerialDataEcuIdLength : 0)));
    if (dlt) out.writeString(ecuId_);
    out.writeString(*this);
  });
}

uint32_t SerialDataTraceMessage::getLength() const {
  const size_t length =
      kRecordHeaderLength + kSerialDataFixedPayload + size() + (protocol_ == SERIAL_PROTO_DLT ? kSerialDataEcuIdLength : 0);
  // Anything beyond 32 bits is as unwritable as anything beyond 16.
  return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

bool SerialDataTraceMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_SERIAL) return false;
  const auto* serial = dynamic_cast<const SerialDataTraceMessage*>(&other);
  return serial != nullptr && serial->getTimeStamp() == getTimeStamp() && serial->channel_ == channel_ &&
         serial->protocol_ == protocol_ && serial->errorFlags_ == errorFlags_ && serial->getData() == getData();
}

std::ostream& SerialDataTraceMessage::print(std::ostream& os) const {
  const bool hexDump = (os.flags() & std::ios_base::basefield) == std::ios_base::hex;
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << "  SERIAL #" << (channel_ + 1);
  if (errorFlags_ != 0) {
    os << " [";
    static const char* const kErrorNames[] = {"OVERRUN ", "PARITYERROR ", "FRAMINGERROR ", "BREAK "};
    for (int bit = 0; bit < 4; ++bit)
      if ((errorFlags_ >> bit) & 1) os << kErrorNames[bit];
    os << "]";
  }
  os << "   | [";
  printSerialDataProtocol(os, protocol_) << "] ";
  if (protocol_ == SERIAL_PROTO_DLT) os << "[" << ecuId_ << "] ";
  if (hexDump) {
    os.flags(std::ios_base::hex);
    os.fill('0');
    for (size_t i = 0; i < size(); ++i) {
      if (i != 0) os << ' ';
      os.width(2);
      os << static_cast<unsigned>(static_cast<uint8_t>((*this)[i]));
    }
    return os;
  }
  return writeQuotedString(os, *this);
}

std::string SerialDataTraceMessage::toString() const { return printedLine(); }

std::string SerialDataTraceMessage::getChannelName() const { return "Serial #" + std::to_string(channel_); }

int64_t SerialDataTraceMessage::getChannelKey() const {
  return makeChannelKey(BUSID_SERIAL, channel_, getModuleIndex());
}

void SerialDataTraceMessage::shiftChannel(int32_t offset) {
  channel_ = static_cast<uint8_t>(static_cast<uint32_t>(channel_) + static_cast<uint32_t>(offset));
}

std::ostream& operator<<(std::ostream& os, const SerialDataTraceMessage& message) { return message.print(os); }

std::ostream& printSerialDataProtocol(std::ostream& os, int32_t protocol) {
  static const char* const kNames[] = {"none", "TraceClient", "RUVirevi", "DLT"};
  return os << (protocol >= 0 && protocol < 4 ? kNames[protocol] : "<INVALID>");
}

std::istream& operator>>(std::istream& is, serialproto_t& protocol) {
  // Built once, on first use; static initialisation is thread-safe.
  static const std::map<std::string, serialproto_t> kByName = {{"none", SERIAL_PROTO_NONE},
                                                               {"TraceClient", SERIAL_PROTO_TRACECLIENT},
                                                               {"RUVirevi", SERIAL_PROTO_RUVIREVI},
                                                               {"DLT", SERIAL_PROTO_DLT}};
  std::string word;
  is >> word;
  const auto found = kByName.find(word);
  protocol = found == kByName.end() ? SERIAL_PROTO_NONE : found->second;
  return is;
}
