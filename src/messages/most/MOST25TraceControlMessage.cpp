#include "messages/most/MOST25TraceControlMessage.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "messages/core/BigEndian.h"
#include "messages/core/BufferMismatchException.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {
// Header, common payload bytes and the body of a frame without data.
constexpr size_t kFixedRecordLength = kRecordHeaderLength + 4 + MOST25TraceControlMessage::kMinBodyLength;
}  // namespace

MOST25TraceControlMessage::MOST25TraceControlMessage() : MOST25TraceMessageBase(0, MOSTMSG_CTRL, 0) {}

MOST25TraceControlMessage::MOST25TraceControlMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                     size_t bodyLength)
    : MOST25TraceMessageBase(timeStamp, MOSTMSG_CTRL, status) {
  decodeBody(body, bodyLength);
}

void MOST25TraceControlMessage::renewFromBody(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                              size_t bodyLength) {
  renewCommon(timeStamp, MOSTMSG_CTRL, status);
  decodeBody(body, bodyLength);
}

void MOST25TraceControlMessage::decodeBody(const uint8_t* body, size_t bodyLength) {
  if (bodyLength < kMinBodyLength) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength,
                                  "MOST25TraceControlMessage message too short");
  }
  mType_ = body[0];
  targetAddress_ = static_cast<uint16_t>(body[1] | (body[2] << 8));
  msgLength_ = readUInt16BE(body + 4);
  sourceAddress_ = readUInt16BE(body + 7);
  // A length word announcing more data than the record holds gives the bytes present.
  const size_t n = std::min<size_t>(msgLength_ >= 8 ? msgLength_ - 7u : 0u, bodyLength - kMinBodyLength);
  data_.assign(body + 9, body + 9 + n);
  crc_ = readUInt16BE(body + 9 + n);
  ack_ = body[12 + n];
  if (bodyLength >= n + kMinBodyLength + 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST25TraceControlMessage::clone() const {
  return std::make_unique<MOST25TraceControlMessage>(*this);
}

uint32_t MOST25TraceControlMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMostRecord(cursor, capacity, withSync, [this](ByteWriter& out) {
    out.writeUInt8(mType_);
    out.writeUInt8(static_cast<uint8_t>(targetAddress_));
    out.writeUInt8(static_cast<uint8_t>(targetAddress_ >> 8));
    out.writeUInt8(0);
    out.writeUInt16BE(msgLength_);
    out.writeUInt8(0);
    out.writeUInt16BE(sourceAddress_);
    out.writeBytes(data_);
    out.writeUInt16BE(crc_);
    out.writeUInt8(0);
    out.writeUInt8(ack_);
  });
}

uint32_t MOST25TraceControlMessage::getLength() const { return recordLength(kMinBodyLength + data_.size()); }

bool MOST25TraceControlMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(MOST25TraceControlMessage)) return false;
  const auto& o = static_cast<const MOST25TraceControlMessage&>(other);
  return mType_ == o.mType_ && targetAddress_ == o.targetAddress_ && msgLength_ == o.msgLength_ &&
         sourceAddress_ == o.sourceAddress_ && data_ == o.data_ && crc_ == o.crc_ && ack_ == o.ack_;
}

std::ostream& MOST25TraceControlMessage::print(std::ostream& os) const { return os << *this; }

std::string MOST25TraceControlMessage::toString() const { return printedLine(); }

std::string MOST25TraceControlMessage::getChannelName() const { return "MOST25 CTRL"; }

int64_t MOST25TraceControlMessage::getChannelKey() const { return mostChannelKey(1); }

uint16_t MOST25TraceControlMessage::getSourceAddress() const { return sourceAddress_; }

void MOST25TraceControlMessage::setSourceAddress(uint16_t sourceAddress) {
  sourceAddress_ = sourceAddress;
  dropRecordedBody();
}

void MOST25TraceControlMessage::setData(const uint8_t* bytes, size_t count) {
  // The record's length word bounds the data; the MOST length word (count + 7) then fits too.
  if (count > kMaxRecordLength - kFixedRecordLength) {
    throw BufferMismatchException("MOST25TraceControlMessage data too long");
  }
  if (count != 0 && bytes == nullptr) throw std::invalid_argument("MOST25TraceControlMessage::setData: no bytes");
  data_.assign(bytes, bytes + count);
  msgLength_ = static_cast<uint16_t>(count + 7);
  dropRecordedBody();
}

std::ostream& operator<<(std::ostream& os, const MOST25TraceControlMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const MOST25TraceMessageBase&>(message);
  os << " mType(" << std::setw(2) << unsigned{message.getRType()} << "), target(" << std::setw(4)
     << message.getTargetAddress() << "), source(" << std::setw(4) << message.getSourceAddress() << "), crc("
     << std::setw(4) << message.getCrc() << "), ack(" << std::setw(2) << unsigned{message.getAck()} << "), data(";
  if (message.getDataLength() == 0) {
    os << '-';
  } else {
    for (size_t i = 0; i < message.getDataLength(); ++i) {
      if (i != 0) os << '.';
      os << std::setw(2) << unsigned{message.getData()[i]};
    }
  }
  return os << ')';
}
