#include "messages/most/MOST150TraceControlMessage.h"

#include <algorithm>
#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150ControlTooShort = "MOST150TraceControlMessage:ctor message too short";
constexpr size_t kMOST150ControlFixedBytes = 13;
// CRC and CACK behind the data of a frame that was not pre-terminated.
constexpr size_t kMOST150ControlTailBytes = 3;
constexpr uint16_t kLengthWordOverhead = 7;
}  // namespace

MOST150TraceControlMessage::MOST150TraceControlMessage() : MOST150TraceMessageBase(0, MOSTMSG_CTRL, 0) {}

MOST150TraceControlMessage::MOST150TraceControlMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                       size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_CTRL, status) {
  ByteReader in(body, bodyLength, kMOST150ControlTooShort);
  in.require(kMOST150ControlFixedBytes);
  frameLength_ = in.readUInt16BE();
  infoWord_ = in.readUInt16BE();
  priority_ = in.readUInt8();
  targetAddress_ = readLittle16(in);
  preAck_ = in.readUInt8();
  msgLength_ = in.readUInt16BE();
  packetNumber_ = in.readUInt8();
  sourceAddress_ = in.readUInt16BE();
  if (frameLength_ == kPreTerminatedFrameLength) {
    setPreTerminated(true);
    data_ = in.readByteVector(2);
  } else {
    // A length word announcing more than the record holds cuts the data to what is there; a
    // body too short for the CRC and CACK is refused.
    size_t count = msgLength_ > kLengthWordOverhead ? msgLength_ - kLengthWordOverhead : 0;
    in.require(kMOST150ControlTailBytes);
    count = std::min(count, in.remaining() - kMOST150ControlTailBytes);
    data_ = in.readByteVector(count);
    crc_ = in.readUInt16BE();
    cack_ = in.readUInt8();
  }
  if (bodyLength >= static_cast<size_t>(frameLength_) + 4) readTrailerWords(body, bodyLength);
}

bool MOST150TraceControlMessage::setData(const uint8_t* bytes, size_t count) {
  if (count > 0xFFFFu - kLengthWordOverhead || (bytes == nullptr && count != 0)) return false;
  data_.assign(bytes, bytes + count);
  msgLength_ = static_cast<uint16_t>(count + kLengthWordOverhead);
  dropRecordedPayload();
  return true;
}

std::unique_ptr<MessageBase> MOST150TraceControlMessage::clone() const {
  return std::make_unique<MOST150TraceControlMessage>(*this);
}

uint32_t MOST150TraceControlMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(frameLength_);
    out.writeUInt16BE(infoWord_);
    out.writeUInt8(priority_);
    writeLittle16(out, targetAddress_);
    out.writeUInt8(preAck_);
    out.writeUInt16BE(msgLength_);
    out.writeUInt8(packetNumber_);
    out.writeUInt16BE(sourceAddress_);
    out.writeBytes(data_);
    if (!isPreTerminated()) {
      out.writeUInt16BE(crc_);
      out.writeUInt8(cack_);
    }
  });
}

uint32_t MOST150TraceControlMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + kMOST150ControlFixedBytes + data_.size() +
                               (isPreTerminated() ? 0 : kMOST150ControlTailBytes));
}

bool MOST150TraceControlMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceControlMessage*>(&other);
  return o != nullptr && o->priority_ == priority_ && o->targetAddress_ == targetAddress_ && o->preAck_ == preAck_ &&
         o->msgLength_ == msgLength_ && o->packetNumber_ == packetNumber_ && o->sourceAddress_ == sourceAddress_ &&
         o->data_ == data_ && o->crc_ == crc_ && o->cack_ == cack_;
}

std::ostream& MOST150TraceControlMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " prio(" << std::setw(2) << static_cast<unsigned>(priority_) << "), target(" << std::setw(4)
     << targetAddress_ << "), preAck(" << std::setw(2) << static_cast<unsigned>(preAck_) << "), packetNum("
     << std::setw(2) << static_cast<unsigned>(packetNumber_) << "), source(" << std::setw(4) << sourceAddress_;
  if (!isPreTerminated()) {
    os << "), crc(" << std::setw(4) << crc_ << "), cack(" << std::setw(2) << static_cast<unsigned>(cack_);
  }
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << ")";
}

std::string MOST150TraceControlMessage::toString() const { return lineOf(); }

std::string MOST150TraceControlMessage::getChannelName() const { return "MOST150 CTRL"; }

int64_t MOST150TraceControlMessage::getChannelKey() const { return channelKeyOf(1); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceControlMessage& message) { return message.print(os); }
