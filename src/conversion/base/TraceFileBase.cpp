#include "conversion/base/TraceFileBase.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale>

#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "messages/core/MessageBase.h"

// Named, not anonymous: the library builds in unity mode.
namespace tracefilebase {

// The zone text the common time helpers read as UTC.
constexpr const char* kUtcZone = "UTC0";

// "00" to "99", for the fraction digits of display times.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace tracefilebase

TraceFileBase::TraceFileBase() : out_(&buffer_) { out_.imbue(std::locale::classic()); }

TraceFileBase::~TraceFileBase() { buffer_.discard(); }

bool TraceFileBase::open(const std::string& path) {
  if (buffer_.isOpen()) {
    // The open file goes on as it is, header state included; the caller closes it first.
    return false;
  }
  hasWrittenData_ = false;
  out_.clear();
  buffer_.setTextMode(!formatInfo_.isBinary());
  if (!buffer_.open(path)) {
    out_.setstate(std::ios_base::badbit);
    return false;
  }
  return true;
}

bool TraceFileBase::close() {
  // Nothing open: only a failed open is left to report.
  if (!buffer_.isOpen()) return buffer_.commit();
  out_.flush();
  const bool streamFailed = out_.bad();
  const bool committed = buffer_.commit();
  out_.clear();
  return committed && !streamFailed;
}

uint64_t TraceFileBase::getFileSize() const {
  if (!buffer_.isOpen() || buffer_.failed() || out_.fail()) return 0;
  return buffer_.position();
}

bool TraceFileBase::hasData() const { return getFileSize() > 0; }

void TraceFileBase::addListener(ostrelin::ConversionFileListener* listener) { listeners_.push_back(listener); }

void TraceFileBase::removeListener(ostrelin::ConversionFileListener* listener) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) listeners_.erase(found);
}

bool TraceFileBase::isAcceptedMessage(const MessageBase& message) const {
  return acceptedMessageIds_.contains(message.getMessageId());
}

void TraceFileBase::notifyInvalidMessage(const MessageBase& message) {
  const std::string formatId = formatInfo_.getId();
  // A copy, so that a listener may remove itself while it is told.
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onInvalidMessage(formatId, message);
}

void TraceFileBase::notifyMarker(uint16_t markerNumber) {
  const auto listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) listener->onMarker(markerNumber);
}

void TraceFileBase::writeBytes(const uint8_t* data, size_t size) {
  // Straight into the buffer: binary writers call this per record, and the stream's sentry
  // would cost more than the copy. A failure stays with the buffer, which close reports.
  buffer_.sputn(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool TraceFileBase::overwriteBytes(uint64_t offset, const uint8_t* data, size_t size) {
  if (out_.fail()) return false;
  return buffer_.overwrite(offset, data, size);
}

void TraceFileBase::appendText(std::string_view text) {
  buffer_.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void TraceFileBase::setTimeZone(const std::string& timeZone) {
  timeZone_ = timeZone;
  cachedTimeValid_ = false;
}

bool TraceFileBase::localTimeOf(uint64_t timeStamp, std::tm& fields) {
  const uint64_t second = timeStamp / 1000000U;
  if (cachedTimeValid_ && second == cachedSecond_) {
    fields = cachedFields_;
    return true;
  }
  std::tm converted{};
  if (timeZone_.empty()) {
    if (safeGmTime(static_cast<time_t>(second), converted) == nullptr) return false;
  } else {
    try {
      converted = utcToLocalTime(static_cast<int64_t>(second), timeZone_);
    } catch (const std::exception&) {
      return false;
    }
    if (converted.tm_mday == -1) return false;
  }
  cachedSecond_ = second;
  cachedFields_ = converted;
  cachedCalendarSize_ = 0;
  cachedTimeValid_ = true;
  fields = converted;
  return true;
}

bool TraceFileBase::zoneOffsetsOf(uint64_t timeStamp, ZoneOffsets& offsets) const {
  try {
    offsets = zoneOffsetsAt(static_cast<int64_t>(timeStamp / 1000000U), timeZone_);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

size_t TraceFileBase::formatDisplayTime(uint64_t timeStamp, bool tenths, char* out) {
  // Every line of the text writers that show it begins with it, and most lines share their
  // second with the line before: its calendar text, made once, is copied as a whole room (the
  // bytes past the time are the caller's to overwrite) and only the fraction is written.
  const size_t digits = tenths ? 4 : 3;
  if (cachedTimeValid_ && cachedCalendarSize_ != 0 && cachedCalendarSize_ + 1 + digits < kDisplayTimeCapacity &&
      timeStamp / 1000000U == cachedSecond_ && timeStamp != MAX_TIME) {
    std::memcpy(out, cachedCalendar_, kDisplayTimeCapacity);
    const auto micros = static_cast<uint32_t>(timeStamp % 1000000U);
    char* const dot = out + cachedCalendarSize_;
    *dot = '.';
    if (tenths) {
      const uint32_t fraction = micros / 100U;
      std::memcpy(dot + 1, tracefilebase::kDigitPairs.data() + 2 * (fraction / 100U), 2);
      std::memcpy(dot + 3, tracefilebase::kDigitPairs.data() + 2 * (fraction % 100U), 2);
    } else {
      const uint32_t fraction = micros / 1000U;
      dot[1] = static_cast<char>('0' + fraction / 100U);
      std::memcpy(dot + 2, tracefilebase::kDigitPairs.data() + 2 * (fraction % 100U), 2);
    }
    return cachedCalendarSize_ + 1 + digits;
  }
  return formatDisplayTimeOfNewSecond(timeStamp, tenths, out);
}

size_t TraceFileBase::formatDisplayTimeOfNewSecond(uint64_t timeStamp, bool tenths, char* out) {
  std::tm t{};
  if (timeStamp == MAX_TIME || !localTimeOf(timeStamp, t)) {
    // The common helper's own texts for what has no calendar time.
    const std::string text =
        timestampToDisplayString(timeStamp, tenths, timeZone_.empty() ? tracefilebase::kUtcZone : timeZone_);
    const size_t size = std::min(text.size(), kDisplayTimeCapacity);
    std::memcpy(out, text.data(), size);
    return size;
  }
  // By hand, the calendar text once per second. localTimeOf has just converted (or kept) this
  // second's fields.
  if (cachedCalendarSize_ == 0)
    cachedCalendarSize_ = static_cast<uint8_t>(formatCalendarText(cachedFields_, '.', cachedCalendar_));
  char text[kCalendarTextCapacity + 8];
  size_t size = cachedCalendarSize_;
  std::memcpy(text, cachedCalendar_, size);
  uint32_t fraction = static_cast<uint32_t>(timeStamp % 1000000U) / (tenths ? 100U : 1000U);
  const size_t digits = tenths ? 4 : 3;
  text[size] = '.';
  for (size_t i = digits; i > 0; --i) {
    text[size + i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  size += 1 + digits;
  // As before: at most the room less one, as snprintf left it.
  size = std::min(size, kDisplayTimeCapacity - 1);
  std::memcpy(out, text, size);
  return size;
}
