/*
 * Carries one signed 16-bit temperature between its record, an object and a text line. A decoded
 * message keeps its source payload, which takes precedence over the field when the message is
 * written or measured.
 */
#include "messages/buslevel/TemperatureMessage.h"

#include <sstream>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kTemperatureLengthError = "TemperatureMessage too short";
}  // namespace

TemperatureMessage::TemperatureMessage(int16_t temperature, uint64_t timeStamp)
    : MessageBase(MSGID_TEMPERATURE, timeStamp), temperature_(temperature) {}

std::unique_ptr<MessageBase> TemperatureMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kTemperatureLengthError);
  const int16_t temperature = in.readInt16BE();
  auto message = std::make_unique<TemperatureMessage>(temperature, in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> TemperatureMessage::clone() const { return std::make_unique<TemperatureMessage>(*this); }

// 12 plus the two bytes of the value give 14.
uint32_t TemperatureMessage::getLength() const { return recorded_.length(12 + 2); }

uint32_t TemperatureMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    // The cast keeps the bit pattern, so -5 is written as 0xFFFB and readInt16BE() yields -5
    // again.
    out.writeUInt16BE(static_cast<uint16_t>(temperature_));
  });
}

bool TemperatureMessage::equals(const MessageBase& other) const {
  const auto* o = dynamic_cast<const TemperatureMessage*>(&other);
  // Time stamp and flag word do not count: two readings of 23 taken at different times are equal.
  return o != nullptr && o->temperature_ == temperature_;
}

// The literal is split before the C because a hex escape takes in every hex digit that follows,
// and C is one; joined, it would read as \xB0C. A value of 23 prints as 23, a space, the degree
// sign, C and a closing space.
std::ostream& TemperatureMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  printMessageHeader(os, *this);
  // The degree sign in UTF-8.
  os << "  TEMPERATURE | " << temperature_ << " \xC2\xB0" "C ";
  return os;
}

std::string TemperatureMessage::toString() const { return printedLine(); }

std::ostream& operator<<(std::ostream& os, const TemperatureMessage& message) { return message.print(os); }
