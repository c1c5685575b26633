/*
 * Decodes digital port entries from a record, prints and compares them and writes them back.
 * create fills ports_ with the entries and recorded_ with the payload they came from, and writing
 * asks recorded_ first. The two must agree: entry i of ports_ starts at byte i * kEntrySize of the
 * payload. shiftChannel therefore changes both, and addPort drops the payload, which would lack
 * the new entry.
 */
#include "messages/inputs/GpioTraceMessage.h"

#include <iomanip>
#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kGpioLengthError = "Invalid GpioTraceMessage length";

}  // namespace

GpioTraceMessage::GpioTraceMessage(uint64_t timeStamp) : MessageBase(MSGID_GPIO, timeStamp) {}

std::unique_ptr<MessageBase> GpioTraceMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kGpioLengthError);
  in.require(kEntrySize);
  auto message = std::make_unique<GpioTraceMessage>(in.recordTimeStamp());
  // Every whole entry: the writer writes them all, so keeping only the first would lose the
  // others when the record is written again.
  while (in.has(kEntrySize)) {
    GpioPortEntry entry;
    entry.port = in.readUInt16BE();
    const uint8_t direction = in.readUInt8();
    // The check precedes the cast, so no value outside the enum enters from a record. One bad
    // direction rejects the whole record, earlier entries included.
    if (direction > AnalogTraceMessage::PORT_DIR_OUT) {
      throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "portDirection_t", direction);
    }
    entry.direction = static_cast<AnalogTraceMessage::portDirection_t>(direction);
    entry.mask = in.readUInt16BE();
    entry.data = in.readUInt16BE();
    message->ports_.push_back(entry);
  }
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::unique_ptr<MessageBase> GpioTraceMessage::clone() const { return std::make_unique<GpioTraceMessage>(*this); }

uint32_t GpioTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The whole record, not just what the length word counts.
  const size_t needed = size_t{getLength()} + (withSync ? 4 : 2);
  // For one entry getLength gives 12 + 7 = 19, so 21 bytes are needed, or 23 with sync. Testing
  // before writeRecord runs leaves buffer and cursor untouched on failure.
  if (capacity < needed) {
    throw QDException() << "GpioTraceMessage::writeToByteArray"
                        << ": destination buffer to small."
                        << " Size of message = " << getLength() << ", size of buffer = " << capacity;
  }
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // A kept payload goes out as read; the entries are encoded only when there is none, in the
    // field and byte order that create reads.
    if (recorded_.write(out)) return;
    for (const GpioPortEntry& entry : ports_) {
      out.writeUInt16BE(entry.port);
      out.writeUInt8(static_cast<uint8_t>(entry.direction));
      out.writeUInt16BE(entry.mask);
      out.writeUInt16BE(entry.data);
    }
  });
}

uint32_t GpioTraceMessage::getLength() const {
  return recorded_.length(static_cast<uint32_t>(MessageBase::getLength() + kEntrySize * ports_.size()));
}

bool GpioTraceMessage::equals(const MessageBase& other) const {
  const auto* gpio = dynamic_cast<const GpioTraceMessage*>(&other);
  if (gpio == nullptr || gpio->ports_.size() != ports_.size()) return false;
  // Entries are compared pairwise, so the same ports in another order are unequal. Payload bytes
  // behind the last whole entry play no part.
  for (size_t i = 0; i < ports_.size(); ++i) {
    const GpioPortEntry& a = ports_[i];
    const GpioPortEntry& b = gpio->ports_[i];
    if (a.port != b.port || a.direction != b.direction || a.mask != b.mask || a.data != b.data) return false;
  }
  return true;
}

std::ostream& GpioTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << "  GPIO DATA   | ";
  if (ports_.size() == 1) {
    os << ports_.front();
  } else {
    for (const GpioPortEntry& entry : ports_) os << "(" << entry << ") ";
  }
  return os;
}

std::string GpioTraceMessage::toString() const { return printedLine(); }

std::string GpioTraceMessage::getChannelName() const {
  if (ports_.empty()) return "none";
  if (ports_.size() > 1) return "GPIOMultiPorts";
  const GpioPortEntry& entry = ports_.front();
  const char* direction = nullptr;
  switch (entry.direction) {
    case AnalogTraceMessage::PORT_DIR_UNKNOWN: direction = "PORT_DIR_UNKNOWN"; break;
    case AnalogTraceMessage::PORT_DIR_IN: direction = "In"; break;
    case AnalogTraceMessage::PORT_DIR_OUT: direction = "Out"; break;
    // create refuses such a direction, but addPort takes an entry unchecked.
    default: return {};
  }
  // The stored port counts from 0, so the port that the text output shows as 5 is named #4 here.
  return std::string("Digital") + direction + " #" + std::to_string(entry.port);
}

int64_t GpioTraceMessage::getChannelKey() const {
  if (ports_.empty()) return 0xFFFF;
  // Only the low byte of the port goes into the key: port 258 gives channel 2.
  const uint8_t channel = ports_.size() == 1 ? static_cast<uint8_t>(ports_.front().port & 0xFF) : 255;
  return makeChannelKey(BUSID_GPIO, channel, getModuleIndex());
}

void GpioTraceMessage::shiftChannel(int32_t offset) {
  for (size_t i = 0; i < ports_.size(); ++i) {
    GpioPortEntry& entry = ports_[i];
    // The sum is cut to 16 bits: offset -1 turns port 0 into 65535.
    entry.port = static_cast<uint16_t>(entry.port + static_cast<uint32_t>(offset));
    // The port is the first word of its entry. Without this patch a decoded message would be
    // written back with the old number.
    recorded_.patchUInt16BE(i * kEntrySize, entry.port);
  }
}

std::ostream& operator<<(std::ostream& os, const GpioPortEntry& entry) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::right);
  os.fill(' ');
  os << "port = " << std::setw(3) << entry.port + 1 << ", dir = ";
  printPortDirection(os, entry.direction);
  // Zero padding between "0x" and the digits; 0 keeps no prefix, as the stream writes it.
  os.flags(std::ios_base::hex | std::ios_base::showbase | std::ios_base::internal);
  os.fill('0');
  // Width 6 covers 0x and four digits, so 18 prints as 0x0012. The width lasts for one output only
  // and is set for each word.
  os << ", mask = " << std::setw(6) << entry.mask << ", data = " << std::setw(6) << entry.data;
  return os;
}

std::ostream& operator<<(std::ostream& os, const GpioTraceMessage& message) { return message.print(os); }
