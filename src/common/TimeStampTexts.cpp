#include "common/TimeStampTexts.h"

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/CivilDate.h"
#include "common/StringUtils.h"
#include "common/TimeZoneConversion.h"
#include "platform/Clock.h"

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;

const char* const kInvalidFileName = "invalid_timestamp";
const char* const kInvalidAscii = "ungueltiger Zeitstempel";
const char* const kInvalidLatin1 = "ung\xFCltiger Zeitstempel";  // u-umlaut as the single byte 0xFC
const char* const kMaxTimeText = "MAX_TIME";

int64_t wholeSeconds(uint64_t timestamp) { return static_cast<int64_t>(timestamp / kMicrosPerSecond); }
int micros(uint64_t timestamp) { return static_cast<int>(timestamp % kMicrosPerSecond); }

long long fullYear(const std::tm& t) { return static_cast<long long>(t.tm_year) + 1900; }

// Breaks seconds down in the zone, or in the host's zone for an empty zone text. False when the
// zone text is unusable or the time cannot be broken down.
bool breakDown(int64_t seconds, const std::string& zone, std::tm& out) {
  if (zone.empty()) return safeLocalTime(static_cast<time_t>(seconds), out) != nullptr;
  try {
    out = utcToLocalTime(seconds, zone);
  } catch (...) {
    return false;
  }
  return out.tm_mday > 0;  // every field is -1 when the shifted time could not be broken down
}

// printf-style texts; every form of this file fits the buffer.
__attribute__((format(printf, 1, 2))) std::string printed(const char* format, ...) {
  char buffer[100];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  return std::string(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string dateTimeText(const std::tm& t) {
  return printed("%04lld-%02d-%02d %02d:%02d:%02d", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                 t.tm_sec);
}

std::string fileNameForm(const std::tm& t, bool bracketed) {
  if (bracketed)
    return printed("[%lld-%02d-%02d]_%02d.%02d.%02d", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec);
  return printed("%lld%02d%02d_%02d%02d%02d", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

int digitsAt(const std::string& s, size_t pos, size_t count) {
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) value = value * 10 + (s[i] - '0');
  return value;
}

}  // namespace

std::tm* safeGmTime(time_t seconds, std::tm& out) { return gmtime_r(&seconds, &out); }

std::tm* safeLocalTime(time_t seconds, std::tm& out) { return localtime_r(&seconds, &out); }

std::tm* gmTimeR(const time_t* seconds, std::tm* out) { return gmtime_r(seconds, out); }

std::tm* localTimeR(const time_t* seconds, std::tm* out) { return localtime_r(seconds, out); }

time_t currentTime(time_t* out) {
  const auto now = platform::clock().systemNow();
  const time_t seconds = static_cast<time_t>(
      std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
  if (out != nullptr) *out = seconds;
  return seconds;
}

std::ostream& writeDateTime(std::ostream& os, const std::tm& time) {
  // Written as ready characters, so that neither the stream's locale (digit grouping) nor its
  // flags or pending width change the form.
  const std::string text = dateTimeText(time);
  return os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

size_t formatCalendarText(const std::tm& fields, char dateSeparator, char* out) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  char* p = out;
  // Two digits from the table; what lies outside 0 to 99 as printf gives it.
  const auto field = [&p](long long value, int width) {
    if (width == 2 && value >= 0 && value < 100) {
      std::memcpy(p, kPairs + 2 * value, 2);
      p += 2;
    } else if (width == 4 && value >= 0 && value < 10000) {
      std::memcpy(p, kPairs + 2 * (value / 100), 2);
      std::memcpy(p + 2, kPairs + 2 * (value % 100), 2);
      p += 4;
    } else {
      p += std::snprintf(p, 24, "%0*lld", width, value);
    }
  };
  field(fields.tm_mday, 2);
  *p++ = dateSeparator;
  field(fields.tm_mon + 1LL, 2);
  *p++ = dateSeparator;
  field(fields.tm_year + 1900LL, 4);
  *p++ = ' ';
  field(fields.tm_hour, 2);
  *p++ = ':';
  field(fields.tm_min, 2);
  *p++ = ':';
  field(fields.tm_sec, 2);
  return static_cast<size_t>(p - out);
}

std::string formatTime(const std::tm& time, const std::string& format) {
  char buffer[256];
  const locale_t locale = classicCLocale();
  if (locale == static_cast<locale_t>(nullptr)) return std::string();
  const size_t n = strftime_l(buffer, sizeof buffer, format.c_str(), &time, locale);
  // 0 is also what strftime gives for a result that does not fit; the buffer then holds no
  // defined text.
  return std::string(buffer, n);
}

std::string currentUtcDateTimeString() {
  std::tm t{};
  if (safeGmTime(currentTime(), t) == nullptr) return std::string();
  return dateTimeText(t);
}

std::string currentLocalTimeString() {
  std::tm t{};
  if (safeLocalTime(currentTime(), t) == nullptr) return std::string();
  char buffer[26];
  if (asctime_r(&t, buffer) == nullptr) return std::string();
  std::string text(buffer);
  const size_t last = text.find_last_not_of(" \t\r\n\f");
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::string timestampToLogString(uint64_t timestamp) {
  int64_t seconds = wholeSeconds(timestamp);
  int fraction = micros(timestamp);
  if (timestamp == 0) {
    // One reading of the clock for both parts, so that they cannot straddle a second.
    const auto sinceEpoch = platform::clock().systemNow().time_since_epoch();
    const int64_t ms = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count();
    seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    fraction = static_cast<int>(ms - seconds * 1000) * 1000;
  }
  std::tm t{};
  if (safeGmTime(static_cast<time_t>(seconds), t) == nullptr) return kInvalidFileName;
  return dateTimeText(t) + printed(",%06d", fraction);
}

std::string timestampToFileNameString(uint64_t timestamp, bool bracketed, const std::string& zone) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (!breakDown(wholeSeconds(timestamp), zone, t)) return kInvalidFileName;
  return fileNameForm(t, bracketed);
}

std::string timestampToLocalizedString(uint64_t timestamp, bool bracketed) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (safeGmTime(static_cast<time_t>(wholeSeconds(timestamp)), t) == nullptr) return kInvalidAscii;
  return fileNameForm(t, bracketed);
}

std::string timestampToDisplayString(uint64_t timestamp, bool tenths, const std::string& zone) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (!breakDown(wholeSeconds(timestamp), zone, t)) return kInvalidLatin1;
  if (tenths)
    return printed("%02d.%02d.%04lld %02d:%02d:%02d.%04d", t.tm_mday, t.tm_mon + 1, fullYear(t), t.tm_hour,
                   t.tm_min, t.tm_sec, micros(timestamp) / 100);
  return printed("%02d.%02d.%04lld %02d:%02d:%02d.%03d", t.tm_mday, t.tm_mon + 1, fullYear(t), t.tm_hour, t.tm_min,
                 t.tm_sec, micros(timestamp) / 1000);
}

std::string timestampToDateString(uint64_t timestamp, bool bracketed, const std::string& zone) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (!breakDown(wholeSeconds(timestamp), zone, t)) return kInvalidLatin1;
  if (bracketed) return printed("[%lld-%02d-%02d]", fullYear(t), t.tm_mon + 1, t.tm_mday);
  return printed("%lld%02d%02d", fullYear(t), t.tm_mon + 1, t.tm_mday);
}

