#include "messages/most/MOST25TraceCutDataMessage.h"

#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageArray.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

MOST25TraceCutDataMessage::MOST25TraceCutDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                     size_t bodyLength)
    : MOST25TraceMessageBase(timeStamp, MOSTMSG_CUT_DATA, status) {
  // Every field is taken only when its bytes are there.
  if (bodyLength >= 3) targetAddress_ = static_cast<uint16_t>(body[1] | (body[2] << 8));
  if (bodyLength >= 6) msgLength_ = readUInt16BE(body + 4);
  if (bodyLength >= 9) sourceAddress_ = readUInt16BE(body + 7);
  if (bodyLength >= 10) data_.assign(body + 9, body + bodyLength);
  numCutBytes_ = bodyLength;
}

std::unique_ptr<MessageBase> MOST25TraceCutDataMessage::clone() const {
  return std::make_unique<MOST25TraceCutDataMessage>(*this);
}

uint32_t MOST25TraceCutDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMostRecord(cursor, capacity, withSync, [this](ByteWriter& out) {
    writeDataFrameHead(out, targetAddress_, msgLength_, sourceAddress_);
    out.writeBytes(data_);
  });
}

uint32_t MOST25TraceCutDataMessage::getLength() const { return recordLength(9 + data_.size()); }

bool MOST25TraceCutDataMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(MOST25TraceCutDataMessage)) return false;
  const auto& o = static_cast<const MOST25TraceCutDataMessage&>(other);
  return targetAddress_ == o.targetAddress_ && msgLength_ == o.msgLength_ && sourceAddress_ == o.sourceAddress_ &&
         data_ == o.data_;
}

std::ostream& MOST25TraceCutDataMessage::print(std::ostream& os) const { return os << *this; }

std::string MOST25TraceCutDataMessage::toString() const { return printedLine(); }

std::string MOST25TraceCutDataMessage::getChannelName() const { return "MOST25 MDP"; }

int64_t MOST25TraceCutDataMessage::getChannelKey() const { return mostChannelKey(3); }

std::ostream& operator<<(std::ostream& os, const MOST25TraceCutDataMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const MOST25TraceMessageBase&>(message);
  os << " Cut message, target=" << std::setw(4) << message.getTargetAddress() << ", source=" << std::setw(4)
     << message.getSourceAddress() << ", data=(";
  MOST25TraceMessageBase::printDataBytes(os, message.getDataBytes());
  return os << "), numCutBytes=" << message.getNumCutBytes();
}
