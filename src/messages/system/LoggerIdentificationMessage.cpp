#include "messages/system/LoggerIdentificationMessage.h"

#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/system/SystemMessageTypes.h"

namespace {

constexpr size_t kMaxCount = 255;
constexpr uint8_t kOccupiedBit = 0x01;
constexpr uint8_t kTempConfBit = 0x02;

std::ostream& printName(std::ostream& os, int32_t value, const char* const* names, int32_t count) {
  if (value >= 0 && value < count) return os << names[value];
  return writeUnknownEnumValue(os, value);
}

std::ostream& printKind(std::ostream& os, int32_t kind) {
  static const char* const kNames[] = {"STANDARD", "QLX", "WLAN_QLX", "GATHER"};
  return printName(os, kind, kNames, 4);
}

std::ostream& printInterfaceType(std::ostream& os, int32_t type) {
  static const char* const kNames[] = {"Unknown", "Eth", "Local", "WLAN"};
  return printName(os, type, kNames, 4);
}

std::ostream& printDeviceType(std::ostream& os, int32_t type) {
  const char* name = LoggerIdentificationMessage::deviceTypeName(type);
  if (name != nullptr) return os << name;
  return writeUnknownEnumValue(os, type);
}

}  // namespace

LoggerIdentificationMessage::LoggerIdentificationMessage(int32_t kind, uint64_t timeStamp, int32_t deviceType,
                                                         uint32_t mainboardNumber, uint8_t loggerState,
                                                         int32_t interfaceType, bool occupied, bool tempConf,
                                                         const std::string& fwVersion, const std::string& ipAddress,
                                                         const std::string& loggerName,
                                                         const std::string& currentUser,
                                                         const std::string& serialNumber)
    : MessageBase(MSGID_LOGGER_IDENTIFICATION, timeStamp),
      kind_(kind),
      deviceType_(deviceType),
      mainboardNumber_(mainboardNumber),
      loggerState_(loggerState),
      interfaceType_(interfaceType),
      occupied_(occupied),
      tempConf_(tempConf),
      fwVersion_(fwVersion),
      ipAddress_(ipAddress),
      loggerName_(loggerName),
      currentUser_(currentUser),
      serialNumber_(serialNumber) {}

LoggerIdentificationMessage::LoggerIdentificationMessage(uint64_t timeStamp, int32_t deviceType,
                                                         uint32_t mainboardNumber, uint8_t loggerState,
                                                         int32_t interfaceType, bool occupied, bool tempConf,
                                                         const std::string& fwVersion, const std::string& ipAddress,
                                                         const std::string& loggerName,
                                                         const std::string& currentUser,
                                                         const std::string& serialNumber)
    : LoggerIdentificationMessage(STANDARD, timeStamp, deviceType, mainboardNumber, loggerState, interfaceType,
                                  occupied, tempConf, fwVersion, ipAddress, loggerName, currentUser, serialNumber) {}

LoggerIdentificationMessage::LoggerIdentificationMessage(
    uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState, int32_t interfaceType,
    bool occupied, bool tempConf, const std::string& fwVersion, const std::string& ipAddress,
    const std::string& loggerName, const std::string& currentUser, const std::string& serialNumber,
    uint8_t qlxVersion, const std::string& eth0Ip, const std::string& eth1Ip, const std::string& qlxName)
    : LoggerIdentificationMessage(QLX, timeStamp, deviceType, mainboardNumber, loggerState, interfaceType, occupied,
                                  tempConf, fwVersion, ipAddress, loggerName, currentUser, serialNumber) {
  qlxVersion_ = qlxVersion;
  eth0Ip_ = eth0Ip;
  eth1Ip_ = eth1Ip;
  qlxName_ = qlxName;
}

LoggerIdentificationMessage::LoggerIdentificationMessage(
    uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState, int32_t interfaceType,
    bool occupied, bool tempConf, const std::string& fwVersion, const std::string& ipAddress,
    const std::string& loggerName, const std::string& currentUser, const std::string& serialNumber,
    const std::string& qlxName, const std::vector<Neighbor>& neighbors)
    : LoggerIdentificationMessage(WLAN_QLX, timeStamp, deviceType, mainboardNumber, loggerState, interfaceType,
                                  occupied, tempConf, fwVersion, ipAddress, loggerName, currentUser, serialNumber) {
  qlxName_ = qlxName;
  neighbors_ = neighbors;
}

