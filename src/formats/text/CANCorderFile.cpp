/*
 * Writes CAN frames and markers as text lines timed from the whole second of the file's first
 * record. The first record makes write call writeHeader, which leaves blank fields for the record
 * count, duration and stop time and remembers their positions. Each later record adds a line and
 * updates recordCount_ and lastTimeStamp_. close overwrites the blanks with these totals before
 * the base class closes the file.
 */
#include "formats/text/CANCorderFile.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstring>
#include <iterator>

#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace cancorderfile {

constexpr uint64_t kMicrosPerSecond = 1000000;
// Blanks left for the values known only at close.
constexpr size_t kCountWidth = 20;
// The longest 64-bit microsecond distance is 5124095576 hours: with ":mm:ss" and a sign that makes
// 17 characters, so every duration fits.
constexpr size_t kDurationWidth = 20;
// A date with a four-digit year takes 24 characters and its CR LF two more, which leaves four
// blanks of the field on the line after it.
constexpr size_t kStopTimeWidth = 30;

// Indexed by tm_wday and tm_mon, which count from Sunday and January as 0, so the order of both
// tables is fixed.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Time since the time base as "hh:mm:ss.mmm.t " (hours two digits or more). Messages come in
// time order; one before the time base gets a "-" and the distance.
void appendElapsed(TextLine& out, uint64_t timeStamp, uint64_t timeBase) {
  namespace text = textappend;
  // Wraps around when the stamp lies before the base; the branch below then replaces it with the
  // true distance.
  uint64_t elapsed = timeStamp - timeBase;
  // Beside the hours, the sign, separators, digits and closing blank take at most 14 characters,
  // within the 16 added here.
  char* p = text::extend(out, text::roomFor(2) + 16);
  if (timeStamp < timeBase) {
    *p++ = '-';
    elapsed = timeBase - timeStamp;
  }
  // An elapsed time of 3723045678 us gives 3723 seconds and a fraction of 45678, written as
  // "01:02:03.045.6 ". The last two digits of the microseconds are cut, not rounded.
  const uint64_t seconds = elapsed / kMicrosPerSecond;
  const auto fraction = static_cast<uint32_t>(elapsed % kMicrosPerSecond);
  p = text::putRight(p, text::decimalDigits(seconds / 3600), 2, '0');
  const auto pair = [&p](uint64_t value) {
    // The value must lie between 0 and 99, as the table holds two characters for each; the
    // remainders passed in ensure that.
    std::memcpy(p, text::kPairs + 2 * value, 2);
    p += 2;
  };
  *p++ = ':';
  pair(seconds / 60 % 60);
  *p++ = ':';
  pair(seconds % 60);
  *p++ = '.';
  const uint32_t millis = fraction / 1000;
  *p++ = static_cast<char>('0' + millis / 100);
  pair(millis % 100);
  *p++ = '.';
  *p++ = static_cast<char>('0' + fraction / 100 % 10);
  *p++ = ' ';
  text::finish(out, p);
}

// Whole seconds as "h:mm:ss" (hours as many digits as needed), "-" first when negative.
void appendDuration(TextLine& out, uint64_t last, uint64_t timeBase) {
  // Partial seconds are dropped: a distance of 3725400000 us prints as "1:02:05".
  uint64_t seconds = (last - timeBase) / kMicrosPerSecond;
  if (last < timeBase) {
    out.push_back('-');
    seconds = (timeBase - last) / kMicrosPerSecond;
  }
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{}:{:02}:{:02}"), seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
}

// Fills only the line buffer. The class's methods name TraceFileBase::appendText in full when the
// text is to go to the file.
void appendText(TextLine& out, std::string_view text) { out.append(text.data(), text.data() + text.size()); }

}  // namespace cancorderfile

const FormatInfo& CANCorderFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_CANCORDER.asc");
    info.setId("CANCORDER");
    info.setBinary(false);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "CANCorder Format"}, {"en", "CANCorder Format"}});
    info.setSupportedChannels({CH_CAN});
    return info;
  }();
  return description;
}

CANCorderFile::CANCorderFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert(MSGID_CAN);
  acceptedMessageIds_.insert(MSGID_CAN_EXT);
  acceptedMessageIds_.insert(MSGID_MARKER);
}

void CANCorderFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const bool isMarker = message.getMessageId() == MSGID_MARKER;
  const auto* marker = isMarker ? messageAs<MarkerMessage>(message) : nullptr;
  const auto* frame = isMarker ? nullptr : messageAs<CANTraceMessageBase, CANExtTraceMessage>(message);
  if (marker == nullptr && frame == nullptr) return;
  // Skipped before the header is written and the count raised, so such a frame neither starts a
  // file nor appears in its totals.
  if (frame != nullptr && frame->getCanMessageType() == CAN_FRAME_TXRQ) return;

  const uint64_t timeStamp = message.getTimeStamp();
  if (!hasWrittenData_) {
    // The time base of the file: the whole second of its first record.
    firstTimeStamp_ = timeStamp / cancorderfile::kMicrosPerSecond * cancorderfile::kMicrosPerSecond;
    recordCount_ = 0;
    // Needs firstTimeStamp_ already set, because the header prints it as the start time. A first
    // stamp of 12345678 gives the base 12000000, and its line then begins with "00:00:00.345.6".
    writeHeader();
    hasWrittenData_ = true;
  }
  // Markers count as records too, and a marker can be the one that starts the file.
  ++recordCount_;

  line_.clear();
  cancorderfile::appendElapsed(line_, timeStamp, firstTimeStamp_);
  if (marker != nullptr) {
    cancorderfile::appendText(line_, "Event Marker\n");
    // Frames written after this are labelled "Post" instead of "Pre"; writing a new header does
    // not change the label back.
    postMarker_ = true;
  } else {
    namespace text = textappend;
    // "CAN" and the channel from 1, then "ErrorFrame", or direction, "Pre" or "Post", the
    // identifier ("{:>3x}") and the data bytes, lower-case hex with a blank between.
    const uint8_t length = frame->getDlc();
    // Three characters per data byte cover two digits and a blank, and the 64 cover the fixed
    // parts and the identifier. The largest length, 255, asks for 829.
    char* p = text::extend(line_, 64 + 3 * size_t{length});
    p = text::put(p, "CAN");
    p = text::putDecimal(p, frame->getChannel() + 1U);
    *p++ = ' ';
    if (frame->getCanMessageType() == CAN_FRAME_ERROR) {
      p = text::put(p, "ErrorFrame\n");
    } else {
      // Error frames and TXRQ frames are already handled, so every remaining type other than TX is
      // written as received.
      p = text::put(p, frame->getCanMessageType() == CAN_FRAME_TX ? "Tx ---- " : "Rx ---- ");
      p = text::put(p, postMarker_ ? "Post      " : "Pre       ");
      p = text::putHex(p, frame->getId(), false, 3);
      p = text::put(p, "  ");
      p = text::putHexBytes(p, frame->getData(), length, false, ' ');
      *p++ = '\n';
    }
    text::finish(line_, p);
  }
  TraceFileBase::appendText(std::string_view(line_.data(), line_.size()));
  lastTimeStamp_ = timeStamp;
  // Comes last, so that listeners hear of the marker once its line is written and counted.
  if (marker != nullptr && marker->getMarkerNumber() != 0) notifyMarker(marker->getMarkerNumber());
}

void CANCorderFile::writeHeader() {
  line_.clear();
  cancorderfile::appendText(line_, "// Tracefile imported from CANCorder device on\n// ");
  clockTimeText(static_cast<uint64_t>(currentTime()), line_);
  cancorderfile::appendText(line_, "\n// Tracerecord from FERROWYN data logger\n// Number of records : ");
  TraceFileBase::appendText(std::string_view(line_.data(), line_.size()));
  // Read from the file size just before the blanks are appended. Counting characters here would
  // give a wrong position, since a line end takes two bytes in the file.
  recordCountPosition_ = getFileSize();

  const std::string countBlanks(cancorderfile::kCountWidth, ' ');
  const std::string durationBlanks(cancorderfile::kDurationWidth, ' ');
  const std::string stopBlanks(cancorderfile::kStopTimeWidth, ' ');
  TraceFileBase::appendText(countBlanks + "\n// Trace duration    : ");
  durationPosition_ = getFileSize();
  line_.clear();
  cancorderfile::appendText(line_, durationBlanks + "\n// Started trace at  : ");
  // If no date can be made, clockTimeText adds nothing and the header keeps an empty value.
  clockTimeText(firstTimeStamp_ / cancorderfile::kMicrosPerSecond, line_);
  cancorderfile::appendText(line_, "\n// Stopped trace at  : ");
  TraceFileBase::appendText(std::string_view(line_.data(), line_.size()));
  stopTimePosition_ = getFileSize();
  TraceFileBase::appendText(stopBlanks + "\n");
}

bool CANCorderFile::close() {
  // Only a file that got its header has fields to fill.
  if (hasWrittenData_ && isOpen()) {
    TextLine text;
    fmt::format_to(std::back_inserter(text), FMT_COMPILE("{}"), recordCount_);
    // A 64-bit count has at most 20 digits, so it fills the field at most exactly.
    fillField(recordCountPosition_, cancorderfile::kCountWidth, text);
    // Without a last time stamp, both the duration and the stop time keep their blanks.
    if (lastTimeStamp_ != 0) {
      text.clear();
      cancorderfile::appendDuration(text, lastTimeStamp_, firstTimeStamp_);
      fillField(durationPosition_, cancorderfile::kDurationWidth, text);
      text.clear();
      // The field is written as it stands in the file: its line end is CR LF there.
      if (clockTimeText(lastTimeStamp_ / cancorderfile::kMicrosPerSecond, text)) {
        cancorderfile::appendText(text, "\r\n");
        fillField(stopTimePosition_, cancorderfile::kStopTimeWidth, text);
      }
    }
  }
  return TraceFileBase::close();
}

// Takes whole seconds and prefers the time given by localTimeOf, falling back to UTC. Second 0 in
// UTC gives "Thu Jan 01 00:00:00 1970". On failure it returns false with out unchanged.
bool CANCorderFile::clockTimeText(uint64_t second, TextLine& out) {
  std::tm t{};
  if (!localTimeOf(second * cancorderfile::kMicrosPerSecond, t) &&
      safeGmTime(static_cast<time_t>(second), t) == nullptr)
    return false;
  // Guards the two table look-ups below against an index outside them.
  if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) return false;
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{} {} {:02} {:02}:{:02}:{:02} {:04}"),
                 cancorderfile::kWeekdays[t.tm_wday], cancorderfile::kMonths[t.tm_mon], t.tm_mday, t.tm_hour,
                 t.tm_min, t.tm_sec, static_cast<long long>(t.tm_year) + 1900);
  return true;
}

void CANCorderFile::fillField(uint64_t position, size_t width, const TextLine& text) {
  // A longer text would run over the header lines behind the field, so it is left out and the
  // blanks stay. A shorter one starts at the left and keeps the remaining blanks.
  if (text.size() > width) return;
  overwriteBytes(position, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
