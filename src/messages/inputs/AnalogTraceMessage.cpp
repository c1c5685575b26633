#include "messages/inputs/AnalogTraceMessage.h"

#include <iomanip>
#include <memory>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kAnalogLengthError = "Invalid AnalogTraceMessage length";

// SI prefix of a power of ten; nullptr where there is none.
const char* exponentPrefix(int exponent) {
  switch (exponent) {
    case 0: return "";
    case 1: return "de";
    case 2: return "h";
    case 3: return "k";
    case 6: return "M";
    case 9: return "G";
    case 12: return "T";
    case 15: return "P";
    case 18: return "E";
    case 21: return "Z";
    case 24: return "Y";
    case -1: return "d";
    case -2: return "c";
    case -3: return "m";
    case -6: return "\xC2\xB5";  // micro sign, UTF-8
    case -9: return "n";
    case -12: return "p";
    case -15: return "f";
    case -18: return "a";
    case -21: return "z";
    case -24: return "y";
    default: return nullptr;
  }
}

void printEntry(std::ostream& os, const AnalogTraceMessage::portDescriptor_t& port) {
  os << std::dec << std::setfill(' ') << "port = " << std::setw(3) << (port.portNumber + 1) << ", error = ";
  if (port.errorFlags == 0) {
    os << "none";
  } else if (port.errorFlags & 0x08) {
    os << "invalid";
  } else {
    writeUnknownEnumValue(os, port.errorFlags);
  }
  os << ", dir = ";
  printPortDirection(os, port.direction);
  os << ", data = ";
  if (port.unit == AnalogTraceMessage::UNIT_NONE) {
    // A raw value: hexadecimal, where 0 keeps no prefix.
    os << std::hex << std::showbase << port.value << std::noshowbase << std::dec;
    return;
  }
  os << port.value;
  if (const char* prefix = exponentPrefix(port.exponent)) {
    os << prefix;
  } else {
    os << "E" << static_cast<int>(port.exponent);
  }
  switch (port.unit) {
    case AnalogTraceMessage::UNIT_NONE:
    case AnalogTraceMessage::UNIT_NUMBER: break;
    case AnalogTraceMessage::UNIT_VOLT: os << "V"; break;
    case AnalogTraceMessage::UNIT_AMPERE: os << "A"; break;
    default: writeUnknownEnumValue(os, port.unit); break;
  }
}

}  // namespace

AnalogTraceMessage::AnalogTraceMessage(uint64_t timeStamp) : MessageBase(MSGID_ANALOG, timeStamp) {}

std::unique_ptr<MessageBase> AnalogTraceMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kAnalogLengthError);
  in.require(kEntrySize);
  auto message = std::make_unique<AnalogTraceMessage>(in.recordTimeStamp());
  // Every whole entry: the writer writes them all, so reading only the first would lose the
  // others when the record is written again. Bytes after the last whole entry are not read.
  while (in.has(kEntrySize)) {
    const uint8_t* cursor = in.readBytes(kEntrySize);
    message->addPort(cursor);
  }
  message->setFlagWord(in.recordFlagWord());
  return message;
}

void AnalogTraceMessage::addPort(const uint8_t*& cursor) {
  portDescriptor_t port;
  port.portNumber = readUInt16BE(cursor);
  port.errorFlags = static_cast<uint8_t>(cursor[2] >> 4);
  const int32_t direction = cursor[2] & 0x0F;
  if (direction >= 3)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "portDirection_t", direction);
  port.direction = static_cast<portDirection_t>(direction);
  port.value = static_cast<int32_t>(readUInt32BE(cursor + 3));
  port.exponent = static_cast<int8_t>(cursor[7]);
  const int32_t unit = cursor[8];
  if (unit >= 4) throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "unit_t", unit);
  port.unit = static_cast<unit_t>(unit);
  ports_.push_back(port);
  cursor += kEntrySize;
}

std::unique_ptr<MessageBase> AnalogTraceMessage::clone() const { return std::make_unique<AnalogTraceMessage>(*this); }

uint32_t AnalogTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  const size_t needed = size_t{getLength()} + (withSync ? 4 : 2);
  if (capacity < needed) {
    throw QDException() << "AnalogTraceMessage::writeToByteArray"
                        << ": destination buffer to small."
                        << " Size of message = " << getLength() << ", size of buffer = " << capacity;
  }
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    for (const portDescriptor_t& port : ports_) {
      out.writeUInt16BE(port.portNumber);
      out.writeUInt8(static_cast<uint8_t>((port.errorFlags << 4) | (port.direction & 0x0F)));
      out.writeUInt32BE(static_cast<uint32_t>(port.value));
      out.writeUInt8(static_cast<uint8_t>(port.exponent));
      out.writeUInt8(static_cast<uint8_t>(port.unit));
    }
  });
}

uint32_t AnalogTraceMessage::getLength() const { return static_cast<uint32_t>(12 + kEntrySize * ports_.size()); }

bool AnalogTraceMessage::equals(const MessageBase&) const { return false; }

std::ostream& AnalogTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  ANALOG DATA | ";
  if (ports_.size() == 1) {
    printEntry(os, ports_.front());
  } else {
    for (const portDescriptor_t& port : ports_) {
      os << "(";
      printEntry(os, port);
      os << ") ";
    }
  }
  return os;
}

std::string AnalogTraceMessage::toString() const { return printedLine(); }

std::string AnalogTraceMessage::getChannelName() const {
  if (ports_.empty()) return {};
  if (ports_.size() > 1) return "AnalogMultiPorts";
  const portDescriptor_t& port = ports_.front();
  const char* direction = nullptr;
  switch (port.direction) {
    case PORT_DIR_UNKNOWN: direction = "PORT_DIR_UNKNOWN"; break;
    case PORT_DIR_IN: direction = "In"; break;
    case PORT_DIR_OUT: direction = "Out"; break;
    default: return {};
  }
  return std::string("Analog") + direction + " #" + std::to_string(port.portNumber);
}

int64_t AnalogTraceMessage::getChannelKey() const {
  if (ports_.empty()) return 0;
  const uint8_t channel = ports_.size() == 1 ? static_cast<uint8_t>(ports_.front().portNumber & 0xFF) : 255;
  return makeChannelKey(BUSID_ANALOG, channel, getModuleIndex());
}

void AnalogTraceMessage::shiftChannel(int32_t offset) {
  for (portDescriptor_t& port : ports_)
    port.portNumber = static_cast<uint16_t>(port.portNumber + static_cast<uint32_t>(offset));
}

std::ostream& printPortDirection(std::ostream& os, int32_t direction) {
  switch (direction) {
    case AnalogTraceMessage::PORT_DIR_UNKNOWN: return os << "PortDirUnknown";
    case AnalogTraceMessage::PORT_DIR_IN: return os << "In ";
    case AnalogTraceMessage::PORT_DIR_OUT: return os << "Out";
    default: return writeUnknownEnumValue(os, direction);
  }
}
