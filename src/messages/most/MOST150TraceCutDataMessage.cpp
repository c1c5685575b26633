#include "messages/most/MOST150TraceCutDataMessage.h"

#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150CutDataTooShort = "MOST150TraceCutDataMessage:ctor message too short";
// What a frame holds behind its data: CRC (2) and CACK (1).
constexpr uint64_t kMOST150CutDataTailBytes = 3;
}  // namespace

MOST150TraceCutDataMessage::MOST150TraceCutDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                       size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_CUT_DATA, status) {
  ByteReader in(body, bodyLength, kMOST150CutDataTooShort);
  in.require(PacketDataHead::kBytes);
  head_.read(in);
  numCutBytes_ = readCutFrameRest(in, head_.dataCount(), kMOST150CutDataTailBytes, data_, crc_, crcPresent_);
}

std::unique_ptr<MessageBase> MOST150TraceCutDataMessage::clone() const {
  return std::make_unique<MOST150TraceCutDataMessage>(*this);
}

uint32_t MOST150TraceCutDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    head_.write(out);
    out.writeBytes(data_);
    if (crcPresent_) out.writeUInt16BE(crc_);
  });
}

uint32_t MOST150TraceCutDataMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + PacketDataHead::kBytes + data_.size() +
                               (crcPresent_ ? 2 : 0));
}

bool MOST150TraceCutDataMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceCutDataMessage*>(&other);
  return o != nullptr && o->head_.sameFrame(head_) && o->data_ == data_ && o->crc_ == crc_;
}

std::ostream& MOST150TraceCutDataMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " Cut message -";
  head_.printAddresses(os);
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

std::string MOST150TraceCutDataMessage::toString() const { return lineOf(); }

std::string MOST150TraceCutDataMessage::getChannelName() const { return "MOST150 MDP"; }

int64_t MOST150TraceCutDataMessage::getChannelKey() const { return channelKeyOf(3); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceCutDataMessage& message) { return message.print(os); }
