#include "messages/MOST150TraceDataMessage.h"

#include <algorithm>
#include <iomanip>

#include "messages/ByteReader.h"
#include "messages/ByteWriter.h"
#include "messages/StreamFormatGuard.h"

namespace {
constexpr const char* kTooShort = "MOST150TraceDataMessage:ctor message too short";
constexpr size_t kFixedBytes = 12;
constexpr size_t kTailBytes = 3;
constexpr uint16_t kLengthWordOverhead = 10;
constexpr uint16_t kPreTerminatedFrameLength = 13;
}  // namespace

MOST150TraceDataMessage::MOST150TraceDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                 size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_DATA, status) {
  ByteReader in(body, bodyLength, kTooShort);
  in.require(kFixedBytes);
  frameLength_ = in.readUInt16BE();
  infoWord_ = in.readUInt16BE();
  msgLength_ = in.readUInt16BE();
  targetAddress_ = readLittle16(in);
  preAck_ = in.readUInt8();
  packetNumber_ = in.readUInt8();
  sourceAddress_ = in.readUInt16BE();
  if (frameLength_ == kPreTerminatedFrameLength) {
    setPreTerminated(true);
    data_ = in.readByteVector(2);
  } else {
    size_t count = msgLength_ > kLengthWordOverhead ? msgLength_ - kLengthWordOverhead : 0;
    in.require(kTailBytes);
    count = std::min(count, in.remaining() - kTailBytes);
    data_ = in.readByteVector(count);
    crc_ = in.readUInt16BE();
    cack_ = in.readUInt8();
  }
  if (bodyLength >= static_cast<size_t>(frameLength_) + 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceDataMessage::clone() const {
  return std::make_unique<MOST150TraceDataMessage>(*this);
}

uint32_t MOST150TraceDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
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
  if (!isPreTerminated()) {
    out.writeUInt16BE(crc_);
    out.writeUInt8(cack_);
  }
  if (!out.ok()) {
    cursor = start;
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

uint32_t MOST150TraceDataMessage::getLength() const {
  return static_cast<uint32_t>(MOST150TraceMessageBase::getLength() + kFixedBytes + data_.size() +
                               (isPreTerminated() ? 0 : kTailBytes));
}

bool MOST150TraceDataMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceDataMessage*>(&other);
  return o != nullptr && o->targetAddress_ == targetAddress_ && o->preAck_ == preAck_ && o->msgLength_ == msgLength_ &&
         o->packetNumber_ == packetNumber_ && o->sourceAddress_ == sourceAddress_ && o->data_ == data_ &&
         o->crc_ == crc_ && o->cack_ == cack_;
}

std::ostream& MOST150TraceDataMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " target(" << std::setw(4) << targetAddress_ << "), preAck(" << std::setw(2) << static_cast<unsigned>(preAck_)
     << "), packetNum(" << std::setw(2) << static_cast<unsigned>(packetNumber_) << "), source(" << std::setw(4)
     << sourceAddress_;
  if (!isPreTerminated()) {
    os << "), crc(" << std::setw(4) << crc_ << "), cack(" << std::setw(2) << static_cast<unsigned>(cack_);
  }
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << ")";
}

std::string MOST150TraceDataMessage::toString() const { return lineOf(); }

std::string MOST150TraceDataMessage::getChannelName() const { return "MOST150 MDP"; }

int64_t MOST150TraceDataMessage::getChannelKey() const { return channelKeyOf(3); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceDataMessage& message) { return message.print(os); }
