#include "messages/system/SystemNgEventMessage.h"

#include <algorithm>

#include "common/ConsoleOutput.h"
#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/system/MemoryDeviceTypes.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/system/SystemFileSetDeletedMessage.h"
#include "rdb/IRdbEvent.h"

namespace {

const char* const kSystemNgEventLengthError = "Invalid SystemNgEventMessage length";
constexpr size_t kSystemNgEventMaxText = 255;

}  // namespace

SystemNgEventMessage::SystemNgEventMessage(uint64_t timeStamp, uint8_t eventType, uint64_t eventTime,
                                           const std::string& timeZone, const std::string& comment, uint16_t index,
                                           const std::string& gpsPosition)
    : SystemMessage(SYSMSG_NG_EVENT, std::string(), timeStamp), texts_{comment, timeZone, gpsPosition} {
  fixed_[0] = eventType;
  writeUInt64BE(&fixed_[1], eventTime);
  writeUInt16BE(&fixed_[9], index);
}

SystemNgEventMessage::SystemNgEventMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_NG_EVENT, std::string(), timeStamp) {
  ByteReader in(payload, payloadLength, kSystemNgEventLengthError);
  const uint8_t* fixed = in.readBytes(kFixedBytes);
  std::copy(fixed, fixed + kFixedBytes, fixed_.begin());
  for (std::string& text : texts_) text = in.readString(in.readUInt8());
}

SystemNgEventMessage::SystemNgEventMessage(const SystemNgEventMessage& other) = default;

SystemNgEventMessage::~SystemNgEventMessage() = default;

std::unique_ptr<MessageBase> SystemNgEventMessage::clone() const {
  return std::make_unique<SystemNgEventMessage>(*this);
}

uint8_t SystemNgEventMessage::getEventType() const { return fixed_[0]; }
uint64_t SystemNgEventMessage::getEventTime() const { return readUInt64BE(&fixed_[1]); }
uint16_t SystemNgEventMessage::getIndex() const { return readUInt16BE(&fixed_[9]); }

uint32_t SystemNgEventMessage::getLength() const {
  size_t length = SystemMessage::getLength() + kFixedBytes + texts_.size();
  for (const std::string& text : texts_) length += text.size();
  return static_cast<uint32_t>(length);
}

uint32_t SystemNgEventMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  uint8_t* const start = cursor;
  bool fits = capacity >= getLength() + 2 + (withSync ? 2u : 0u);
  for (const std::string& text : texts_) fits = fits && text.size() <= kSystemNgEventMaxText;
  // The system record part: header, subtype and the (empty) system text.
  if (!fits || SystemMessage::writeToByteArray(cursor, capacity, withSync) == 0) {
    cursor = start;
    writeConsoleLine("[ERROR] SFM::SystemNgEventMessage::writeToByteArray failed");
    return 0;
  }
  ByteWriter out(cursor, capacity - static_cast<size_t>(cursor - start));
  out.writeBytes(fixed_.data(), fixed_.size());
  for (const std::string& text : texts_) {
    out.writeUInt8(static_cast<uint8_t>(text.size()));
    out.writeString(text);
  }
  if (!out.ok()) {
    cursor = start;
    writeConsoleLine("[ERROR] SFM::SystemNgEventMessage::writeToByteArray failed");
    return 0;
  }
  cursor = out.cursor();
  return getLength();
}

std::ostream& SystemNgEventMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printSystemHead(os, "  SYSTEM NG  ");
  os << std::dec << " Type:";
  printNgEventType(os, getEventType());
  os << " Time:" << getEventTime() << " Index:" << getIndex() << " TimeZone:" << getTimeZone()
     << " GPSPos:" << getGpsPosition() << " Comment:" << getComment();
  if (getEventType() == EVENT_FILE_DELETED || getEventType() == EVENT_FILE_SET_DELETED) {
    os << " Device: ";
    printMemoryDeviceType(os, static_cast<uint8_t>(getIndex() & 0xFF));
  }
  return os;
}

std::unique_ptr<MessageBase> SystemNgEventMessage::create(uint64_t timeStamp, const uint8_t* payload,
                                                          size_t payloadLength) {
  ByteReader in(payload, payloadLength, kSystemNgEventLengthError);
  if (in.peekUInt8(0) == EVENT_FILE_SET_DELETED)
    return std::make_unique<SystemFileSetDeletedMessage>(timeStamp, payload, payloadLength);
  return std::make_unique<SystemNgEventMessage>(timeStamp, payload, payloadLength);
}

bool splitEventText(const IRdbEvent& event, std::string& out) {
  out.clear();
  const int32_t type = event.getType();
  if (type != EVENT_MARKER && type != EVENT_START_TESTDRIVE && type != EVENT_STOP_TESTDRIVE &&
      type != EVENT_TESTDRIVE_INFO)
    return false;
  const char* raw = event.getComment();
  const std::string comment = raw != nullptr ? raw : "";
  const size_t first = comment.find('|');
  if (type == EVENT_MARKER) {
    out = comment.substr(0, first);
    return true;
  }
  if (first == std::string::npos) return false;
  const size_t second = comment.find('|', first + 1);
  out = comment.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  return true;
}
