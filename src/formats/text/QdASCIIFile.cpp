#include "formats/text/QdASCIIFile.h"

#include <cstring>
#include <string_view>

#include "conversion/text/MessageCast.h"
#include "conversion/text/OneLineText.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"

const FormatInfo& QdASCIIFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".txt");
    info.setId("QDASC");
    info.setBinary(false);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Ostrelin ASCII Format"}, {"en", "Ostrelin ASCII Format"}});
    info.setSupportedChannels({CH_MOST150_CTRL, CH_MOST150_MEP, CH_MOST150_MDP, CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN,
                               CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN,
                               CH_CCPXCP, CH_GPS, CH_ECL, CH_TTY});
    return info;
  }();
  return description;
}

std::string QdASCIIFile::headerText() {
  return "Ostrelin-ASCII-Format Ostrelin Tavrelo v" + MessageTextFormatter::getTextFormatVersion();
}

QdASCIIFile::QdASCIIFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  // No accepted IDs: every message gets its line.
}

void QdASCIIFile::write(const MessageBase& message) {
  const bool marker = message.getMessageId() == MSGID_MARKER;
  // A file that only markers would open stays empty, and such markers name no file.
  if (marker && !hasWrittenData_) return;
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    const SystemMessage header(SYSMSG_VERSION, headerText(), firstTimeStamp_);
    line_.clear();
    formatter_.format(header, line_);
    writeLine();
    hasWrittenData_ = true;
  }
  line_.clear();
  formatter_.format(message, line_);
  writeLine();
  lastTimeStamp_ = message.getTimeStamp();
  if (marker) {
    if (const auto* markerMessage = messageAs<MarkerMessage>(message))
      notifyMarker(markerMessage->getMarkerNumber());
  }
}

void QdASCIIFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  formatter_.setFormatterTimeZone(timeZone);
}

void QdASCIIFile::writeText(std::string text) { appendText(text); }

bool QdASCIIFile::setTimeStampDigits(uint8_t digits) {
  if (digits > 6) return false;
  formatter_.setTimeStampDecimals(digits);
  return true;
}

void QdASCIIFile::setTimeStampFractionDigits(int32_t digits) {
  if (digits >= 0 && digits <= 6) setTimeStampDigits(static_cast<uint8_t>(digits));
}

void QdASCIIFile::writeLine() {
  // Recorded texts (configuration data, GPS sentences, names) may carry line ends; inside a
  // line they would start a line without a time column. The line goes straight into the
  // output with them replaced, in the one pass that copies it.
  const char* const text = line_.data();
  const size_t size = line_.size();
  putLine(size, [text, size](char* out) {
    onelinetext::copyAsOneLine(out, text, size);
    return out + size;
  });
}
