#include "messages/system/TesttoolsConfigMessage.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "common/StreamWriters.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kBaseLengthError = "TesttoolsConfigMessage message too short";
constexpr const char* kTesttoolsEthernetLengthError = "TesttoolsEthernetConfigMessage message too short";
constexpr const char* kSerialLengthError = "TesttoolsSerialConfigMessage message too short";
constexpr const char* kPseudoCanLengthError = "TesttoolsPseudoCANConfigMessage message too short";

// type, interface, channel, active, container ID, name length.
constexpr size_t kBaseFixedPayload = 9;
constexpr size_t kEthernetFixed = 6;
constexpr size_t kPseudoCanFixed = 5;
// The fixed part with the pseudo container ID and the name length.
constexpr size_t kPseudoCanFull = 10;
constexpr size_t kTesttoolsConfigMaxText = 255;

bool isMostInterface(int32_t interface) {
  return interface == BUSID_MOST25 || interface == BUSID_MOST150 || interface == BUSID_MOST50;
}

}  // namespace

// ---- base

TesttoolsConfigMessage::TesttoolsConfigMessage(uint64_t timeStamp, ttmsg_t type, int32_t interface, uint8_t channel,
                                               bool active, uint32_t containerId, const std::string& name,
                                               uint16_t streamingPort)
    : MessageBase(MSGID_TESTTOOLS, timeStamp),
      type_(type),
      interface_(interface),
      channel_(channel),
      active_(active),
      containerId_(containerId),
      name_(name),
      streamingPort_(streamingPort) {}

std::unique_ptr<MessageBase> TesttoolsConfigMessage::create(const uint8_t* record, size_t size) {
  // The reader covers the record's own extent (length word + 2): an extension never takes
  // the bytes of the next record.
  ByteReader in = ByteReader::forRecord(record, size, kBaseLengthError);
  in.require(kBaseFixedPayload);
  const int32_t typeByte = in.readUInt8();
  if (typeByte > TTMSG_STREAMING_CONFIG) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "ttmsg_t", typeByte);
  }
  const auto type = static_cast<ttmsg_t>(typeByte);
  const int32_t interface = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const bool active = in.readUInt8() != 0;
  const uint32_t containerId = in.readUInt32BE();
  const std::string name = in.readString(in.readUInt8());
  const uint16_t streamingPort = type == TTMSG_STREAMING_CONFIG ? in.readUInt16BE() : 0;
  const uint64_t timeStamp = in.recordTimeStamp();

  const size_t count = in.remaining();
  const uint8_t* extension = in.current();
  std::unique_ptr<TesttoolsConfigMessage> message;
  if (interface == BUSID_ETHERNET) {
    message = std::make_unique<TesttoolsEthernetConfigMessage>(timeStamp, type, channel, active, containerId, name,
                                                               streamingPort, extension, count, interface);
  } else if (interface == BUSID_SERIAL) {
    message = std::make_unique<TesttoolsSerialConfigMessage>(timeStamp, type, channel, active, containerId, name,
                                                             streamingPort, extension, count);
  } else if ((interface == BUSID_ANALOG || interface == BUSID_GPIO) && count >= kPseudoCanFixed) {
    message = std::make_unique<TesttoolsPseudoCANConfigMessage>(timeStamp, type, interface, channel, active,
                                                                containerId, name, streamingPort, extension, count);
  } else {
    message = std::make_unique<TesttoolsConfigMessage>(timeStamp, type, interface, channel, active, containerId,
                                                       name, streamingPort);
  }
  message->setFlagWord(in.recordFlagWord());
  return message;
}

uint8_t TesttoolsConfigMessage::getChannelNumber() const { return isMostInterface(interface_) ? 0 : channel_; }

uint8_t TesttoolsConfigMessage::getMostKind() const { return isMostInterface(interface_) ? channel_ : 0; }

std::unique_ptr<MessageBase> TesttoolsConfigMessage::clone() const {
  return std::make_unique<TesttoolsConfigMessage>(*this);
}

uint32_t TesttoolsConfigMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // A text the length byte cannot describe is refused, never cut.
  if (!textsFit()) return 0;
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt8(static_cast<uint8_t>(type_));
  out.writeUInt8(static_cast<uint8_t>(interface_));
  out.writeUInt8(channel_);
  out.writeUInt8(active_ ? 1 : 0);
  out.writeUInt32BE(containerId_);
  out.writeByteCountedString(name_);
  if (type_ == TTMSG_STREAMING_CONFIG) out.writeUInt16BE(streamingPort_);
  writeExtension(out);
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

bool TesttoolsConfigMessage::writeExtension(ByteWriter& /*out*/) const { return true; }

bool TesttoolsConfigMessage::textsFit() const { return name_.size() <= kTesttoolsConfigMaxText; }

