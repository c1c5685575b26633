#include "messages/most/MOST150TraceCutEthernetMessage.h"

#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150CutEthernetTooShort = "MOST150TraceCutEthernetMessage:ctor message too short";
// What a full frame holds behind its data: 32-bit CRC and CACK.
constexpr size_t kMOST150CutEthernetTailBytes = 5;
// The CRC field as written: the 16-bit CRC and two zero bytes.
constexpr size_t kCrcFieldBytes = 4;
}  // namespace

MOST150TraceCutEthernetMessage::MOST150TraceCutEthernetMessage(uint64_t timeStamp, uint8_t status,
                                                               const uint8_t* body, size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_CUT_ETHERNET, status) {
  ByteReader in(body, bodyLength, kMOST150CutEthernetTooShort);
  in.require(EthernetHead::kBytes);
  head_.read(in, 0xFFFF);
  const size_t n = head_.dataCount();
  if (in.remaining() == 0) {
    numCutBytes_ = n + 6;
    return;
  }
  preAckPresent_ = true;
  preAck_ = in.readUInt8();
  uint16_t crc = 0;
  // The count of kept bytes is taken whole: a narrower count would drop the bytes behind it.
  numCutBytes_ = readCutFrameRest(in, n, kMOST150CutEthernetTailBytes, data_, crc, crcPresent_);
  crc_ = crc;
}

std::unique_ptr<MessageBase> MOST150TraceCutEthernetMessage::clone() const {
  return std::make_unique<MOST150TraceCutEthernetMessage>(*this);
}

uint32_t MOST150TraceCutEthernetMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    head_.write(out, 0);
    if (preAckPresent_) out.writeUInt8(preAck_);
    out.writeBytes(data_);
    if (crcPresent_) {
      out.writeUInt16BE(static_cast<uint16_t>(crc_));
      out.writeZeros(2);
    }
  });
}

uint32_t MOST150TraceCutEthernetMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + EthernetHead::kBytes + (preAckPresent_ ? 1 : 0) +
                               data_.size() + (crcPresent_ ? kCrcFieldBytes : 0));
}

bool MOST150TraceCutEthernetMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceCutEthernetMessage*>(&other);
  return o != nullptr && o->head_.targetAddress == head_.targetAddress && o->preAck_ == preAck_ &&
         o->head_.msgLength == head_.msgLength &&
         o->data_ == data_ && o->crc_ == crc_;
}

std::ostream& MOST150TraceCutEthernetMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " Cut message - target(" << std::setw(12) << head_.targetAddress << "), preAck(";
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
