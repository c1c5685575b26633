#include "messages/system/NasIdentificationMessage.h"

#include <array>
#include <sstream>

#include "common/ClientLogHandler.h"
#include "common/StreamWriters.h"
#include "messages/core/ByteArrayReader.h"
#include "messages/core/ByteArrayWriter.h"
#include "messages/core/ByteReader.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kNasIdentificationLengthError = "NasIdentificationMessage too short";
constexpr size_t kNasIdentificationFixedBytes = 7;  // type, mainboard number, interface, state
constexpr size_t kNasIdentificationMaxText = 255;

}  // namespace

NasIdentificationMessage::NasIdentificationMessage(uint64_t timeStamp, uint8_t nasType, uint32_t mbnr,
                                                   uint8_t interfaceType, uint8_t nasState,
                                                   const std::string& serialNumber, const std::string& fwVersion,
                                                   const std::string& ipAddress, const std::string& nasName,
                                                   const std::string& nasPath)
    : MessageBase(MSGID_NAS_IDENTIFICATION, timeStamp),
      nasType_(nasType),
      mbnr_(mbnr),
      interfaceType_(interfaceType),
      nasState_(nasState),
      serialNumber_(serialNumber),
      fwVersion_(fwVersion),
      ipAddress_(ipAddress),
      nasName_(nasName),
      nasPath_(nasPath) {}

NasIdentificationMessage::NasIdentificationMessage(const NasIdentificationMessage& other) = default;

NasIdentificationMessage::~NasIdentificationMessage() = default;

std::unique_ptr<MessageBase> NasIdentificationMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kNasIdentificationLengthError);
  const uint8_t nasType = in.readUInt8();
  const uint32_t mbnr = in.readUInt32BE();
  const uint8_t interfaceType = in.readUInt8();
  const uint8_t nasState = in.readUInt8();
  ByteArrayReader texts(in.current(), in.data() + in.size(), kNasIdentificationLengthError);
  std::string serialNumber = texts.readString(1);
  std::string fwVersion = texts.readString(1);
  std::string ipAddress = texts.readString(1);
  std::string nasName = texts.readString(1);
  std::string nasPath = texts.readString(1);
  return std::make_unique<NasIdentificationMessage>(in.recordTimeStamp(), nasType, mbnr, interfaceType, nasState,
                                                    serialNumber, fwVersion, ipAddress, nasName, nasPath);
}

std::unique_ptr<MessageBase> NasIdentificationMessage::clone() const {
  return std::make_unique<NasIdentificationMessage>(*this);
}

uint32_t NasIdentificationMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const std::array<const std::string*, 5> texts{&serialNumber_, &fwVersion_, &ipAddress_, &nasName_, &nasPath_};
  for (const std::string* text : texts) {
    if (text->size() > kNasIdentificationMaxText) {
      ClientLogHandler::log(LogLevel::Error, "NasIdentificationMessage::writeToByteArray",
                            "a text is longer than 255 bytes and cannot be written");
      return 0;
    }
  }
  uint8_t* const start = cursor;
  if (MessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  uint8_t* payload = cursor;
  ByteArrayWriter out(payload, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt8(nasType_);
  out.writeUInt32(mbnr_);
  out.writeUInt8(interfaceType_);
  out.writeUInt8(nasState_);
  for (const std::string* text : texts) out.writeString(*text, 1);
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = payload;
  return getLength();
}

uint32_t NasIdentificationMessage::getLength() const {
  return static_cast<uint32_t>(MessageBase::getLength() + kNasIdentificationFixedBytes + 5 + serialNumber_.size() +
                               fwVersion_.size() + ipAddress_.size() + nasName_.size() + nasPath_.size());
}

bool NasIdentificationMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_NAS_IDENTIFICATION) return false;
  const auto* nas = dynamic_cast<const NasIdentificationMessage*>(&other);
  return nas != nullptr && nas->nasType_ == nasType_ && nas->mbnr_ == mbnr_ &&
         nas->interfaceType_ == interfaceType_ && nas->nasState_ == nasState_ &&
         nas->serialNumber_ == serialNumber_ && nas->fwVersion_ == fwVersion_ && nas->ipAddress_ == ipAddress_ &&
         nas->nasName_ == nasName_ && nas->nasPath_ == nasPath_;
}

std::ostream& NasIdentificationMessage::print(std::ostream& os) const { return os << *this; }

std::string NasIdentificationMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const NasIdentificationMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  printMessageHeader(os, message);
  os << ", nasType: ";
  printNasType(os, message.getNasType());
  os << ", mbnr: " << message.getMbnr() << ", interfaceType: ";
  printNasInterfaceType(os, message.getInterfaceType());
  os << ", nasState: ";
  printNasState(os, message.getNasState());
  return os << ", S/N: " << message.getSerialNumber() << ", FWVersion: " << message.getFwVersion()
            << ", IPAddress: " << message.getIpAddress() << ", nasName: " << message.getNasName()
            << ", nasPath: " << message.getNasPath();
}

std::ostream& printNasType(std::ostream& os, uint8_t type) {
  if (type == 0) return os << "Gathermate";
  return writeUnknownEnumValue(os, type);
}

std::ostream& printNasInterfaceType(std::ostream& os, uint8_t type) {
  switch (type) {
    case 0:
      return os << "Unknown";
    case 1:
      return os << "Eth";
    case 3:
      return os << "WLAN";
    default:
      return writeUnknownEnumValue(os, type);
  }
}

std::ostream& printNasState(std::ostream& os, uint8_t state) {
  static const char* const kNames[] = {"unknown",  "running",           "nfs error",
                                       "disk full", "no disk",          "deact. by request",
                                       "FW update", "shutdown",         "deact. in config"};
  if (state < sizeof(kNames) / sizeof(kNames[0])) os << kNames[state];
  return os;
}