LoggerIdentificationMessage::LoggerIdentificationMessage(
    uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState, int32_t interfaceType,
    bool occupied, bool tempConf, const std::string& fwVersion, const std::string& ipAddress,
    const std::string& loggerName, const std::string& currentUser, const std::string& serialNumber,
    const std::vector<std::string>& connectedDevices)
    : LoggerIdentificationMessage(GATHER, timeStamp, deviceType, mainboardNumber, loggerState, interfaceType,
                                  occupied, tempConf, fwVersion, ipAddress, loggerName, currentUser, serialNumber) {
  connectedDevices_ = connectedDevices;
}

LoggerIdentificationMessage::LoggerIdentificationMessage(const LoggerIdentificationMessage& other) = default;

LoggerIdentificationMessage::~LoggerIdentificationMessage() = default;

std::unique_ptr<MessageBase> LoggerIdentificationMessage::clone() const {
  return std::make_unique<LoggerIdentificationMessage>(*this);
}

const char* LoggerIdentificationMessage::deviceTypeName(int32_t deviceType) {
  static const char* const kNames[] = {"QV2",       "QV Lito",   "QV2 MB1.x",  "QV2 MB2.x",
                                       "RC Palmo",  "qV Fernel", "qV Palmo",   "qV Veded",
                                       "Gathermate", "Gathermate download station", "unknown"};
  if (deviceType >= 0 && deviceType < static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0])))
    return kNames[deviceType];
  return nullptr;
}

uint32_t LoggerIdentificationMessage::getLength() const {
  size_t length = 27 + fwVersion_.size() + ipAddress_.size() + loggerName_.size() + currentUser_.size() +
                  serialNumber_.size() + logicIp_.size();
  switch (kind_) {
    case QLX:
      length += 4 + eth0Ip_.size() + eth1Ip_.size() + qlxName_.size();
      break;
    case WLAN_QLX:
      length += 2 + qlxName_.size();
      for (const Neighbor& n : neighbors_) length += 15 + n.name.size() + n.serialNumber.size() + n.mainboardNumber.size();
      break;
    case GATHER:
      length += 1;
      for (const std::string& device : connectedDevices_) length += 1 + device.size();
      break;
    default:
      break;
  }
  return static_cast<uint32_t>(length);
}

bool LoggerIdentificationMessage::fitsCountBytes() const {
  for (const std::string* text : {&fwVersion_, &ipAddress_, &loggerName_, &currentUser_, &serialNumber_, &eth0Ip_,
                                  &eth1Ip_, &qlxName_, &logicIp_})
    if (text->size() > kMaxCount) return false;
  if (neighbors_.size() > kMaxCount || connectedDevices_.size() > kMaxCount) return false;
  for (const Neighbor& n : neighbors_)
    if (n.name.size() > kMaxCount || n.serialNumber.size() > kMaxCount || n.mainboardNumber.size() > kMaxCount)
      return false;
  for (const std::string& device : connectedDevices_)
    if (device.size() > kMaxCount) return false;
  return true;
}

