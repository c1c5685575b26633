#include "messages/MOST150TraceCutEthernetMessage.h"

#include <iomanip>

#include "messages/ByteReader.h"
#include "messages/ByteWriter.h"
#include "messages/StreamFormatGuard.h"

namespace {
constexpr const char* kTooShort = "MOST150TraceCutEthernetMessage:ctor message too short";
constexpr size_t kFixedBytes = 12;
constexpr uint16_t kLengthWordOverhead = 13;
// The CRC field as written: the 16-bit CRC and two zero bytes.
constexpr size_t kCrcFieldBytes = 4;
}  // namespace

MOST150TraceCutEthernetMessage::MOST150TraceCutEthernetMessage(uint64_t timeStamp, uint8_t status,
                                                               const uint8_t* body, size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_CUT_ETHERNET, status) {
  ByteReader in(body, bodyLength, kTooShort);
  in.require(kFixedBytes);
  frameLength_ = in.readUInt16BE();
  infoWord_ = in.readUInt16BE();
  msgLength_ = in.readUInt16BE();
  targetAddress_ = readLittle48(in);
  const size_t n = msgLength_ > kLengthWordOverhead ? msgLength_ - kLengthWordOverhead : 0;
  // The count of kept bytes is taken whole: a narrower count would drop the bytes behind it.
  size_t kept = in.remaining();
  if (kept == 0) {
    numCutBytes_ = n + 6;
    return;
  }
  preAckPresent_ = true;
  preAck_ = in.readUInt8();
  --kept;
  if (kept < n) {
    data_ = in.readByteVector(kept);
    numCutBytes_ = n - kept + 5;
  } else {
    data_ = in.readByteVector(n);
    if (kept - n < 2) {
      numCutBytes_ = 3;
    } else {
      crc_ = in.readUInt16BE();
      crcPresent_ = true;
      numCutBytes_ = 1;
    }
  }
}

std::unique_ptr<MessageBase> MOST150TraceCutEthernetMessage::clone() const {
  return std::make_unique<MOST150TraceCutEthernetMessage>(*this);
}

uint32_t MOST150TraceCutEthernetMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  if (MOST150TraceMessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt16BE(frameLength_);
  out.writeUInt16BE(infoWord_);
  out.writeUInt16BE(msgLength_);
  writeLittle48(out, targetAddress_);
  if (preAckPresent_) out.writeUInt8(preAck_);
  out.writeBytes(data_);
  if (crcPresent_) {
    out.writeUInt16BE(static_cast<uint16_t>(crc_));
    out.writeZeros(2);
  }
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t MOST150TraceCutEthernetMessage::getLength() const {
  return static_cast<uint32_t>(MOST150TraceMessageBase::getLength() + kFixedBytes + (preAckPresent_ ? 1 : 0) +
                               data_.size() + (crcPresent_ ? kCrcFieldBytes : 0));
}

bool MOST150TraceCutEthernetMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceCutEthernetMessage*>(&other);
  return o != nullptr && o->targetAddress_ == targetAddress_ && o->preAck_ == preAck_ && o->msgLength_ == msgLength_ &&
         o->data_ == data_ && o->crc_ == crc_;
}

std::ostream& MOST150TraceCutEthernetMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " Cut message - target(" << std::setw(12) << targetAddress_ << "), preAck(";
  if (preAckPresent_) {
    os << std::setw(2) << static_cast<unsigned>(preAck_);
  } else {
    os << std::setw(2) << "-";
  }
  os << "), crc(";
  if (crcPresent_) {
    os << std::setw(4) << crc_;
  } else {
    os << std::setw(4) << "-";
  }
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << "), numCutBytes (" << std::dec << numCutBytes_ << ")";
}

std::string MOST150TraceCutEthernetMessage::toString() const { return lineOf(); }

std::string MOST150TraceCutEthernetMessage::getChannelName() const { return "MOST150 MEP"; }

int64_t MOST150TraceCutEthernetMessage::getChannelKey() const { return channelKeyOf(4); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceCutEthernetMessage& message) { return message.print(os); }