std::string timestampToTimeOfDayString(uint64_t timestamp, const std::string& zone) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (!breakDown(wholeSeconds(timestamp), zone, t)) return kInvalidLatin1;
  const int us = micros(timestamp);
  return printed("%02d:%02d:%02d.%03d.%03d", t.tm_hour, t.tm_min, t.tm_sec, us / 1000, us % 1000);
}

std::string timestampToNumberedName(uint64_t timestamp, const std::string& zone, int32_t number) {
  if (timestamp == MAX_TIME) return kMaxTimeText;
  std::tm t{};
  if (!breakDown(wholeSeconds(timestamp), zone, t)) return kInvalidLatin1;
  return printed("%lld-%02d-%02d_%02d-%02d_#%d", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                 static_cast<int>(number));
}

std::string timestampToIsoString(uint64_t timestamp, bool withMilliseconds) {
  if (timestamp == MAX_TIME) return std::string();
  std::tm t{};
  if (safeGmTime(static_cast<time_t>(wholeSeconds(timestamp)), t) == nullptr) return std::string();
  if (withMilliseconds)
    return printed("%lld-%02d-%02dT%02d:%02d:%02d.%03dZ", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min, t.tm_sec, micros(timestamp) / 1000);
  return printed("%lld-%02d-%02dT%02d:%02d:%02dZ", fullYear(t), t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                 t.tm_sec);
}

std::string timestampToSecondsString(uint64_t timestamp) {
  return printed("%4llu.%04d", static_cast<unsigned long long>(timestamp / kMicrosPerSecond),
                 micros(timestamp) / 100);
}

uint64_t isoStringToTimestamp(std::string text) {
  // YYYYMMDD_hhmmss[(.|,)fraction]
  constexpr size_t kSeparator = 8;
  constexpr size_t kFixedLength = 15;
  if (text.size() <= kSeparator || text[kSeparator] != '_') return 0;
  if (text.size() < kFixedLength) return 0;
  for (size_t i = 0; i < kFixedLength; ++i)
    if (i != kSeparator && !isAsciiDigit(text[i])) return 0;
  if (text.size() > kFixedLength) {
    if ((text[kFixedLength] != '.' && text[kFixedLength] != ',') || text.size() == kFixedLength + 1) return 0;
    for (size_t i = kFixedLength + 1; i < text.size(); ++i)
      if (!isAsciiDigit(text[i])) return 0;
  }
  const int year = digitsAt(text, 0, 4);
  const int month = digitsAt(text, 4, 2);
  const int day = digitsAt(text, 6, 2);
  const int hour = digitsAt(text, 9, 2);
  const int minute = digitsAt(text, 11, 2);
  const int second = digitsAt(text, 13, 2);
  if (month < 1 || month > 12 || day < 1 || day > civil::daysInMonth(year, month)) return 0;
  if (hour > 23 || minute > 59 || second > 59) return 0;
  const int64_t seconds =
      civil::daysFromDate(year, month, day) * civil::kSecondsPerDay + hour * 3600 + minute * 60 + second;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * kMicrosPerSecond;
}
