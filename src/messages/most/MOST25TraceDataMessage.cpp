#include "messages/most/MOST25TraceDataMessage.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageArray.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

MOST25TraceDataMessage::MOST25TraceDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                               size_t bodyLength)
    : MOST25TraceMessageBase(timeStamp, MOSTMSG_DATA, status) {
  if (bodyLength < kMinBodyLength) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, "MOST25TraceDataMessage message too short");
  }
  targetAddress_ = static_cast<uint16_t>(body[1] | (body[2] << 8));
  msgLength_ = readUInt16BE(body + 4);
  sourceAddress_ = readUInt16BE(body + 7);
  const size_t n = std::min<size_t>(msgLength_ >= 8 ? msgLength_ - 7u : 0u, bodyLength - kMinBodyLength);
  data_.assign(body + 9, body + 9 + n);
  crc_ = readUInt16BE(body + 9 + n);
  ack_ = bodyLength >= n + 13 ? body[12 + n] : 0;
  if (bodyLength >= n + 15) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST25TraceDataMessage::clone() const {
  return std::make_unique<MOST25TraceDataMessage>(*this);
}

uint32_t MOST25TraceDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMostRecord(cursor, capacity, withSync, [this](ByteWriter& out) {
    writeDataFrameHead(out, targetAddress_, msgLength_, sourceAddress_);
    out.writeBytes(data_);
    out.writeUInt16BE(crc_);
    out.writeUInt8(0);
    out.writeUInt8(ack_);
  });
}

uint32_t MOST25TraceDataMessage::getLength() const { return recordLength(13 + data_.size()); }

bool MOST25TraceDataMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(MOST25TraceDataMessage)) return false;
  const auto& o = static_cast<const MOST25TraceDataMessage&>(other);
  return targetAddress_ == o.targetAddress_ && msgLength_ == o.msgLength_ && sourceAddress_ == o.sourceAddress_ &&
         data_ == o.data_;
}

std::ostream& MOST25TraceDataMessage::print(std::ostream& os) const { return os << *this; }

std::string MOST25TraceDataMessage::toString() const { return printedLine(); }

std::string MOST25TraceDataMessage::getChannelName() const { return "MOST25 MDP"; }

int64_t MOST25TraceDataMessage::getChannelKey() const { return mostChannelKey(3); }

std::ostream& operator<<(std::ostream& os, const MOST25TraceDataMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const MOST25TraceMessageBase&>(message);
  os << " target(" << std::setw(4) << message.getTargetAddress() << "), source(" << std::setw(4)
     << message.getSourceAddress() << "), data(";
  MOST25TraceMessageBase::printDataBytes(os, message.getDataBytes());
  return os << ')';
}
