#pragma once

#include <cstdint>
#include <string>

// One time-zone rule of the POSIX TZ kind, evaluated for any year.
//
// Loggers report their zone as a standard POSIX TZ text, with offsets counted west of UTC:
//   std offset [dst [offset] [,start[/time],end[/time]]]
// translate() turns that text into the form this class reads: offsets east of UTC and the DST
// offset as an adjustment to standard time, for example
//   CET-1CEST,M3.5.0,M10.5.0/3   ->  CET+1CEST+1,M3.5.0,M10.5.0/3
//   <+0545>-5:45                 ->  <+0545>+5:45
// Names are letters, or any of letters, digits, "+" and "-" in angle brackets. Rules are
// Mm.w.d (week 5 = last), Jn (1-365, 29 February never counted) or n (0-365, counted), each with
// an optional time of day [+-]h[:mm[:ss]] of up to 167 hours either way (default 02:00).
//
// Every text that cannot be read raises QDException "TZ string not POSIX conform".
class PosixTimeZone {
 public:
  static std::string translate(const std::string& posixText);

  // Reads the translated form.
  explicit PosixTimeZone(const std::string& translatedText);

  bool hasDst() const { return hasDst_; }
  // Seconds east of UTC of standard time.
  int32_t baseUtcOffset() const { return baseOffset_; }
  // Seconds added to the base offset while DST is in force (may be 0 or negative).
  int32_t dstAdjustment() const { return dstAdjustment_; }
  const std::string& stdName() const { return stdName_; }
  const std::string& dstName() const { return dstName_; }

  // Local wall-clock time (seconds since 1970 of the local calendar) at which DST starts in
  // that year, in standard time, and at which it ends, in DST. Only meaningful with DST.
  int64_t dstLocalStartTime(int64_t year) const;
  int64_t dstLocalEndTime(int64_t year) const;

 private:
  struct Rule {
    enum class Kind { MonthWeekDay, JulianNoLeap, DayOfYear } kind = Kind::MonthWeekDay;
    int month = 0;    // Mm.w.d: 1-12
    int week = 0;     // Mm.w.d: 1-5
    int weekday = 0;  // Mm.w.d: 0-6, 0 = Sunday
    int day = 0;      // Jn: 1-365; n: 0-365
    int32_t time = 2 * 3600;
  };

  static Rule parseRule(const std::string& text, size_t& pos);
  static int64_t ruleDay(const Rule& rule, int64_t year);

  std::string stdName_;
  std::string dstName_;
  bool hasDst_ = false;
  int32_t baseOffset_ = 0;
  int32_t dstAdjustment_ = 0;
  Rule start_;
  Rule end_;
};
