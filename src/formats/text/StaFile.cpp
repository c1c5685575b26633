/*
 * Turns serial chunks, which may stop in the middle of a line, into numbered text lines. write
 * passes a chunk through lineBuffer_ and hands the complete lines to writeLine; bytes without a
 * line end stay held across calls. lineStartTime_ belongs to those bytes, and a marker, a change
 * of channel, too many held bytes or close writes them out with that time. putLineHead reads
 * lineCount_, which goes up only after the line is put.
 */
#include "formats/text/StaFile.h"

#include <cstdio>
#include <cstring>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

const FormatInfo& StaFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(".txt");
    info.setId("STA");
    info.setBinary(false);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Serial Trace Analyser Format"}, {"en", "Serial Trace Analyser Format"}});
    info.setSupportedChannels({CH_SERIAL});
    return info;
  }();
  return description;
}

StaFile::StaFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_SERIAL, MSGID_MARKER};
}

bool StaFile::close() {
  // Comes before the base close, while the output is still open; takeRest empties the buffer, so a
  // second close finds nothing to write.
  if (isOpen() && !lineBuffer_.empty()) writeLine(lineStartTime_, lineBuffer_.takeRest());
  return TraceFileBase::close();
}

uint64_t StaFile::getFileSize() const {
  // A failed output counts as empty, held bytes or not.
  if (!isOpen() || !getLastError().empty()) return 0;
  const uint64_t written = TraceFileBase::getFileSize();
  return lineBuffer_.empty() ? written : written + lineBuffer_.size() + kHeldLineAllowance;
}

void StaFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker == nullptr) return;
    if (hasWrittenData_) {
      // No reset here, unlike at a change of channel: after a chunk ending in CR, an LF that opens
      // the next one still belongs to that line end and gives no empty line.
      if (!lineBuffer_.empty()) writeLine(lineStartTime_, lineBuffer_.takeRest());
      constexpr std::string_view kOpen = " ========== Marker ";
      constexpr std::string_view kClose = " ==========";
      const textappend::Digits number = textappend::decimalDigits(marker->getMarkerNumber());
      putLine(kLineHeadRoom + kOpen.size() + number.size + kClose.size(), [&](char* p) {
        p = putLineHead(p, message.getTimeStamp());
        p = textappend::put(p, kOpen);
        p = textappend::put(p, std::string_view(number.begin(), number.size));
        return textappend::put(p, kClose);
      });
      ++lineCount_;
    }
    notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* record = messageAs<SerialDataTraceMessage>(message);
  // Rejected before any state changes, so such a chunk neither starts the file nor ends the held
  // line.
  if (record == nullptr || record->getProtocol() != SERIAL_PROTO_NONE) {
    notifyInvalidMessage(message);
    return;
  }
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  const uint16_t channel = record->getChannel();
  if (channel != lastChannel_) {
    if (!lineBuffer_.empty()) writeLine(lineStartTime_, lineBuffer_.takeRest());
    // A line end pending from that channel is not the next one's.
    lineBuffer_.reset();
  } else if (lineBuffer_.size() > kMaxHeldLine) {
    // Tested before the append: 65536 held bytes stay, 65537 go out, and the buffer can pass the
    // limit by one chunk.
    writeLine(lineStartTime_, lineBuffer_.takeRest());
  }
  const std::string& data = record->getData();
  const bool hasBreak = SerialLineBuffer::hasLineEnd(data);
  if (lineBuffer_.empty()) lineStartTime_ = message.getTimeStamp();
  lineBuffer_.append(data);
  if (hasBreak) {
    std::string_view line;
    while (lineBuffer_.getLine(line)) {
      writeLine(lineStartTime_, line);
      // A further line began in this chunk: "ab" at t1, then "c\nd\n" at t2, give "abc" with t1
      // and "d" with t2.
      lineStartTime_ = message.getTimeStamp();
    }
  }
  lastTimeStamp_ = message.getTimeStamp();
  lastChannel_ = channel;
}

char* StaFile::putLineHead(char* p, uint64_t timeStamp) {
  // The line number in seven digits or more ("%07llu").
  p = textappend::putRight(p, textappend::decimalDigits(lineCount_), 7, '0');
  *p++ = ' ';
  // The display time with milliseconds, cut to tenths; its fixed texts (open end, a time that
  // cannot be shown) are cut the same way.
  const size_t timeSize = formatDisplayTime(timeStamp, false, p);
  // The uncut time is written first and needs its full room; stepping back two drops digits
  // without rounding, so .987 becomes .9.
  p += timeSize >= 2 ? timeSize - 2 : 0;
  *p++ = ' ';
  return p;
}

void StaFile::writeLine(uint64_t timeStamp, std::string_view text) {
  // A line of the line buffer: no LF in it.
  putLine(kLineHeadRoom + 3 + text.size(), [&](char* p) {
    p = putLineHead(p, timeStamp);
    p = textappend::put(p, " | ");
    return textappend::put(p, text);
  });
  ++lineCount_;
}