uint32_t TesttoolsConfigMessage::baseLength() const {
  return static_cast<uint32_t>(12 + kBaseFixedPayload + name_.size() + (type_ == TTMSG_STREAMING_CONFIG ? 2 : 0));
}

uint32_t TesttoolsConfigMessage::getLength() const { return baseLength(); }

bool TesttoolsConfigMessage::baseEquals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_TESTTOOLS) return false;
  const auto* config = dynamic_cast<const TesttoolsConfigMessage*>(&other);
  return config != nullptr && config->type_ == type_ && config->interface_ == interface_ &&
         config->channel_ == channel_ && config->containerId_ == containerId_ && config->name_ == name_ &&
         config->streamingPort_ == streamingPort_;
}

bool TesttoolsConfigMessage::equals(const MessageBase& other) const { return baseEquals(other); }

void TesttoolsConfigMessage::printBase(std::ostream& os) const {
  os.flags(std::ios_base::dec);
  printMessageHeader(os, *this);
  os << "  TTSDK CONF  | type=" << static_cast<int32_t>(type_) << ", interface=" << getBusTypeName(interface_)
     << " #";
  if (isMostInterface(interface_)) {
    printMostFrameKind(os, channel_);
  } else {
    os << (channel_ + 1);
  }
  os << ", name=" << name_ << ", containerId=" << static_cast<int32_t>(containerId_);
  if (type_ == TTMSG_STREAMING_CONFIG) os << ", streamingPort=" << streamingPort_;
  os << (active_ ? ", active" : ", inactive");
}

std::ostream& TesttoolsConfigMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printBase(os);
  return os;
}

std::string TesttoolsConfigMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const TesttoolsConfigMessage& message) { return message.print(os); }

// ---- Ethernet

TesttoolsEthernetConfigMessage::TesttoolsEthernetConfigMessage(uint64_t timeStamp, ttmsg_t type, uint8_t channel,
                                                               bool active, uint32_t containerId,
                                                               const std::string& name, uint16_t streamingPort,
                                                               const uint8_t* extension, size_t count,
                                                               int32_t interface)
    : TesttoolsConfigMessage(timeStamp, type, interface, channel, active, containerId, name, streamingPort) {
  ByteReader in(extension, count, kTesttoolsEthernetLengthError);
  in.require(kEthernetFixed);
  protocol_ = in.readUInt8();
  debugLevel_ = in.readUInt8();
  devicePort_ = in.readUInt16BE();
  const size_t l = in.readUInt8();
  const size_t m = in.readUInt8();
  // Each text is taken only when it fits in full; the host IP is tested on its own.
  const size_t rest = in.remaining();
  if (l <= rest) deviceIp_.assign(reinterpret_cast<const char*>(in.current()), l);
  if (l + m <= rest) hostIp_.assign(reinterpret_cast<const char*>(in.current() + l), m);
}

std::unique_ptr<MessageBase> TesttoolsEthernetConfigMessage::clone() const {
  return std::make_unique<TesttoolsEthernetConfigMessage>(*this);
}

uint32_t TesttoolsEthernetConfigMessage::getLength() const {
  return static_cast<uint32_t>(baseLength() + kEthernetFixed + deviceIp_.size() + hostIp_.size());
}

bool TesttoolsEthernetConfigMessage::writeExtension(ByteWriter& out) const {
  return out.writeUInt8(static_cast<uint8_t>(protocol_)) && out.writeUInt8(debugLevel_) &&
         out.writeUInt16BE(devicePort_) && out.writeUInt8(static_cast<uint8_t>(deviceIp_.size())) &&
         out.writeUInt8(static_cast<uint8_t>(hostIp_.size())) && out.writeString(deviceIp_) &&
         out.writeString(hostIp_);
}

bool TesttoolsEthernetConfigMessage::textsFit() const {
  return TesttoolsConfigMessage::textsFit() && deviceIp_.size() <= kTesttoolsConfigMaxText && hostIp_.size() <= kTesttoolsConfigMaxText;
}

bool TesttoolsEthernetConfigMessage::equals(const MessageBase& other) const {
  if (!baseEquals(other) || typeid(other) != typeid(*this)) return false;
  const auto& eth = static_cast<const TesttoolsEthernetConfigMessage&>(other);
  return eth.protocol_ == protocol_ && eth.debugLevel_ == debugLevel_ && eth.devicePort_ == devicePort_ &&
         eth.deviceIp_ == deviceIp_ && eth.hostIp_ == hostIp_;
}

std::ostream& TesttoolsEthernetConfigMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printBase(os);
  os << ", protocol=" << static_cast<ethernetproto_t>(protocol_);
  if (protocol_ == ETHPROTO_RUVIREVI) os << ", debug level=" << unsigned{debugLevel_};
  os << ", device ip=" << deviceIp_ << ", devicePort=" << devicePort_ << ", host ip=" << hostIp_;
  return os;
}

