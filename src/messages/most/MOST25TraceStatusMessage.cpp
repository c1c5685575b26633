#include "messages/most/MOST25TraceStatusMessage.h"

#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "messages/core/InvalidMessageException.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

MOST25TraceStatusMessage::MOST25TraceStatusMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                   size_t bodyLength)
    : MOST25TraceMessageBase(timeStamp, MOSTMSG_STATUS, status) {
  if (bodyLength < kMinBodyLength) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength,
                                  "MOST25TraceStatusMessage message too short");
  }
  mpr_ = body[2];
  sbc_ = body[3];
  status1_ = body[4];
  freeBytes_ = body[5];
  channelWidth_ = body[6];
  channelLabel_ = body[7];
  if (bodyLength >= kMinBodyLength + 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST25TraceStatusMessage::clone() const {
  return std::make_unique<MOST25TraceStatusMessage>(*this);
}

uint32_t MOST25TraceStatusMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMostRecord(cursor, capacity, withSync, [this](ByteWriter& out) {
    out.writeUInt16BE(12);
    out.writeUInt8(mpr_);
    out.writeUInt8(sbc_);
    out.writeUInt8(status1_);
    out.writeUInt8(freeBytes_);
    out.writeUInt8(channelWidth_);
    out.writeUInt8(channelLabel_);
    out.writeZeros(4);
  });
}

uint32_t MOST25TraceStatusMessage::getLength() const { return recordLength(kMinBodyLength); }

bool MOST25TraceStatusMessage::equals(const MessageBase& other) const {
  if (typeid(other) != typeid(MOST25TraceStatusMessage)) return false;
  const auto& o = static_cast<const MOST25TraceStatusMessage&>(other);
  return mpr_ == o.mpr_ && sbc_ == o.sbc_ && status1_ == o.status1_ && freeBytes_ == o.freeBytes_ &&
         channelWidth_ == o.channelWidth_ && channelLabel_ == o.channelLabel_;
}

std::ostream& MOST25TraceStatusMessage::print(std::ostream& os) const { return os << *this; }

std::string MOST25TraceStatusMessage::toString() const { return printedLine(); }

// The ring status belongs to the control channel.
std::string MOST25TraceStatusMessage::getChannelName() const { return "MOST25 CTRL"; }

int64_t MOST25TraceStatusMessage::getChannelKey() const { return mostChannelKey(1); }

std::ostream& operator<<(std::ostream& os, const MOST25TraceStatusMessage& message) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const MOST25TraceMessageBase&>(message);
  auto field = [&os](const char* name, uint8_t value) { os << name << std::setw(2) << unsigned{value} << ')'; };
  field(" MPR(", message.getMpr());
  field(", SBC(", message.getSbc());
  field(", status1(", message.getStatus1());
  field(", freeBytes(", message.getFreeBytes());
  field(", channelWidth(", message.getChannelWidth());
  field(", channelLabel(", message.getChannelLabel());
  return os;
}
