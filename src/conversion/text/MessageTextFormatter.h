#pragma once

// One line of text in fixed columns for every trace message: the body of the ASCII trace
// format, the marker lines of the serial-debug format, the message converter's text and the
// trace viewer's. Each line is
//
//   DD.MM.YYYY HH:MM:SS.FFFF  TAG         | fields
//
// the time column (in the formatter's zone, UTC when none is set), two blanks, a tag naming the
// kind of record (most are 12 characters; channels count from 1), "| " and the record's fields.
// Lines carry no line end. A message ID without a kind of line gives the not-supported line.
//
// Each owner (a writer, the message converter, the trace viewer) holds its own formatter: the
// XCP lines learn each ECU's byte order from the stream of messages shown so far. A formatter
// has no lock; its owner calls it from one thread at a time.

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <string>

#include "common/TimeStampTexts.h"

class MessageBase;

// Where lines are written: the caller's buffer, reused from line to line.
using TextLine = fmt::memory_buffer;

class MessageTextFormatter {
 public:
  MessageTextFormatter() = default;

  // A POSIX time-zone rule for the time columns of later lines; empty means UTC.
  void setFormatterTimeZone(const std::string& timeZone) {
    timeZone_ = timeZone;
    cachedSecondValid_ = false;
  }
  const std::string& getFormatterTimeZone() const { return timeZone_; }

  // Fraction digits of the time column of most lines: 0 to 6 (4 after construction). A larger
  // number raises std::invalid_argument and keeps the setting.
  void setTimeStampDecimals(uint8_t decimals);
  uint8_t getTimeStampDecimals() const { return decimals_; }

  // Appends the message's line to out. Never fails for a well-formed message: an ID without a
  // kind of line, or a message object that is not the class its ID stands for, gives the
  // not-supported line.
  void format(const MessageBase& message, TextLine& out);
  // The same line as a text.
  std::string format(const MessageBase& message);

  // Appends the time column of the time stamp (microseconds since 1970 UTC) in the zone with the
  // decimals (at most 6) and the date separator: "05.03.2021 14:07:09.0421". The fraction is
  // cut, never rounded; the seconds count as an unsigned 32-bit number. A time that the zone
  // cannot convert gives "[Corrupted time]".
  static void formatTimeColumn(TextLine& out, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals,
                               char dateSeparator);
  // The time column with the formatter's zone and decimals and "." (what most lines begin with).
  // The calendar text of the last second shown is kept, so that the many lines of one second
  // take the zone's rules once.
  void appendTime(TextLine& out, uint64_t timeStamp) const { appendCachedTime(out, timeStamp, decimals_); }
  // The time column with the formatter's zone, 4 decimals and "." whatever the decimals.
  void appendTime4(TextLine& out, uint64_t timeStamp) const { appendCachedTime(out, timeStamp, 4); }

  // The low 48 bits as six lower-case hexadecimal bytes joined by ":", most significant first.
  static std::string formatMacAddress(uint64_t address);

  // The version of the ASCII text format that its writer puts into its header.
  static std::string getTextFormatVersion();

  // Byte order that each XCP ECU announced in its answer to CONNECT: 1 least significant byte
  // first, 0 (and no entry) most significant first.
  std::map<uint8_t, uint8_t>& xcpIntelByteOrder() { return xcpIntelByteOrder_; }
  // Whether the last XCP command of each ECU shown was CONNECT.
  std::map<uint8_t, uint8_t>& xcpConnectPending() { return xcpConnectPending_; }

 private:
  void appendCachedTime(TextLine& out, uint64_t timeStamp, uint8_t decimals) const;

  // "DD.MM.YYYY HH:MM:SS" of the last second shown in the zone, or false when that second
  // cannot be converted; kept per formatter, as its owner is one thread at a time.
  mutable bool cachedSecondValid_ = false;
  mutable bool cachedSecondConverted_ = false;
  mutable uint32_t cachedSecond_ = 0;
  mutable char cachedCalendar_[kCalendarTextCapacity] = {};
  mutable uint8_t cachedCalendarSize_ = 0;

  std::map<uint8_t, uint8_t> xcpIntelByteOrder_;
  std::map<uint8_t, uint8_t> xcpConnectPending_;
  std::string timeZone_;
  uint8_t decimals_ = 4;
};
