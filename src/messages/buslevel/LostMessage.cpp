/*
 * Decodes, encodes, compares and prints the record that counts failed sends on a MOST or FlexRay
 * bus. The factory splits the leading 16-bit word into bus and kind, reads the span and the count,
 * and keeps the source payload beside the fields. The writer prefers that payload and otherwise
 * rebuilds the layout from the fields. Two free functions turn the bus and kind codes into names
 * for the text line, and codes they do not know still print.
 */
#include "messages/buslevel/LostMessage.h"

#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kLostLengthError = "LostMessage too short";
// Bus 1, kind 1, reserved 2, start 8, stop 8 and count 4 bytes make 24; the reserved pair counts
// although no field holds it.
constexpr uint32_t kLostPayloadBytes = 24;
}  // namespace

LostMessage::LostMessage(uint64_t timeStamp, int32_t mostBus, int32_t messageKind, uint64_t startTime,
                         uint64_t stopTime, uint32_t failedCount)
    : MessageBase(MSGID_LOST, timeStamp),
      mostBus_(mostBus),
      messageKind_(messageKind),
      startTime_(startTime),
      stopTime_(stopTime),
      failedCount_(failedCount) {}

std::unique_ptr<MessageBase> LostMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kLostLengthError);
  in.require(kLostPayloadBytes);
  // Big-endian, so the bus is the high byte and the kind the low one: 0x0203 gives bus 2 (MOST25)
  // and kind 3 (MEP).
  const uint16_t busAndKind = in.readUInt16BE();
  in.skip(2);
  const uint64_t startTime = in.readUInt64BE();
  const uint64_t stopTime = in.readUInt64BE();
  const uint32_t failedCount = in.readUInt32BE();
  auto message = std::make_unique<LostMessage>(in.recordTimeStamp(), busAndKind >> 8, busAndKind & 0xFF, startTime,
                                               stopTime, failedCount);
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> LostMessage::clone() const { return std::make_unique<LostMessage>(*this); }

// The value handed over is the length of the plain layout, 12 + 24 = 36.
uint32_t LostMessage::getLength() const { return recorded_.length(12 + kLostPayloadBytes); }

uint32_t LostMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    // Bus and kind go out as two single bytes, which the factory reads back as one word. Each has
    // one byte in the record, so codes 0 to 255 come back as given.
    out.writeUInt8(static_cast<uint8_t>(mostBus_));
    out.writeUInt8(static_cast<uint8_t>(messageKind_));
    out.writeUInt16BE(0);
    out.writeUInt64BE(startTime_);
    out.writeUInt64BE(stopTime_);
    out.writeUInt32BE(failedCount_);
  });
}

bool LostMessage::equals(const MessageBase& other) const {
  // The cast gives null for a message of another class, which therefore compares unequal. Flag
  // word and kept payload are left out, so two equal messages can still differ in their written
  // bytes.
  const auto* o = dynamic_cast<const LostMessage*>(&other);
  return o != nullptr && o->mostBus_ == mostBus_ && o->messageKind_ == messageKind_ && o->startTime_ == startTime_ &&
         o->stopTime_ == stopTime_ && o->failedCount_ == failedCount_;
}

std::ostream& LostMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  // Replaces the whole flag set, so a hex or showbase setting of the caller cannot change how the
  // numbers below look.
  os.flags(std::ios_base::dec);
  printMessageHeader(os, *this);
  os << "  LOST SEND   | [";
  printLostBus(os, mostBus_) << "] [";
  printLostMessageKind(os, messageKind_) << "]";
  os << " Start time: ";
  printTimestamp(os, startTime_, true, 4);
  os << " Stop time: ";
  printTimestamp(os, stopTime_, true, 4);
  os << " Number of failed Send-Msg: " << failedCount_;
  return os;
}

std::string LostMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const LostMessage& message) { return message.print(os); }

std::ostream& printLostBus(std::ostream& os, int32_t bus) {
  switch (bus) {
    case LostMessage::LOST_BUS_MOST150: return os << "MOST150";
    case LostMessage::LOST_BUS_MOST50: return os << "MOST50";
    case LostMessage::LOST_BUS_MOST25: return os << "MOST25";
    case LostMessage::LOST_BUS_FLEX: return os << "FLEX";
    default: return writeUnknownEnumValue(os, bus);
  }
}

std::ostream& printLostMessageKind(std::ostream& os, int32_t kind) {
  switch (kind) {
    case LostMessage::LOST_KIND_CTRL: return os << "CTRL";
    case LostMessage::LOST_KIND_NET: return os << "NET";
    case LostMessage::LOST_KIND_MDP: return os << "MDP";
    case LostMessage::LOST_KIND_MEP: return os << "MEP";
    case LostMessage::LOST_KIND_FLEX: return os << "FLEX";
    default: return writeUnknownEnumValue(os, kind);
  }
}
