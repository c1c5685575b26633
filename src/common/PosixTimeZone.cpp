#include "common/PosixTimeZone.h"

#include "common/CivilDate.h"
#include "common/StringUtils.h"
#include "messages/core/QDException.h"

namespace {

[[noreturn]] void notConform() { throw QDException() << "TZ string not POSIX conform"; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isOffsetChar(char c) { return isAsciiDigit(c) || c == '+' || c == '-' || c == ':'; }

// End of the zone name that starts at pos: a run of letters, or "<...>" holding letters, digits,
// "+" and "-". Returns pos when there is none.
size_t scanName(const std::string& s, size_t pos) {
  if (pos < s.size() && s[pos] == '<') {
    size_t i = pos + 1;
    while (i < s.size() && (isLetter(s[i]) || isAsciiDigit(s[i]) || s[i] == '+' || s[i] == '-')) ++i;
    if (i == pos + 1 || i >= s.size() || s[i] != '>') return pos;
    return i + 1;
  }
  size_t i = pos;
  while (i < s.size() && isLetter(s[i])) ++i;
  return i;
}

std::string nameText(const std::string& s, size_t begin, size_t end) {
  if (s[begin] == '<') return s.substr(begin + 1, end - begin - 2);
  return s.substr(begin, end - begin);
}

size_t scanOffsetChars(const std::string& s, size_t pos) {
  while (pos < s.size() && isOffsetChar(s[pos])) ++pos;
  return pos;
}

// Unsigned decimal of 1 to maxDigits digits at pos.
int readNumber(const std::string& s, size_t& pos, int maxDigits) {
  int value = 0;
  int digits = 0;
  while (pos < s.size() && isAsciiDigit(s[pos]) && digits < maxDigits) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0 || (pos < s.size() && isAsciiDigit(s[pos]))) notConform();
  return value;
}

// [+-]h[:mm[:ss]] in seconds; no sign counts as "+".
int32_t readOffset(const std::string& s, size_t& pos, int maxHours) {
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  const int hours = readNumber(s, pos, 3);
  int minutes = 0;
  int seconds = 0;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    minutes = readNumber(s, pos, 2);
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      seconds = readNumber(s, pos, 2);
    }
  }
  if (hours > maxHours || minutes > 59 || seconds > 59) notConform();
  const int32_t total = hours * 3600 + minutes * 60 + seconds;
  return negative ? -total : total;
}

// The whole text must be one offset.
int32_t offsetOfText(const std::string& text, int maxHours) {
  size_t pos = 0;
  const int32_t value = readOffset(text, pos, maxHours);
  if (pos != text.size()) notConform();
  return value;
}

// POSIX counts offsets west of UTC, the translated form east.
std::string flipSign(const std::string& offsetText) {
  std::string flipped = offsetText;
  if (flipped[0] == '-')
    flipped[0] = '+';
  else if (flipped[0] == '+')
    flipped[0] = '-';
  else
    flipped.insert(flipped.begin(), '-');
  return flipped;
}

std::string adjustmentText(int64_t seconds) {
  std::string text = seconds < 0 ? "-" : "+";
  if (seconds < 0) seconds = -seconds;
  text += std::to_string(seconds / 3600);
  if (seconds % 3600 > 0) {
    text += ':';
    text += std::to_string(seconds % 3600 / 60);
  }
  if (seconds % 60 > 0) {
    text += ':';
    text += std::to_string(seconds % 60);
  }
  return text;
}

// Offsets of standard and DST time: POSIX allows up to 24 hours; the adjustment between them
// can therefore reach twice that. Rule times reach a week either way.
constexpr int kMaxOffsetHours = 24;
constexpr int kMaxAdjustmentHours = 49;
constexpr int kMaxRuleTimeHours = 167;

}  // namespace