uint32_t LoggerIdentificationMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  if (!fitsCountBytes()) return 0;
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(static_cast<uint8_t>(kind_));
    out.writeUInt8(static_cast<uint8_t>(deviceType_));
    out.writeUInt32BE(mainboardNumber_);
    out.writeUInt8(loggerState_);
    out.writeUInt8(static_cast<uint8_t>(interfaceType_));
    out.writeUInt8(static_cast<uint8_t>((occupied_ ? kOccupiedBit : 0) | (tempConf_ ? kTempConfBit : 0)));
    out.writeByteCountedString(fwVersion_);
    out.writeByteCountedString(ipAddress_);
    out.writeByteCountedString(loggerName_);
    out.writeByteCountedString(currentUser_);
    if (kind_ == QLX) {
      out.writeUInt8(qlxVersion_);
      out.writeByteCountedString(eth0Ip_);
      out.writeByteCountedString(eth1Ip_);
      out.writeByteCountedString(qlxName_);
    }
    out.writeByteCountedString(serialNumber_);
    if (kind_ == WLAN_QLX) {
      out.writeByteCountedString(qlxName_);
      out.writeUInt8(static_cast<uint8_t>(neighbors_.size()));
      for (const Neighbor& n : neighbors_) {
        out.writeByteCountedString(n.name);
        out.writeByteCountedString(n.serialNumber);
        out.writeByteCountedString(n.mainboardNumber);
        out.writeUInt8(static_cast<uint8_t>(n.deviceType));
        out.writeUInt16BE(n.tcpPort);
        out.writeUInt16BE(n.ftpPort);
        out.writeUInt16BE(n.udpPort);
        out.writeUInt8(n.loggerState);
      }
    } else if (kind_ == GATHER) {
      out.writeUInt8(static_cast<uint8_t>(connectedDevices_.size()));
      for (const std::string& device : connectedDevices_) out.writeByteCountedString(device);
    }
    out.writeByteCountedString(logicIp_);
    if (kind_ == WLAN_QLX) {
      for (const Neighbor& n : neighbors_) {
        out.writeUInt16BE(n.sfpPort);
        out.writeUInt16BE(n.extraWord);
      }
    }
  });
}

bool LoggerIdentificationMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_LOGGER_IDENTIFICATION) return false;
  const auto* o = dynamic_cast<const LoggerIdentificationMessage*>(&other);
  return o != nullptr && kind_ == o->kind_ && deviceType_ == o->deviceType_ &&
         mainboardNumber_ == o->mainboardNumber_ && loggerState_ == o->loggerState_ &&
         interfaceType_ == o->interfaceType_ && occupied_ == o->occupied_ && tempConf_ == o->tempConf_ &&
         fwVersion_ == o->fwVersion_ && ipAddress_ == o->ipAddress_ && loggerName_ == o->loggerName_ &&
         currentUser_ == o->currentUser_ && serialNumber_ == o->serialNumber_ && qlxVersion_ == o->qlxVersion_ &&
         eth0Ip_ == o->eth0Ip_ && eth1Ip_ == o->eth1Ip_ && qlxName_ == o->qlxName_ && neighbors_ == o->neighbors_ &&
         connectedDevices_ == o->connectedDevices_ && logicIp_ == o->logicIp_;
}

std::ostream& LoggerIdentificationMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  printMessageHeader(os, *this);
  os << "  LoggerIdent | Type: ";
  printKind(os, kind_);
  os << ", deviceType: ";
  printDeviceType(os, deviceType_);
  os << ", mbnr: " << mainboardNumber_ << ", loggerState: ";
  printLoggerState(os, loggerState_);
  os << ", interfaceType: ";
  printInterfaceType(os, interfaceType_);
  os << ", occupied: " << (occupied_ ? 1 : 0) << ", tempConf: " << (tempConf_ ? 1 : 0)
     << ", FWVersion: " << fwVersion_ << ", IPAddress: " << ipAddress_ << ", loggerName: " << loggerName_
     << ", currentUser: " << currentUser_ << ", S/N: " << serialNumber_;
  switch (kind_) {
    case QLX:
      os << ", qlxVersion: " << static_cast<unsigned>(qlxVersion_) << ", eth0IP: " << eth0Ip_
         << ", eth1IP: " << eth1Ip_ << ", qlxName: " << qlxName_;
      break;
    case WLAN_QLX:
      os << ", qlxName: " << qlxName_ << ", neighbors: ";
      for (const Neighbor& n : neighbors_) {
        os << "[" << n.name << ", " << n.serialNumber << ", " << n.mainboardNumber << ", ";
        printDeviceType(os, n.deviceType);
        os << ", " << static_cast<int16_t>(n.tcpPort) << ", " << static_cast<int16_t>(n.ftpPort) << ", "
           << static_cast<int16_t>(n.udpPort) << ", ";
        printLoggerState(os, n.loggerState);
        os << ", " << static_cast<int16_t>(n.sfpPort) << ", " << static_cast<int16_t>(n.extraWord) << "] ";
      }
      break;
    case GATHER:
      os << ", connectedDevices: ";
      for (const std::string& device : connectedDevices_) os << "[" << device << "] ";
      break;
    default:
      break;
  }
  os << ", logicIp: " << (logicIp_.empty() ? "<none>" : logicIp_);
  return os;
}

