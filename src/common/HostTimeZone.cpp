#include "common/HostTimeZone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Zone files are a few KiB; anything much larger is not one.
constexpr size_t kMaxZoneFileSize = 1 << 20;

// Offsets are read as [+-]hh[:mm[:ss]] with at most 24 hours.
constexpr int32_t kMaxOffsetSeconds = 24 * 3600 + 59 * 60 + 59;

class RuleScanner {
 public:
  explicit RuleScanner(std::string_view text) : s_(text) {}

  bool atEnd() const { return i_ >= s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[i_]; }
  bool accept(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }

  // A zone name of at least three characters: letters, or anything but ">" inside "<...>".
  bool name() {
    if (accept('<')) {
      size_t close = s_.find('>', i_);
      if (close == std::string_view::npos || close - i_ < 3) return false;
      i_ = close + 1;
      return true;
    }
    size_t start = i_;
    while (!atEnd() && ((peek() >= 'A' && peek() <= 'Z') || (peek() >= 'a' && peek() <= 'z'))) ++i_;
    return i_ - start >= 3;
  }

  bool number(int maxValue, int& value) {
    size_t start = i_;
    value = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      value = value * 10 + (s_[i_++] - '0');
      if (value > maxValue) return false;
    }
    return i_ > start;
  }

  // [+-]hh[:mm[:ss]] in seconds; hours up to maxHours.
  bool duration(int maxHours, int32_t& seconds) {
    bool negative = false;
    if (peek() == '+' || peek() == '-') negative = s_[i_++] == '-';
    int h = 0, m = 0, sec = 0;
    if (!number(maxHours, h)) return false;
    if (accept(':')) {
      if (!number(59, m)) return false;
      if (accept(':') && !number(59, sec)) return false;
    }
    seconds = h * 3600 + m * 60 + sec;
    if (negative) seconds = -seconds;
    return true;
  }

  bool transition(PosixTransition& t) {
    if (accept('M')) {
      t.kind = PosixTransition::Kind::MonthWeekDay;
      if (!number(12, t.month) || t.month < 1 || !accept('.') || !number(5, t.week) || t.week < 1 ||
          !accept('.') || !number(6, t.weekday))
        return false;
    } else if (accept('J')) {
      t.kind = PosixTransition::Kind::Julian;
      if (!number(365, t.day) || t.day < 1) return false;
    } else {
      t.kind = PosixTransition::Kind::ZeroBasedDay;
      if (!number(365, t.day)) return false;
    }
    t.time = 7200;
    return !accept('/') || duration(167, t.time);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

uint32_t readBE32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// One TZif header and the size of the data block that follows it.
struct TzifBlock {
  uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
  uint64_t dataSize(size_t timeSize) const {
    return uint64_t(timecnt) * timeSize + timecnt + uint64_t(typecnt) * 6 + charcnt +
           uint64_t(leapcnt) * (timeSize + 4) + isstdcnt + isutcnt;
  }
};

constexpr size_t kTzifHeaderSize = 44;

std::optional<TzifBlock> readTzifHeader(std::string_view b, size_t at) {
  if (b.size() < kTzifHeaderSize || at > b.size() - kTzifHeaderSize || b.substr(at, 4) != "TZif")
    return std::nullopt;
  TzifBlock h{readBE32(b, at + 20), readBE32(b, at + 24), readBE32(b, at + 28),
              readBE32(b, at + 32), readBE32(b, at + 36), readBE32(b, at + 40)};
  if (h.typecnt == 0) return std::nullopt;
  return h;
}

// The standard offset in force after the last transition of a data block.
std::optional<PosixTimeZoneRule> ruleFromTypes(std::string_view b, size_t data, const TzifBlock& h, size_t timeSize) {
  const size_t typesAt = data + size_t(h.timecnt) * timeSize;
  const size_t infoAt = typesAt + h.timecnt;
  auto isDst = [&](uint32_t type) { return b[infoAt + type * 6 + 4] != 0; };
  uint32_t type = 0;
  for (uint32_t i = h.timecnt; i-- > 0;) {
    uint32_t t = uint8_t(b[typesAt + i]);
    if (t >= h.typecnt) return std::nullopt;
    if (!isDst(t)) {
      type = t;
      break;
    }
  }
  int32_t utoff = static_cast<int32_t>(readBE32(b, infoAt + type * 6));
  // Files may hold up to 26 hours; a rule states no more than 24:59:59.
  if (utoff < -kMaxOffsetSeconds || utoff > kMaxOffsetSeconds) return std::nullopt;
  PosixTimeZoneRule rule;
  rule.stdOffset = -utoff;
  return rule;
}

// Reads a regular file of at most kMaxZoneFileSize bytes.
bool readSmallFile(const std::string& path, std::string& content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxZoneFileSize;
  char buffer[8192];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(buffer, size_t(n));
    if (content.size() > kMaxZoneFileSize) ok = false;
  }
  ::close(fd);
  return ok;
}