std::string PosixTimeZone::translate(const std::string& posixText) {
  const std::string& p = posixText;
  const size_t stdEnd = scanName(p, 0);
  if (stdEnd == 0) notConform();
  const size_t stdOffsetEnd = scanOffsetChars(p, stdEnd);
  if (stdOffsetEnd == stdEnd) notConform();
  const std::string stdOffsetText = p.substr(stdEnd, stdOffsetEnd - stdEnd);
  const int64_t stdWest = offsetOfText(stdOffsetText, kMaxOffsetHours);

  std::string result = p.substr(0, stdEnd) + flipSign(stdOffsetText);
  if (stdOffsetEnd == p.size()) return result;

  const size_t dstEnd = scanName(p, stdOffsetEnd);
  if (dstEnd == stdOffsetEnd) notConform();
  size_t pos = dstEnd;
  int64_t dstWest = stdWest - 3600;  // without an offset DST is one hour ahead of standard time
  if (pos < p.size() && p[pos] != ',') {
    const size_t dstOffsetEnd = scanOffsetChars(p, pos);
    if (dstOffsetEnd == pos) notConform();
    dstWest = offsetOfText(p.substr(pos, dstOffsetEnd - pos), kMaxOffsetHours);
    pos = dstOffsetEnd;
  }
  if (pos < p.size() && p[pos] != ',') notConform();
  // The adjustment is written even when it is 0: a DST offset equal to the standard one (or
  // "GMT0" after "IST-1") still names a DST period.
  result += p.substr(stdOffsetEnd, dstEnd - stdOffsetEnd) + adjustmentText(stdWest - dstWest);
  result += p.substr(pos);
  return result;
}

PosixTimeZone::PosixTimeZone(const std::string& translatedText) {
  const std::string& s = translatedText;
  size_t end = scanName(s, 0);
  if (end == 0) notConform();
  stdName_ = nameText(s, 0, end);
  size_t pos = end;
  baseOffset_ = readOffset(s, pos, kMaxOffsetHours);
  if (pos == s.size()) return;

  end = scanName(s, pos);
  if (end == pos) notConform();
  dstName_ = nameText(s, pos, end);
  pos = end;
  dstAdjustment_ = readOffset(s, pos, kMaxAdjustmentHours);
  // A DST period without rules has no start or end to evaluate.
  if (pos >= s.size() || s[pos] != ',') notConform();
  ++pos;
  start_ = parseRule(s, pos);
  if (pos >= s.size() || s[pos] != ',') notConform();
  ++pos;
  end_ = parseRule(s, pos);
  if (pos != s.size()) notConform();
  hasDst_ = true;
}

PosixTimeZone::Rule PosixTimeZone::parseRule(const std::string& s, size_t& pos) {
  Rule rule;
  if (pos >= s.size()) notConform();
  if (s[pos] == 'M') {
    ++pos;
    rule.kind = Rule::Kind::MonthWeekDay;
    rule.month = readNumber(s, pos, 2);
    if (pos >= s.size() || s[pos] != '.') notConform();
    ++pos;
    rule.week = readNumber(s, pos, 1);
    if (pos >= s.size() || s[pos] != '.') notConform();
    ++pos;
    rule.weekday = readNumber(s, pos, 1);
    if (rule.month < 1 || rule.month > 12 || rule.week < 1 || rule.week > 5 || rule.weekday > 6) notConform();
  } else if (s[pos] == 'J') {
    ++pos;
    rule.kind = Rule::Kind::JulianNoLeap;
    rule.day = readNumber(s, pos, 3);
    if (rule.day < 1 || rule.day > 365) notConform();
  } else if (isAsciiDigit(s[pos])) {
    rule.kind = Rule::Kind::DayOfYear;
    rule.day = readNumber(s, pos, 3);
    if (rule.day > 365) notConform();
  } else {
    notConform();
  }
  if (pos < s.size() && s[pos] == '/') {
    ++pos;
    rule.time = readOffset(s, pos, kMaxRuleTimeHours);
  }
  return rule;
}

int64_t PosixTimeZone::ruleDay(const Rule& rule, int64_t year) {
  const int64_t january1 = civil::daysFromDate(year, 1, 1);
  switch (rule.kind) {
    case Rule::Kind::JulianNoLeap:
      return january1 + rule.day - 1 + ((rule.day >= 60 && civil::isLeapYear(year)) ? 1 : 0);
    case Rule::Kind::DayOfYear:
      return january1 + rule.day;
    case Rule::Kind::MonthWeekDay:
      break;
  }
  const int64_t first = civil::daysFromDate(year, rule.month, 1);
  const int64_t last = first + civil::daysInMonth(year, rule.month) - 1;
  int64_t day = first + (rule.weekday - civil::weekday(first) + 7) % 7 + (rule.week - 1) * 7;
  while (day > last) day -= 7;  // week 5 means the last such weekday of the month
  return day;
}

int64_t PosixTimeZone::dstLocalStartTime(int64_t year) const {
  return ruleDay(start_, year) * civil::kSecondsPerDay + start_.time;
}

int64_t PosixTimeZone::dstLocalEndTime(int64_t year) const {
  return ruleDay(end_, year) * civil::kSecondsPerDay + end_.time;
}
