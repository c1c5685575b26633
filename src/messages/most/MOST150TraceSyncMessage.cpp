#include "messages/most/MOST150TraceSyncMessage.h"

#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150SyncTooShort = "MOST150TraceSyncMessage:ctor message too short";
constexpr size_t kMOST150SyncFixedBytes = 6;
constexpr uint16_t kLabelMask = 0x1FF;
constexpr unsigned kWidthShift = 9;
}  // namespace

MOST150TraceSyncMessage::MOST150TraceSyncMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                 size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_SYNC, status) {
  ByteReader in(body, bodyLength, kMOST150SyncTooShort);
  in.require(kMOST150SyncFixedBytes);
  in.skip(2);
  const size_t dataCount = in.readUInt16BE();
  const size_t channelCount = in.readUInt16BE() / 2;
  const size_t padding = channelCount % 2 == 0 ? 2 : 0;
  // Table, padding and data must all lie inside the body before anything is kept.
  in.require(2 * channelCount + padding + dataCount);
  channels_.reserve(channelCount);
  for (size_t i = 0; i < channelCount; ++i) {
    const uint16_t word = in.readUInt16BE();
    channels_.push_back(MostStreamChannel{static_cast<uint16_t>(word & kLabelMask),
                                          static_cast<uint8_t>(word >> kWidthShift)});
  }
  in.skip(padding);
  data_ = in.readByteVector(dataCount);
  if (in.remaining() >= 4) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceSyncMessage::clone() const {
  return std::make_unique<MOST150TraceSyncMessage>(*this);
}

uint32_t MOST150TraceSyncMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The data count and the table size are 16-bit fields: refuse what they cannot hold.
  if (data_.size() > 0xFFFF || channels_.size() > 0x7FFF) return 0;
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt16BE(0);
    out.writeUInt16BE(static_cast<uint16_t>(data_.size()));
    out.writeUInt16BE(static_cast<uint16_t>(2 * channels_.size()));
    for (const MostStreamChannel& channel : channels_) {
      out.writeUInt16BE(static_cast<uint16_t>((channel.width << kWidthShift) | (channel.label & kLabelMask)));
    }
    out.writeZeros(paddingBytes());
    out.writeBytes(data_);
  });
}

uint32_t MOST150TraceSyncMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + kMOST150SyncFixedBytes + 2 * channels_.size() +
                               paddingBytes() + data_.size());
}

bool MOST150TraceSyncMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceSyncMessage*>(&other);
  return o != nullptr && o->channels_ == channels_ && o->data_ == data_;
}

std::ostream& MOST150TraceSyncMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  os << " channels(";
  if (channels_.empty()) os << '-';
  for (size_t i = 0; i < channels_.size(); ++i) {
    if (i != 0) os << ',';
    os << std::setw(2) << channels_[i].label << '[' << std::dec << static_cast<unsigned>(channels_[i].width)
       << std::hex << ']';
  }
  os << "), data(";
  printMost150DataBytes(os, data_.data(), data_.size());
  return os << ")";
}

std::string MOST150TraceSyncMessage::toString() const { return lineOf(); }

std::string MOST150TraceSyncMessage::getChannelName() const { return "MOST150 STREAM"; }

int64_t MOST150TraceSyncMessage::getChannelKey() const { return channelKeyOf(2); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceSyncMessage& message) { return message.print(os); }
