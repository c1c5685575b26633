#include "messages/ethernet/EthernetTraceMessage.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kEthernetLengthError = "EthernetTraceMessage message too short";
constexpr size_t kEthernetEcuIdLength = 4;
// Reserved bytes, status and frame count in front of the frame of an MII capture.
constexpr size_t kMiiSubHeader = 6;

const char* const kProtocolNames[] = {"RUVIREVI", "RAW",      "UTF8", "DLT", "UDPServer",
                                      "SpyMode",  "EsoTrace", "",     "MII", "TCPServer"};

}  // namespace

std::ostream& operator<<(std::ostream& os, ethernetproto_t protocol) {
  if (protocol >= ETHPROTO_RUVIREVI && protocol <= ETHPROTO_TCPSERVER) return os << kProtocolNames[protocol];
  return writeUnknownEnumValue(os, protocol);
}

EthernetTraceMessage::EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel,
                                           ethernetproto_t protocol, int32_t miiStatus, const uint8_t* first,
                                           const uint8_t* last)
    : MessageBase(messageId, timeStamp),
      std::vector<uint8_t>(first, last),
      protocol_(protocol),
      channel_(channel),
      miiStatus_(miiStatus) {}

EthernetTraceMessage::EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel,
                                           ethernetproto_t protocol, const char* ecuId, const uint8_t* first,
                                           const uint8_t* last)
    : MessageBase(messageId, timeStamp), std::vector<uint8_t>(first, last), protocol_(protocol), channel_(channel) {
  setEcuId(ecuId);
}

EthernetTraceMessage::EthernetTraceMessage(uint16_t messageId, uint64_t timeStamp, uint8_t channel,
                                           ethernetproto_t protocol, const uint8_t* first, const uint8_t* last)
    : MessageBase(messageId, timeStamp), std::vector<uint8_t>(first, last), protocol_(protocol), channel_(channel) {}

void EthernetTraceMessage::setEcuId(const char* text) {
  if (text == nullptr) {
    ecuId_ = "NEW ";
    return;
  }
  ecuId_.assign(text, ::strnlen(text, kEthernetEcuIdLength));
  ecuId_.resize(kEthernetEcuIdLength, ' ');
}

namespace {

// What an Ethernet record holds, checked as the decoder checks it.
struct EthernetRecordFields {
  uint64_t timeStamp = 0;
  uint16_t flagWord = 0;
  uint8_t channel = 0;
  ethernetproto_t protocol = ETHPROTO_RUVIREVI;
  char ecuId[kEthernetEcuIdLength + 1] = {};  // DLT
  int32_t miiStatus = 0;                      // MII
  const uint8_t* first = nullptr;
  const uint8_t* last = nullptr;
};

EthernetRecordFields readEthernetRecord(const uint8_t* record, size_t size, bool emptyFrameAllowed) {
  // The reader covers exactly the record's extent (length word + 2): a frame never takes
  // bytes of the next record, and a length word beyond the given bytes is refused.
  ByteReader in = ByteReader::forRecord(record, size, kEthernetLengthError);
  EthernetRecordFields fields;
  fields.channel = in.readUInt8();
  const int32_t protocolByte = in.readUInt8();
  if (protocolByte > ETHPROTO_TCPSERVER) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "ethernetproto_t", protocolByte);
  }
  fields.protocol = static_cast<ethernetproto_t>(protocolByte);
  size_t count = 0;
  if (fields.protocol == ETHPROTO_DLT) {
    std::memcpy(fields.ecuId, in.readBytes(kEthernetEcuIdLength), kEthernetEcuIdLength);
    count = in.remaining();
  } else if (fields.protocol == ETHPROTO_MII) {
    in.skip(3);
    fields.miiStatus = in.readUInt8();
    count = in.readUInt16BE();
  } else {
    count = in.remaining();
  }
  if (count == 0 && !emptyFrameAllowed) ByteReader::fail(kEthernetLengthError);
  fields.first = in.readBytes(count);
  fields.last = fields.first + count;
  fields.timeStamp = in.recordTimeStamp();
  fields.flagWord = in.recordFlagWord();
  return fields;
}

}  // namespace

