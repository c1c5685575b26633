/*
 * Turns a lost-messages record into an object and back, and renders it as text. The parse factory
 * reads the big-endian fields in layout order and also keeps the payload they came from. Writing
 * and length consult that kept payload first, so the fields supply the bytes only when there is
 * none to write back. Comparison and text output use the fields alone.
 */
#include "messages/buslevel/LostExtMessage.h"

#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kLostExtLengthError = "LostExtMessage too short";
// Bus 1, channel 1, start 8, stop 8 and count 4 bytes: 1 + 1 + 8 + 8 + 4 = 22.
constexpr uint32_t kLostExtPayloadBytes = 22;
}  // namespace

LostExtMessage::LostExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel, uint64_t startTime,
                               uint64_t stopTime, uint32_t lostCount)
    : MessageBase(MSGID_LOST_EXT, timeStamp),
      bus_(bus),
      channel_(channel),
      startTime_(startTime),
      stopTime_(stopTime),
      lostCount_(lostCount) {}

std::unique_ptr<MessageBase> LostExtMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kLostExtLengthError);
  in.require(kLostExtPayloadBytes);
  // Each read moves on through the record, so the order of these lines is the layout. They fill
  // locals first because C++ does not fix the order in which function arguments are evaluated.
  const int32_t bus = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const uint64_t startTime = in.readUInt64BE();
  const uint64_t stopTime = in.readUInt64BE();
  const uint32_t lostCount = in.readUInt32BE();
  auto message = std::make_unique<LostExtMessage>(in.recordTimeStamp(), bus, channel, startTime, stopTime, lostCount);
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> LostExtMessage::clone() const { return std::make_unique<LostExtMessage>(*this); }

uint32_t LostExtMessage::getLength() const { return recorded_.length(12 + kLostExtPayloadBytes); }

uint32_t LostExtMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // True means the kept payload has been written; going on would append the fields a second
    // time.
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(bus_));
    out.writeUInt8(channel_);
    out.writeUInt64BE(startTime_);
    out.writeUInt64BE(stopTime_);
    out.writeUInt32BE(lostCount_);
  });
}

bool LostExtMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const LostExtMessage*>(&other);
  return o != nullptr && o->bus_ == bus_ && o->channel_ == channel_ && o->startTime_ == startTime_ &&
         o->stopTime_ == stopTime_ && o->lostCount_ == lostCount_;
}

std::ostream& LostExtMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  os.fill('0');
  printMessageHeader(os, *this);
  os << "  LOST MSGS   | [";
  // The addition also promotes the uint8_t to int, so channel 0 prints as the number 1 and not as
  // a character.
  printBusTypeName(os, bus_) << "] [" << (channel_ + 1) << "]";
  os << " Start time: ";
  printTimestamp(os, startTime_, true, 6);
  os << " Stop time: ";
  printTimestamp(os, stopTime_, true, 6);
  os << " Lost messages: " << lostCount_;
  return os;
}

std::string LostExtMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const LostExtMessage& message) { return message.print(os); }