std::string LoggerIdentificationMessage::toString() const { return printedLine(); }

std::unique_ptr<MessageBase> LoggerIdentificationMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid LoggerIdentificationMessage length");
  const int32_t kind = in.readUInt8();
  // An unknown kind is refused rather than dropped, so a caller that keeps undecodable records
  // still gets its bytes.
  if (kind > GATHER)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "LoggerIdentificationMessage::Kind", kind);
  const int32_t deviceType = in.readUInt8();
  const uint32_t mainboardNumber = in.readUInt32BE();
  const uint8_t loggerState = in.readUInt8();
  const int32_t interfaceType = in.readUInt8();
  const uint8_t flags = in.readUInt8();
  const std::string fwVersion = in.readByteCountedString();
  const std::string ipAddress = in.readByteCountedString();
  const std::string loggerName = in.readByteCountedString();
  const std::string currentUser = in.readByteCountedString();

  uint8_t qlxVersion = 0;
  std::string eth0Ip, eth1Ip, qlxName;
  if (kind == QLX) {
    qlxVersion = in.readUInt8();
    eth0Ip = in.readByteCountedString();
    eth1Ip = in.readByteCountedString();
    qlxName = in.readByteCountedString();
  }

  // Older loggers may leave out the serial number, or send a length that does not fit.
  std::string serialNumber;
  if (in.has(1)) {
    const uint8_t length = in.readUInt8();
    if (in.has(length)) serialNumber = in.readString(length);
  }

  std::vector<Neighbor> neighbors;
  std::vector<std::string> connectedDevices;
  if (kind == WLAN_QLX) {
    qlxName = in.readByteCountedString();
    if (in.has(1)) {
      neighbors.resize(in.readUInt8());
      for (Neighbor& n : neighbors) {
        n.name = in.readByteCountedString();
        n.serialNumber = in.readByteCountedString();
        n.mainboardNumber = in.readByteCountedString();
        n.deviceType = in.readUInt8();
        n.tcpPort = in.readUInt16BE();
        n.ftpPort = in.readUInt16BE();
        n.udpPort = in.readUInt16BE();
        n.loggerState = in.readUInt8();
      }
    }
  } else if (kind == GATHER) {
    if (in.has(1)) {
      connectedDevices.resize(in.readUInt8());
      for (std::string& device : connectedDevices) device = in.readByteCountedString();
    }
  }

  const std::string logicIp = in.readByteCountedString();

  if (kind == WLAN_QLX && in.has(1)) {
    for (Neighbor& n : neighbors) {
      n.sfpPort = in.readUInt16BE();
      n.extraWord = in.readUInt16BE();
    }
  }

  const uint64_t timeStamp = in.recordTimeStamp();
  const bool occupied = (flags & kOccupiedBit) != 0;
  const bool tempConf = (flags & kTempConfBit) != 0;
  std::unique_ptr<LoggerIdentificationMessage> message;
  switch (kind) {
    case QLX:
      message = std::make_unique<LoggerIdentificationMessage>(timeStamp, deviceType, mainboardNumber, loggerState,
                                                              interfaceType, occupied, tempConf, fwVersion, ipAddress,
                                                              loggerName, currentUser, serialNumber, qlxVersion,
                                                              eth0Ip, eth1Ip, qlxName);
      break;
    case WLAN_QLX:
      message = std::make_unique<LoggerIdentificationMessage>(timeStamp, deviceType, mainboardNumber, loggerState,
                                                              interfaceType, occupied, tempConf, fwVersion, ipAddress,
                                                              loggerName, currentUser, serialNumber, qlxName,
                                                              neighbors);
      break;
    case GATHER:
      message = std::make_unique<LoggerIdentificationMessage>(timeStamp, deviceType, mainboardNumber, loggerState,
                                                              interfaceType, occupied, tempConf, fwVersion, ipAddress,
                                                              loggerName, currentUser, serialNumber,
                                                              connectedDevices);
      break;
    default:
      message = std::make_unique<LoggerIdentificationMessage>(timeStamp, deviceType, mainboardNumber, loggerState,
                                                              interfaceType, occupied, tempConf, fwVersion, ipAddress,
                                                              loggerName, currentUser, serialNumber);
      break;
  }
  message->setLogicIp(logicIp);
  return message;
}
