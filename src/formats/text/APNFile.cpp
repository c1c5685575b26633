#include "formats/text/APNFile.h"

#include <cstring>
#include <typeinfo>

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace apnfile {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// "DD.MM.YYYY hh:mm:ss.ffff": where the fraction digits of a calendar time end.
constexpr size_t kFractionEnd = 24;

// First bytes of the lines that carry a time stamp.
inline bool isStampedLead(uint8_t byte) { return byte == 0xAA || byte == 0xBB; }

// The serial record behind a message of the serial ID. The exact class is checked first: the
// general cast walks both bases of the record class and costs more than the rest of a short
// record's work.
inline const SerialDataTraceMessage* asSerialRecord(const MessageBase& message) {
  if (typeid(message) == typeid(SerialDataTraceMessage)) return static_cast<const SerialDataTraceMessage*>(&message);
  return dynamic_cast<const SerialDataTraceMessage*>(&message);
}

}  // namespace apnfile

const FormatInfo& APNFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_APN.txt");
    info.setId("APN");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "APN ASCII Format"}, {"en", "APN ASCII Format"}});
    info.setSupportedChannels({CH_SERIAL});
    return info;
  }();
  return description;
}

APNFile::APNFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert(MSGID_SERIAL);
  acceptedMessageIds_.insert(MSGID_MARKER);
}

void APNFile::write(const MessageBase& message) {
  // Serial records, the bulk, skip the look-up in the accepted set, which holds their ID.
  const uint16_t id = message.getMessageId();
  if (id != MSGID_SERIAL && !isAcceptedMessage(message)) return;
  if (id == MSGID_MARKER) {
    // Markers only name the file; one before the first serial record names none.
    if (!hasWrittenData_) return;
    if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* serial = apnfile::asSerialRecord(message);
  if (serial == nullptr) return;
  const uint64_t timeStamp = message.getTimeStamp();
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
  }
  const std::string& data = serial->getData();
  if (data.empty()) return;

  writeRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), timeStamp);
  lastTimeStamp_ = timeStamp;
}

void APNFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  stampSecondValid_ = false;
}

void APNFile::makeStamp(uint64_t timeStamp) {
  const uint64_t second = timeStamp / 1000000U;
  // Within the second of the last stamp only the four fraction digits change: most records
  // of a serial line share their second.
  if (stampSecondValid_ && second == stampSecond_) {
    uint32_t tenths = static_cast<uint32_t>(timeStamp % 1000000U) / 100U;
    for (size_t at = apnfile::kFractionEnd; at > apnfile::kFractionEnd - 4; --at) {
      stamp_[at - 1] = static_cast<char>('0' + tenths % 10);
      tenths /= 10;
    }
    return;
  }
  stampSize_ = formatDisplayTime(timeStamp, true, stamp_);
  // Only a calendar time has the fraction in its place; the texts for other times are made anew.
  stampSecondValid_ = stampSize_ == apnfile::kFractionEnd && stamp_[apnfile::kFractionEnd - 5] == '.';
  stampSecond_ = second;
  stamp_[stampSize_++] = ' ';
}

void APNFile::writeRecord(const uint8_t* data, size_t size, uint64_t timeStamp) {
  // The time text, made when the record holds a line that gets it.
  bool made = false;
  const auto writeStamp = [&] {
    if (!made) {
      makeStamp(timeStamp);
      made = true;
    }
    writeBytes(reinterpret_cast<const uint8_t*>(stamp_), stampSize_);
  };
  // A line that begins the record: after CR LF at the end of the previous records, or after
  // a CR there and the LF that opens this one.
  size_t stampAt = SIZE_MAX;
  if (lineStart_ && apnfile::isStampedLead(data[0])) stampAt = 0;
  if (crPending_ && size >= 2 && data[0] == apnfile::kLf && apnfile::isStampedLead(data[1])) stampAt = 1;

  size_t written = 0;
  if (stampAt != SIZE_MAX) {
    writeBytes(data, stampAt);
    writeStamp();
    written = stampAt;
  }
  // Lines that begin inside the record: CR LF and a lead byte.
  for (size_t at = 2; at < size; ++at) {
    const void* lf = std::memchr(data + at - 1, apnfile::kLf, size - at);
    if (lf == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1;
    if (at >= size) break;
    if (data[at - 2] != apnfile::kCr || !apnfile::isStampedLead(data[at])) continue;
    writeBytes(data + written, at - written);
    writeStamp();
    written = at;
  }
  writeBytes(data + written, size - written);

  // The stream ends at a line start when it ends with CR LF: inside this record, or with a
  // record that is the LF alone after a CR.
  const uint8_t last = data[size - 1];
  lineStart_ = last == apnfile::kLf && (size >= 2 ? data[size - 2] == apnfile::kCr : crPending_);
  crPending_ = last == apnfile::kCr;
}