template <typename Message>
std::unique_ptr<MessageBase> EthernetTraceMessage::decode(const uint8_t* record, size_t size,
                                                          bool emptyFrameAllowed) {
  const EthernetRecordFields fields = readEthernetRecord(record, size, emptyFrameAllowed);
  std::unique_ptr<Message> message;
  if (fields.protocol == ETHPROTO_DLT) {
    message = std::make_unique<Message>(fields.timeStamp, fields.channel, fields.protocol, fields.ecuId, fields.first,
                                        fields.last);
  } else if (fields.protocol == ETHPROTO_MII) {
    message = std::make_unique<Message>(fields.timeStamp, fields.channel, fields.protocol, fields.miiStatus,
                                        fields.first, fields.last);
  } else {
    message = std::make_unique<Message>(fields.timeStamp, fields.channel, fields.protocol, fields.first, fields.last);
  }
  message->setFlagWord(fields.flagWord);
  return message;
}

void EthernetTraceMessage::decodeAgain(EthernetTraceMessage& message, uint16_t messageId, const uint8_t* record,
                                       size_t size, bool emptyFrameAllowed) {
  const EthernetRecordFields fields = readEthernetRecord(record, size, emptyFrameAllowed);
  // As the constructors leave a message: the ECU identifier of a DLT capture, else "NEW "; the
  // PHY status of an MII capture, else 0.
  message.renewHeader(messageId, fields.timeStamp);
  message.assign(fields.first, fields.last);
  message.protocol_ = fields.protocol;
  message.channel_ = fields.channel;
  if (fields.protocol == ETHPROTO_DLT) {
    message.setEcuId(fields.ecuId);
  } else {
    message.ecuId_ = "NEW ";
  }
  message.miiStatus_ = fields.protocol == ETHPROTO_MII ? fields.miiStatus : 0;
  message.setFlagWord(fields.flagWord);
}

uint32_t EthernetTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt8(channel_);
  out.writeUInt8(static_cast<uint8_t>(protocol_));
  if (protocol_ == ETHPROTO_DLT) {
    out.writeString(ecuId_);
  } else if (protocol_ == ETHPROTO_MII) {
    out.writeZeros(3);
    out.writeUInt8(static_cast<uint8_t>(miiStatus_));
    // The whole record fits the 16-bit length word (checked by the header writer), so the
    // frame count does too.
    out.writeUInt16BE(static_cast<uint16_t>(size()));
  }
  out.writeBytes(getFrame());
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t EthernetTraceMessage::getLength() const {
  size_t length = 12 + 2 + size();
  if (protocol_ == ETHPROTO_DLT) length += ecuId_.size();
  if (protocol_ == ETHPROTO_MII) length += kMiiSubHeader;
  return static_cast<uint32_t>(length);
}

bool EthernetTraceMessage::equals(const MessageBase& other) const {
  const uint16_t id = other.getMessageId();
  if (id != MSGID_ETHERNET_RX && id != MSGID_ETHERNET_TX) return false;
  const auto* eth = dynamic_cast<const EthernetTraceMessage*>(&other);
  return eth != nullptr && id == getMessageId() && eth->getTimeStamp() == getTimeStamp() &&
         eth->channel_ == channel_ && eth->protocol_ == protocol_ && eth->getFrame() == getFrame();
}

std::ostream& EthernetTraceMessage::print(std::ostream& os) const { return os << *this; }

std::string EthernetTraceMessage::toString() const { return printedLine(); }

std::string EthernetTraceMessage::getChannelName() const { return "Ethernet #" + std::to_string(channel_); }

int64_t EthernetTraceMessage::getChannelKey() const {
  return makeChannelKey(BUSID_ETHERNET, channel_, getModuleIndex());
}

void EthernetTraceMessage::shiftChannel(int32_t offset) { channel_ = static_cast<uint8_t>(channel_ + offset); }

