#include "messages/most/MOST25TraceMessageBase.h"

#include <iomanip>

#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageArray.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kMOST25BaseTooShort = "MOST25 message too short";

// Each tag is 13 characters wide, so the fields after it line up.
const char* kindTag(uint8_t kind) {
  switch (kind) {
    case MOSTMSG_CTRL:
      return "M25 CTRL    |";
    case MOSTMSG_DATA:
    case MOSTMSG_CUT_DATA:
      return "M25 DATA    |";
    case MOSTMSG_STATUS:
      return "M25 STATUS  |";
    default:
      return "";
  }
}

}  // namespace

MOST25TraceMessageBase::MOST25TraceMessageBase(uint64_t timeStamp, uint8_t kind, uint8_t status)
    : MessageBase(MSGID_MOST25, timeStamp), mostMessageType_(kind), status_(status) {
  if (status > kMaxStatus) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "MOST25TraceMessageBase::status_t",
                                  status);
  }
}

std::unique_ptr<MessageBase> MOST25TraceMessageBase::create(const uint8_t* record, size_t size) {
  const ByteReader in = ByteReader::forRecord(record, size, kMOST25BaseTooShort);
  if (in.size() < kBodyOffset) ByteReader::fail(kMOST25BaseTooShort);
  const uint8_t kind = in.peekUInt8(14);
  const uint8_t status = in.peekUInt8(15);
  const uint64_t timeStamp = in.recordTimeStamp();
  const uint8_t* body = in.data() + kBodyOffset;
  const size_t bodyLength = in.size() - kBodyOffset;

  std::unique_ptr<MOST25TraceMessageBase> message;
  switch (kind) {
    case MOSTMSG_CTRL:
      message = std::make_unique<MOST25TraceControlMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_DATA:
      message = std::make_unique<MOST25TraceDataMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_CUT_DATA:
      message = std::make_unique<MOST25TraceCutDataMessage>(timeStamp, status, body, bodyLength);
      break;
    case MOSTMSG_STATUS:
      message = std::make_unique<MOST25TraceStatusMessage>(timeStamp, status, body, bodyLength);
      break;
    default:
      throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "mostmsgType_t", kind);
  }
  message->keepRecord(in.recordFlagWord(), in.peekUInt16BE(16), body, bodyLength);
  return message;
}

bool MOST25TraceMessageBase::decodeAgain(MessageBase& target, const uint8_t* record, size_t size) {
  const ByteReader in = ByteReader::forRecord(record, size, kMOST25BaseTooShort);
  if (in.size() < kBodyOffset) ByteReader::fail(kMOST25BaseTooShort);
  const uint8_t kind = in.peekUInt8(14);
  if (kind != MOSTMSG_CTRL) {
    if (kind == MOSTMSG_DATA || kind == MOSTMSG_CUT_DATA || kind == MOSTMSG_STATUS) return false;
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "mostmsgType_t", kind);
  }
  auto& message = static_cast<MOST25TraceControlMessage&>(target);
  const uint8_t* body = in.data() + kBodyOffset;
  const size_t bodyLength = in.size() - kBodyOffset;
  message.renewFromBody(in.recordTimeStamp(), in.peekUInt8(15), body, bodyLength);
  message.keepRecord(in.recordFlagWord(), in.peekUInt16BE(16), body, bodyLength);
  return true;
}

void MOST25TraceMessageBase::renewCommon(uint64_t timeStamp, uint8_t kind, uint8_t status) {
  if (status > kMaxStatus) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "MOST25TraceMessageBase::status_t",
                                  status);
  }
  renewHeader(MSGID_MOST25, timeStamp);
  mostMessageType_ = kind;
  status_ = status;
  trailerWord1_ = 0;
  trailerWord2_ = 0;
  reservedWord_ = 0;
  dropRecordedBody();
}

void MOST25TraceMessageBase::keepRecord(uint16_t flagWord, uint16_t reservedWord, const uint8_t* body,
                                        size_t bodyLength) {
  setFlagWord(flagWord);
  reservedWord_ = reservedWord;
  recordedBody_.assign(body, body + bodyLength);
  bodyKept_ = true;
}

uint32_t MOST25TraceMessageBase::recordLength(size_t builtBodyLength) const {
  return static_cast<uint32_t>(kBodyOffset - 2 + (bodyKept_ ? recordedBody_.size() : builtBodyLength));
}

std::string MOST25TraceMessageBase::getChannelName() const { return "MOST25"; }

int64_t MOST25TraceMessageBase::getChannelKey() const { return mostChannelKey(255); }

void MOST25TraceMessageBase::readTrailerWords(const uint8_t* body, size_t bodyLength) {
  trailerWord1_ = readUInt16BE(body + bodyLength - 4);
  trailerWord2_ = readUInt16BE(body + bodyLength - 2);
}

int64_t MOST25TraceMessageBase::mostChannelKey(uint8_t mostChannel) const {
  return makeChannelKey(BUSID_MOST25, mostChannel, getModuleIndex());
}

std::ostream& operator<<(std::ostream& os, const MOST25TraceMessageBase& message) {
  StreamFormatGuard guard(os);
  printMessageHeader(os, message);
  os << "  " << kindTag(message.getMostMessageType());
  if (message.getTrailerWord1() != 0 && message.getTrailerWord2() != 0) {
    os.flags(std::ios_base::hex | std::ios_base::fixed);
    os.fill('0');
    os << " [" << std::setw(4) << message.getTrailerWord1() << ", " << std::setw(4) << message.getTrailerWord2()
       << "]";
  }
  return os;
}

void MOST25TraceMessageBase::writeDataFrameHead(ByteWriter& out, uint16_t targetAddress, uint16_t msgLength,
                                                uint16_t sourceAddress) {
  out.writeUInt8(0);
  out.writeUInt8(static_cast<uint8_t>(targetAddress));
  out.writeUInt8(static_cast<uint8_t>(targetAddress >> 8));
  out.writeUInt8(0);
  out.writeUInt16BE(msgLength);
  out.writeUInt8(0);
  out.writeUInt16BE(sourceAddress);
}

void MOST25TraceMessageBase::printDataBytes(std::ostream& os, const std::vector<uint8_t>& data) {
  if (data.empty()) {
    os << '-';
  } else {
    writeHexBytes(os, data.data(), data.size());
  }
}
