#include "messages/MOST150TraceCutDataMessage.h"

#include <iomanip>

#include "messages/ByteReader.h"
#include "messages/ByteWriter.h"
#include "messages/StreamFormatGuard.h"

namespace {
constexpr const char* kTooShort = "MOST150TraceCutDataMessage:ctor message too short";
constexpr size_t kFixedBytes = 12;
constexpr uint16_t kLengthWordOverhead = 10;
// What a frame holds behind its data: CRC (2) and CACK (1).
constexpr uint64_t kTailBytes = 3;
}  // namespace

MOST150TraceCutDataMessage::MOST150TraceCutDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                       size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_CUT_DATA, status) {
  ByteReader in(body, bodyLength, kTooShort);
  in.require(kFixedBytes);
  frameLength_ = in.readUInt16BE();
  infoWord_ = in.readUInt16BE();
  msgLength_ = in.readUInt16BE();
  targetAddress_ = readLittle16(in);
  preAck_ = in.readUInt8();
  packetNumber_ = in.readUInt8();
  sourceAddress_ = in.readUInt16BE();
  // n: the data count of the full frame; kept: the bytes the logger kept behind the fixed part.
  const size_t n = msgLength_ > kLengthWordOverhead ? msgLength_ - kLengthWordOverhead : 0;
  const size_t kept = in.remaining();
  if (kept < n) {
    data_ = in.readByteVector(kept);
    numCutBytes_ = n - kept + kTailBytes;
  } else {
    data_ = in.readByteVector(n);
    if (kept - n < 2) {
      numCutBytes_ = kTailBytes;
    } else {
      crc_ = in.readUInt16BE();
      crcPresent_ = true;
      numCutBytes_ = 1;
    }
  }
}

std::unique_ptr<MessageBase> MOST150TraceCutDataMessage::clone() const {
  return std::make_unique<MOST150TraceCutDataMessage>(*this);
}

uint32_t MOST150TraceCutDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  if (MOST150TraceMessageBase::writeToByteArray(cursor, capacity, withSync) == 0) return 0;
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeUInt16BE(frameLength_);
  out.writeUInt16BE(infoWord_);
  out.writeUInt16BE(msgLength_);
  writeLittle16(out, targetAddress_);
  out.writeUInt8(preAck_);
  out.writeUInt8(packetNumber_);
  out.writeUInt16BE(sourceAddress_);
  out.writeBytes(data_);
  if (crcPresent_) out.writeUInt16BE(crc_);
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t MOST150TraceCutDataMessage::getLength() const {
  return static_cast<uint32_t>(MOST150TraceMessageBase::getLength() + kFixedBytes + data_.size() +
                               (crcPresent_ ? 2 : 0));
}

bool MOST150TraceCutDataMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceCutDataMessage*>(&other);
  return o != nullptr && o->targetAddress_ == targetAddress_ && o->preAck_ == preAck_ && o->msgLength_ == msgLength_ &&
         o->packetNumber_ == packetNumber_ && o->sourceAddress_ == sourceAddress_ && o->data_ == data_ &&
         o->crc_ == crc_;
}

std::ostream& MOST150TraceCutDataMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " Cut message - target(" << std::setw(4) << targetAddress_ << "), preAck(" << std::setw(2)
     << static_cast<unsigned>(preAck_) << "), packetNum(" << std::setw(2) << static_cast<unsigned>(packetNumber_)
     << "), source(" << std::setw(4) << sourceAddress_ << "), crc(";
  if (crcPresent_) {
    os << std::setw(4) << crc_;
  } else {
    os << std::setw(4) << "-";
  }
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << "), numCutBytes (" << std::dec << numCutBytes_ << ")";
}

std::string MOST150TraceCutDataMessage::toString() const { return lineOf(); }

std::string MOST150TraceCutDataMessage::getChannelName() const { return "MOST150 MDP"; }

int64_t MOST150TraceCutDataMessage::getChannelKey() const { return channelKeyOf(3); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceCutDataMessage& message) { return message.print(os); }