// ---- serial

TesttoolsSerialConfigMessage::TesttoolsSerialConfigMessage(uint64_t timeStamp, ttmsg_t type, uint8_t channel,
                                                           bool active, uint32_t containerId, const std::string& name,
                                                           uint16_t streamingPort, const uint8_t* extension,
                                                           size_t count)
    : TesttoolsConfigMessage(timeStamp, type, BUSID_SERIAL, channel, active, containerId, name, streamingPort) {
  ByteReader in(extension, count, kSerialLengthError);
  protocol_ = in.readUInt8();
}

std::unique_ptr<MessageBase> TesttoolsSerialConfigMessage::clone() const {
  return std::make_unique<TesttoolsSerialConfigMessage>(*this);
}

uint32_t TesttoolsSerialConfigMessage::getLength() const { return baseLength() + 1; }

bool TesttoolsSerialConfigMessage::writeExtension(ByteWriter& out) const {
  return out.writeUInt8(static_cast<uint8_t>(protocol_));
}

bool TesttoolsSerialConfigMessage::equals(const MessageBase& other) const {
  if (!baseEquals(other) || typeid(other) != typeid(*this)) return false;
  return static_cast<const TesttoolsSerialConfigMessage&>(other).protocol_ == protocol_;
}

std::ostream& TesttoolsSerialConfigMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printBase(os);
  os << ", protocol=";
  printTesttoolsSerialProtocol(os, protocol_);
  return os;
}

std::ostream& printTesttoolsSerialProtocol(std::ostream& os, int32_t protocol) {
  static const char* const kNames[] = {"SP_SERIAL_NO", "TRACE CLIENT", "RUVIREVI", "DLT_VRN"};
  if (protocol >= 0 && protocol < 4) return os << kNames[protocol];
  return writeUnknownEnumValue(os, protocol);
}

// ---- pseudo CAN

TesttoolsPseudoCANConfigMessage::TesttoolsPseudoCANConfigMessage(uint64_t timeStamp, ttmsg_t type, int32_t interface,
                                                                 uint8_t channel, bool active, uint32_t containerId,
                                                                 const std::string& name, uint16_t streamingPort,
                                                                 const uint8_t* extension, size_t count)
    : TesttoolsConfigMessage(timeStamp, type, interface, channel, active, containerId, name, streamingPort) {
  ByteReader in(extension, count, kPseudoCanLengthError);
  in.require(kPseudoCanFixed);
  pseudoCanId_ = in.readUInt32BE();
  extended_ = in.readUInt8() != 0;
  if (count == kPseudoCanFixed) return;
  // Beyond the fixed 5 bytes, the container ID and the name length must be there in full.
  in.require(kPseudoCanFull - kPseudoCanFixed);
  pseudoContainerId_ = in.readUInt32BE();
  const size_t announced = in.readUInt8();
  const size_t k = std::min(announced, in.remaining());
  pseudoChannelName_ = in.readString(k);
}

std::unique_ptr<MessageBase> TesttoolsPseudoCANConfigMessage::clone() const {
  return std::make_unique<TesttoolsPseudoCANConfigMessage>(*this);
}

uint32_t TesttoolsPseudoCANConfigMessage::getLength() const {
  return static_cast<uint32_t>(baseLength() + kPseudoCanFull + pseudoChannelName_.size());
}

bool TesttoolsPseudoCANConfigMessage::writeExtension(ByteWriter& out) const {
  return out.writeUInt32BE(pseudoCanId_) && out.writeUInt8(extended_ ? 1 : 0) &&
         out.writeUInt32BE(pseudoContainerId_) && out.writeByteCountedString(pseudoChannelName_);
}

bool TesttoolsPseudoCANConfigMessage::textsFit() const {
  return TesttoolsConfigMessage::textsFit() && pseudoChannelName_.size() <= kTesttoolsConfigMaxText;
}

bool TesttoolsPseudoCANConfigMessage::equals(const MessageBase& other) const {
  if (!baseEquals(other) || typeid(other) != typeid(*this)) return false;
  const auto& can = static_cast<const TesttoolsPseudoCANConfigMessage&>(other);
  return can.pseudoCanId_ == pseudoCanId_ && can.extended_ == extended_ &&
         can.pseudoContainerId_ == pseudoContainerId_ && can.pseudoChannelName_ == pseudoChannelName_;
}

std::ostream& TesttoolsPseudoCANConfigMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printBase(os);
  os << ", pseudo CANId=0x" << std::hex << std::nouppercase << std::setfill('0') << std::setw(2) << pseudoCanId_
     << std::dec << (extended_ ? " (extended), " : " (standard), ") << "pseudoContainerId="
     << static_cast<int32_t>(pseudoContainerId_) << ", pseudoChannelName=" << pseudoChannelName_;
  return os;
}
