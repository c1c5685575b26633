/*
 * Converts MOST150 stream allocation records between their fixed body layout and four fields, and
 * prints and compares them. The fields fill the first seven body bytes and the rest is reserved. A
 * message with a recorded payload writes that payload back, so its reserved bytes survive, while
 * one built from fields writes zeros there.
 */
#include "messages/most/MOST150TraceSyncAllocMessage.h"

#include <iomanip>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kMOST150SyncAllocTooShort = "MOST150TraceSyncAllocMessage:ctor message too short";
constexpr size_t kBodyBytes = 12;
constexpr size_t kReservedBytes = 5;
}  // namespace

MOST150TraceSyncAllocMessage::MOST150TraceSyncAllocMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body,
                                                           size_t bodyLength)
    : MOST150TraceMessageBase(timeStamp, MOSTMSG_SYNC_ALLOC, status) {
  ByteReader in(body, bodyLength, kMOST150SyncAllocTooShort);
  // Demands the whole body of 12 bytes, although only 1 + 2 + 2 + 2 = 7 are read; the reserved
  // five must be present too.
  in.require(kBodyBytes);
  allocState_ = in.readUInt8();
  freeBytes_ = in.readUInt16BE();
  channelWidth_ = in.readUInt16BE();
  channelLabel_ = in.readUInt16BE();
  // 16 is the 12-byte body plus four trailer bytes, so the words never come from the fields.
  if (bodyLength >= 16) readTrailerWords(body, bodyLength);
}

std::unique_ptr<MessageBase> MOST150TraceSyncAllocMessage::clone() const {
  return std::make_unique<MOST150TraceSyncAllocMessage>(*this);
}

uint32_t MOST150TraceSyncAllocMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeMost150Record(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(allocState_);
    out.writeUInt16BE(freeBytes_);
    out.writeUInt16BE(channelWidth_);
    out.writeUInt16BE(channelLabel_);
    // Completes 7 field bytes to kBodyBytes, which getLength relies on.
    out.writeZeros(kReservedBytes);
  });
}

uint32_t MOST150TraceSyncAllocMessage::getLength() const {
  return recordLength(kCommonPayloadBytes + kBodyBytes);
}

bool MOST150TraceSyncAllocMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const MOST150TraceSyncAllocMessage*>(&other);
  // Reserved bytes, ring status and time stamp do not affect equality.
  return o != nullptr && o->allocState_ == allocState_ && o->freeBytes_ == freeBytes_ &&
         o->channelWidth_ == channelWidth_ && o->channelLabel_ == channelLabel_;
}

std::ostream& MOST150TraceSyncAllocMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  printCommonPart(os);
  // The width of 2 only pads: 5 prints as 05 and 0x123 as 123.
  return os << " AllocState(" << std::setw(2) << static_cast<unsigned>(allocState_) << "), freeBytes("
            << std::setw(2) << freeBytes_ << "), channelWidth(" << std::setw(2) << channelWidth_ << "), channelLabel("
            << std::setw(2) << channelLabel_ << ")";
}

std::string MOST150TraceSyncAllocMessage::toString() const { return lineOf(); }

std::string MOST150TraceSyncAllocMessage::getChannelName() const { return "MOST150 STREAM"; }

// Channel 2 is the stream channel, in line with the name above.
int64_t MOST150TraceSyncAllocMessage::getChannelKey() const { return channelKeyOf(2); }

std::ostream& operator<<(std::ostream& os, const MOST150TraceSyncAllocMessage& message) { return message.print(os); }