std::ostream& operator<<(std::ostream& os, const EthernetTraceMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::uppercase);
  os.fill('0');
  printMessageHeader(os, message);
  os << "  ETHERNET #" << std::dec << (message.getChannel() + 1) << " | "
     << (message.getMessageId() == MSGID_ETHERNET_TX ? "TX" : "RX");

  const std::vector<uint8_t>& frame = message.getFrame();
  auto frameBytes = [&]() {
    os << std::hex << std::setfill('0');
    writeHexBytes(os, frame.data(), frame.size());
  };
  switch (message.getProtocol()) {
    case ETHPROTO_RUVIREVI: os << " [RUVIREVI] - "; frameBytes(); break;
    case ETHPROTO_RAW: os << " [RAW] - "; frameBytes(); break;
    case ETHPROTO_UTF8:
      os << " [UTF8] - ";
      writePrintable(os, std::string(frame.begin(), frame.end()));
      break;
    case ETHPROTO_DLT:
      os << " [DLT-VRN] - ecuID=" << message.getEcuId() << ", ";
      frameBytes();
      break;
    case ETHPROTO_UDPSERVER: os << " [UDPSERVER] - "; frameBytes(); break;
    case ETHPROTO_SPYMODE: os << " [SPYMODE] - "; frameBytes(); break;
    case ETHPROTO_ESOTRACE: os << " [ESOTRACE] - "; frameBytes(); break;
    case ETHPROTO_MII:
      os << " [MII] - status=0x" << std::hex << std::setfill('0') << std::setw(2) << (message.getMiiStatus() & 0xFF)
         << " - ";
      frameBytes();
      break;
    case ETHPROTO_TCPSERVER: os << " [TCPSERVER] - "; frameBytes(); break;
    default:
      // Kind 7, and kinds no record can carry, have no section.
      break;
  }
  return os;
}

EthernetTraceMessage_RX::EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 int32_t miiStatus, const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_RX, timeStamp, channel, protocol, miiStatus, first, last) {}
EthernetTraceMessage_RX::EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 const char* ecuId, const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_RX, timeStamp, channel, protocol, ecuId, first, last) {}
EthernetTraceMessage_RX::EthernetTraceMessage_RX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_RX, timeStamp, channel, protocol, first, last) {}

std::unique_ptr<MessageBase> EthernetTraceMessage_RX::create(const uint8_t* record, size_t size) {
  return decode<EthernetTraceMessage_RX>(record, size, true);
}

bool EthernetTraceMessage_RX::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  EthernetTraceMessage::decodeAgain(static_cast<EthernetTraceMessage_RX&>(target), MSGID_ETHERNET_RX, record, size,
                                    true);
  return true;
}

std::unique_ptr<MessageBase> EthernetTraceMessage_RX::clone() const {
  return std::make_unique<EthernetTraceMessage_RX>(*this);
}

EthernetTraceMessage_TX::EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 int32_t miiStatus, const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_TX, timeStamp, channel, protocol, miiStatus, first, last) {}
EthernetTraceMessage_TX::EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 const char* ecuId, const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_TX, timeStamp, channel, protocol, ecuId, first, last) {}
EthernetTraceMessage_TX::EthernetTraceMessage_TX(uint64_t timeStamp, uint8_t channel, ethernetproto_t protocol,
                                                 const uint8_t* first, const uint8_t* last)
    : EthernetTraceMessage(MSGID_ETHERNET_TX, timeStamp, channel, protocol, first, last) {}

std::unique_ptr<MessageBase> EthernetTraceMessage_TX::create(const uint8_t* record, size_t size) {
  return decode<EthernetTraceMessage_TX>(record, size, false);
}

bool EthernetTraceMessage_TX::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  EthernetTraceMessage::decodeAgain(static_cast<EthernetTraceMessage_TX&>(target), MSGID_ETHERNET_TX, record, size,
                                    false);
  return true;
}

std::unique_ptr<MessageBase> EthernetTraceMessage_TX::clone() const {
  return std::make_unique<EthernetTraceMessage_TX>(*this);
}
