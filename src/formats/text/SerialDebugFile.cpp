#include "formats/text/SerialDebugFile.h"

#include <cstring>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace serialdebugfile {

constexpr std::string_view kSerialTag = "  SERIAL #";
constexpr std::string_view kTtyTag = "     TTY #";

}  // namespace serialdebugfile

const FormatInfo& SerialDebugFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".txt");
    info.setId("SERIAL_DEBUG");
    info.setBinary(false);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Serial Debug Format"}, {"en", "Serial Debug Format"}});
    info.setSupportedChannels({CH_SERIAL, CH_TTY});
    return info;
  }();
  return description;
}

SerialDebugFile::SerialDebugFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MARKER, MSGID_SERIAL, MSGID_TTY};
}

void SerialDebugFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  formatter_.setFormatterTimeZone(timeZone);
}

bool SerialDebugFile::close() {
  if (isOpen()) flushLine();
  return TraceFileBase::close();
}

uint64_t SerialDebugFile::getFileSize() const {
  // A failed output counts as empty, held bytes or not.
  if (!isOpen() || !getLastError().empty()) return 0;
  const uint64_t written = TraceFileBase::getFileSize();
  return lineBuffer_.empty() ? written : written + lineBuffer_.size() + kLineFrame;
}

void SerialDebugFile::write(const MessageBase& message) {
  // The set's own test, inline: every message of a conversion passes here.
  if (!acceptedMessageIds_.contains(message.getMessageId())) return;
  const uint16_t id = message.getMessageId();
  // A file that only markers would open stays empty.
  if (id == MSGID_MARKER && !hasWrittenData_) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  if (id == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr) notifyMarker(marker->getMarkerNumber());
    markerLine_.clear();
    formatter_.format(message, markerLine_);
    markerLine_.push_back('\n');
    appendText(std::string_view(markerLine_.data(), markerLine_.size()));
  } else {
    const bool tty = id == MSGID_TTY;
    const std::string* data = nullptr;
    int32_t channel = 0;
    if (tty) {
      const auto* record = messageAs<TTYTraceMessage>(message);
      if (record == nullptr) return;
      data = &record->getData();
      channel = record->getChannel();
    } else {
      const auto* record = messageAs<SerialDataTraceMessage>(message);
      if (record == nullptr) return;
      data = &record->getData();
      channel = record->getChannel();
    }
    if (channel != lastChannel_ || tty != lastTty_) {
      // The held bytes and a pending line end belong to the channel that sent them.
      flushLine();
      lineBuffer_.reset();
    } else if (lineBuffer_.size() > kMaxHeldLine) {
      flushLine();
    }
    if (lineBuffer_.empty()) lineStartTime_ = message.getTimeStamp();
    lineBuffer_.appendTakingLines(*data, [&](std::string_view held, std::string_view part) {
      writeDataLine(held, part, tty, channel);
      lineStartTime_ = message.getTimeStamp();
    });
    lastChannel_ = channel;
    lastTty_ = tty;
  }
  lastTimeStamp_ = message.getTimeStamp();
}

void SerialDebugFile::flushLine() {
  if (lineBuffer_.empty()) return;
  writeDataLine(lineBuffer_.takeRest(), std::string_view(), lastTty_, lastChannel_);
}

void SerialDebugFile::writeDataLine(std::string_view held, std::string_view part, bool tty, int32_t channel) {
  using namespace serialdebugfile;
  // The time, the tag, the channel number, the bar and the text (held bytes and the part of
  // the chunk that ends the line: no LF in either).
  const size_t maxSize =
      kDisplayTimeCapacity + kSerialTag.size() + textappend::roomFor(0) + 5 + held.size() + part.size();
  putLine(maxSize, [&](char* p) {
    p += formatDisplayTime(lineStartTime_, true, p);
    p = textappend::put(p, tty ? kTtyTag : kSerialTag);
    p = textappend::putDecimal(p, static_cast<uint64_t>(channel) + 1);
    p = textappend::put(p, "   | ");
    // An empty view may have no data at all: not for memcpy.
    if (!held.empty()) p = textappend::put(p, held);
    if (!part.empty()) p = textappend::put(p, part);
    return p;
  });
}
