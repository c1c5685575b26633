#include "messages/most/MOST150TraceDataMessage.h"

#include <algorithm>
#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150DataTooShort = "MOST150TraceDataMessage:ctor message too short";
constexpr size_t kMOST150DataTailBytes = 3;
constexpr uint16_t kMOST150DataPreTerminatedFrameLength = 13;
}  // namespace

MOST150TraceDataMessage::MOST150TraceDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                 size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_DATA, status) {
  ByteReader in(body, bodyLength, kMOST150DataTooShort);
  in.require(PacketDataHead::kBytes);
  head_.read(in);
  if (head_.frameLength == kMOST150DataPreTerminatedFrameLength) {
    setPreTerminated(true);
    data_ = in.readByteVector(2);
  } else {
    in.require(kMOST150DataTailBytes);
    const size_t count = std::min(head_.dataCount(), in.remaining() - kMOST150DataTailBytes);
    data_ = in.readByteVector(count);
    crc_ = in.readUInt16BE();
    cack_ = in.readUInt8();
  }
  if (bodyLength >= static_cast<size_t>(head_.frameLength) + 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceDataMessage::clone() const {
  return std::make_unique<MOST150TraceDataMessage>(*this);
}

uint32_t MOST150TraceDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    head_.write(out);
    out.writeBytes(data_);
    if (!isPreTerminated()) {
      out.writeUInt16BE(crc_);
      out.writeUInt8(cack_);
    }
  });
}

uint32_t MOST150TraceDataMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + PacketDataHead::kBytes + data_.size() +
                               (isPreTerminated() ? 0 : kMOST150DataTailBytes));
}

bool MOST150TraceDataMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceDataMessage*>(&other);
  return o != nullptr && o->head_.sameFrame(head_) && o->data_ == data_ && o->crc_ == crc_ && o->cack_ == cack_;
}

std::ostream& MOST150TraceDataMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  head_.printAddresses(os);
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
