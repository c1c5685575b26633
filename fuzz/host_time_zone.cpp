// The host's zone rule from outside bytes: the input is read as a zone file and as a POSIX TZ
// text. Whatever rule comes out is written in the placeholder form, which must read back as the
// same rule (offsets to the whole minute, as written) and which the time conversions must take,
// applying one of its two offsets.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/HostTimeZone.h"
#include "common/TimeZoneConversion.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool sameTransition(const PosixTransition& a, const PosixTransition& b) {
  if (a.kind != b.kind || a.time != b.time) return false;
  if (a.kind == PosixTransition::Kind::MonthWeekDay)
    return a.month == b.month && a.week == b.week && a.weekday == b.weekday;
  return a.day == b.day;
}

// The rule as the written form carries it: whole minutes, and no daylight part when daylight
// time has the standard offset.
PosixTimeZoneRule asWritten(const PosixTimeZoneRule& rule) {
  PosixTimeZoneRule r;
  r.stdOffset = rule.stdOffset / 60 * 60;
  if (rule.hasDst && rule.dstOffset / 60 * 60 != r.stdOffset) {
    r.hasDst = true;
    r.dstOffset = rule.dstOffset / 60 * 60;
    r.dstStart = rule.dstStart;
    r.dstEnd = rule.dstEnd;
  }
  return r;
}

void checkRule(const PosixTimeZoneRule& rule) {
  const std::string written = formatPosixTimeZone(rule);
  const auto back = parsePosixTimeZoneRule(written);
  check(back.has_value());
  const PosixTimeZoneRule expected = asWritten(rule);
  check(back->stdOffset == expected.stdOffset && back->hasDst == expected.hasDst);
  if (expected.hasDst) {
    check(back->dstOffset == expected.dstOffset);
    check(sameTransition(back->dstStart, expected.dstStart) && sameTransition(back->dstEnd, expected.dstEnd));
  }
  check(formatPosixTimeZone(*back) == written);

  // Midwinter and midsummer of 2024, and a time near the end of the C library's year range.
  for (int64_t t : {int64_t{1704110400}, int64_t{1719835200}, int64_t{4102444800}}) {
    std::tm local{};
    try {
      local = utcToLocalTime(t, written);
    } catch (...) {
      check(false);  // every written rule must be readable by the conversions
    }
    const long east = local.tm_gmtoff;
    check(east == -expected.stdOffset || (expected.hasDst && east == -expected.dstOffset));
    check(local.tm_isdst == 0 || (expected.hasDst && local.tm_isdst == 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto rule = readTzifRule(bytes)) checkRule(*rule);
  if (auto rule = parsePosixTimeZoneRule(bytes)) checkRule(*rule);
  return 0;
}
