#include "formats/text/APNFile.h"

#include <cstring>

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace apnfile {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// First bytes of the lines that carry a time stamp.
inline bool isStampedLead(uint8_t byte) { return byte == 0xAA || byte == 0xBB; }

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
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    // Markers only name the file; one before the first serial record names none.
    if (!hasWrittenData_) return;
    if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* serial = dynamic_cast<const SerialDataTraceMessage*>(&message);
  if (serial == nullptr) return;
  const uint64_t timeStamp = message.getTimeStamp();
  if (!hasWrittenData_) {
    firstTimeStamp_ = timeStamp;
    hasWrittenData_ = true;
  }
  const std::string& data = serial->getData();
  if (data.empty()) return;

  char prefix[kDisplayTimeCapacity + 1];
  size_t prefixSize = formatDisplayTime(timeStamp, true, prefix);
  prefix[prefixSize++] = ' ';
  writeRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), prefix, prefixSize);
  lastTimeStamp_ = timeStamp;
}

void APNFile::writeRecord(const uint8_t* data, size_t size, const char* prefix, size_t prefixSize) {
  const auto* stamp = reinterpret_cast<const uint8_t*>(prefix);
  // A line that begins the record: after CR LF at the end of the previous records, or after
  // a CR there and the LF that opens this one.
  size_t stampAt = SIZE_MAX;
  if (lineStart_ && apnfile::isStampedLead(data[0])) stampAt = 0;
  if (crPending_ && size >= 2 && data[0] == apnfile::kLf && apnfile::isStampedLead(data[1])) stampAt = 1;

  size_t written = 0;
  if (stampAt != SIZE_MAX) {
    writeBytes(data, stampAt);
    writeBytes(stamp, prefixSize);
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
    writeBytes(stamp, prefixSize);
    written = at;
  }
  writeBytes(data + written, size - written);

  // The stream ends at a line start when it ends with CR LF: inside this record, or with a
  // record that is the LF alone after a CR.
  const uint8_t last = data[size - 1];
  lineStart_ = last == apnfile::kLf && (size >= 2 ? data[size - 2] == apnfile::kCr : crPending_);
  crPending_ = last == apnfile::kCr;
}