// [-]h[:m] of a signed count of minutes, without padding.
void appendMinutes(std::string& out, int32_t minutes) {
  if (minutes < 0) out += '-';
  const int32_t a = std::abs(minutes);
  out += std::to_string(a / 60);
  if (a % 60 != 0) out += ':' + std::to_string(a % 60);
}

void appendTransition(std::string& out, const PosixTransition& t) {
  out += ',';
  switch (t.kind) {
    case PosixTransition::Kind::MonthWeekDay:
      out += 'M' + std::to_string(t.month) + '.' + std::to_string(t.week) + '.' + std::to_string(t.weekday);
      break;
    case PosixTransition::Kind::Julian:
      out += 'J' + std::to_string(t.day);
      break;
    case PosixTransition::Kind::ZeroBasedDay:
      out += std::to_string(t.day);
      break;
  }
  int32_t a = std::abs(t.time);
  out += '/';
  if (t.time < 0) out += '-';
  out += std::to_string(a / 3600) + ':' + std::to_string(a % 3600 / 60) + ':' + std::to_string(a % 60);
}

}  // namespace

std::optional<PosixTimeZoneRule> parsePosixTimeZoneRule(std::string_view text) {
  RuleScanner s(text);
  PosixTimeZoneRule rule;
  if (!s.name() || !s.duration(24, rule.stdOffset)) return std::nullopt;
  if (s.atEnd()) return rule;
  if (!s.name()) return std::nullopt;
  rule.hasDst = true;
  rule.dstOffset = rule.stdOffset - 3600;
  if (s.peek() != ',' && !s.atEnd() && !s.duration(24, rule.dstOffset)) return std::nullopt;
  // The default hour ahead may leave the range of offsets, which no rule can then state.
  if (std::abs(rule.dstOffset) > kMaxOffsetSeconds) return std::nullopt;
  if (s.accept(',')) {
    if (!s.transition(rule.dstStart) || !s.accept(',') || !s.transition(rule.dstEnd)) return std::nullopt;
  } else {
    // No rules given: the customary default of the C library.
    rule.dstStart = PosixTransition{PosixTransition::Kind::MonthWeekDay, 3, 2, 0, 0, 7200};
    rule.dstEnd = PosixTransition{PosixTransition::Kind::MonthWeekDay, 11, 1, 0, 0, 7200};
  }
  if (!s.atEnd()) return std::nullopt;
  return rule;
}

std::optional<PosixTimeZoneRule> readTzifRule(std::string_view b) {
  auto v1 = readTzifHeader(b, 0);
  if (!v1) return std::nullopt;
  const size_t v1Data = kTzifHeaderSize;
  if (v1->dataSize(4) > b.size() - v1Data) return std::nullopt;
  if (b[4] == '\0') return ruleFromTypes(b, v1Data, *v1, 4);  // version 1: no footer

  const size_t v2Header = v1Data + size_t(v1->dataSize(4));
  auto v2 = readTzifHeader(b, v2Header);
  if (!v2) return ruleFromTypes(b, v1Data, *v1, 4);
  const size_t v2Data = v2Header + kTzifHeaderSize;
  if (v2->dataSize(8) > b.size() - v2Data) return std::nullopt;
  const size_t footer = v2Data + size_t(v2->dataSize(8));
  if (footer < b.size() && b[footer] == '\n') {
    size_t close = b.find('\n', footer + 1);
    if (close != std::string_view::npos && close > footer + 1) {
      if (auto rule = parsePosixTimeZoneRule(b.substr(footer + 1, close - footer - 1))) return rule;
    }
  }
  return ruleFromTypes(b, v2Data, *v2, 8);
}

std::string formatPosixTimeZone(const PosixTimeZoneRule& rule) {
  // Minutes west of Greenwich of standard and of daylight time. Each is written from its own
  // signed total: hours and minutes of the two may differ in sign (standard +10:30, daylight
  // +11), and an offset under one hour needs its sign written by itself.
  const int32_t stdMinutes = rule.stdOffset / 60;
  std::string out = "XXX";
  appendMinutes(out, stdMinutes);
  const int32_t dstMinutes = rule.hasDst ? rule.dstOffset / 60 : stdMinutes;
  if (dstMinutes == stdMinutes) return out;
  out += "YYY";
  appendMinutes(out, dstMinutes);
  appendTransition(out, rule.dstStart);
  appendTransition(out, rule.dstEnd);
  return out;
}

std::string hostPosixTimeZone(const char* tzValue, const std::string& localTimePath, const std::string& zoneInfoDir) {
  static const std::string kUtc = "XXX0";
  std::string file = localTimePath;
  if (tzValue) {
    std::string_view tz = tzValue;
    if (tz.empty()) return kUtc;
    if (tz[0] != ':') {
      if (auto rule = parsePosixTimeZoneRule(tz)) return formatPosixTimeZone(*rule);
    } else {
      tz.remove_prefix(1);
    }
    if (!tz.empty()) file = tz[0] == '/' ? std::string(tz) : zoneInfoDir + "/" + std::string(tz);
  }
  std::string bytes;
  if (!readSmallFile(file, bytes)) return kUtc;
  auto rule = readTzifRule(bytes);
  return rule ? formatPosixTimeZone(*rule) : kUtc;
}
