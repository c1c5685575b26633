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

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "common/TimeStampTexts.h"
#include "conversion/text/TextAppend.h"
#include "conversion/text/TextLine.h"

class MessageBase;

// The time column of time stamps in one zone, with the calendar text of the last second shown
// kept, so that the many time columns of one second take the zone's rules once. Its owner calls
// it from one thread at a time.
class TimeColumnCache {
 public:
  // Appends the time column (as MessageTextFormatter::formatTimeColumn with "." between the date
  // fields) of the time stamp in the zone. The zone is the one of the second kept: after a change
  // of zone, call reset first.
  void append(TextLine& out, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals);
  // Room put takes at most: the calendar text and "." with six decimals.
  static constexpr size_t kRoom = kCalendarTextCapacity + textappend::kFractionRoom;
  // The same written at p, where the caller made kRoom characters of room; the end of it. Inline
  // for the lines of the second kept, most of them.
  char* put(char* p, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals) {
    if (!valid_ || static_cast<uint32_t>(timeStamp / 1000000U) != second_ || !converted_ ||
        calendarSize_ > kCalendarBlock) {
      return putConverted(p, timeStamp, timeZone, decimals);
    }
    // The calendar text ("DD.MM.YYYY HH:MM:SS") is copied as a whole block of fixed size: a copy
    // of its exact size takes a string instruction, slower than the line's other pieces together.
    std::memcpy(p, calendar_, kCalendarBlock);
    return textappend::putFraction(p + calendarSize_, timeStamp,
                                   decimals < textappend::kMaxFractionDecimals ? decimals
                                                                               : textappend::kMaxFractionDecimals);
  }
  // Forgets the second kept.
  void reset() { valid_ = false; }

 private:
  // The copy of the calendar text, longer only for years past 9999.
  static constexpr size_t kCalendarBlock = 24;
  static_assert(kCalendarBlock <= kCalendarTextCapacity);

  // put for a second other than the one kept (which it converts and keeps), or one that cannot be
  // converted, or a calendar text longer than the block.
  char* putConverted(char* p, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals);

  // "DD.MM.YYYY HH:MM:SS" of the last second shown, or false when that second cannot be
  // converted.
  bool valid_ = false;
  bool converted_ = false;
  uint32_t second_ = 0;
  char calendar_[kCalendarTextCapacity] = {};
  uint8_t calendarSize_ = 0;
};

class MessageTextFormatter {
 public:
  MessageTextFormatter() = default;

  // A POSIX time-zone rule for the time columns of later lines; empty means UTC.
  void setFormatterTimeZone(const std::string& timeZone) {
    timeZone_ = timeZone;
    timeColumn_.reset();
  }
  const std::string& getFormatterTimeZone() const { return timeZone_; }

  // Fraction digits of the time column of most lines: 0 to 6 (4 after construction). A larger
  // number raises std::invalid_argument and keeps the setting.
  void setTimeStampDecimals(uint8_t decimals);
  uint8_t getTimeStampDecimals() const { return decimals_; }

  // Appends the message's line to out. Never fails for a well-formed message: an ID without a
  // kind of line, or a message object that is not the class its ID stands for, gives the
  // not-supported line. True when the line may hold a text of the record copied as it is, and
  // with it the record's line ends; false when every byte of it is the formatter's own (numbers,
  // names from its tables, bytes in hexadecimal or printable ASCII), so that a caller who shows
  // the line as one line need not look for line ends.
  bool format(const MessageBase& message, TextLine& out);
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
  // The same two written at p, so that a line can take the room of its time column and its
  // fields at once: p has kTimeRoom characters of room for the time column; the end of it.
  static constexpr size_t kTimeRoom = TimeColumnCache::kRoom;
  char* putTime(char* p, uint64_t timeStamp) const { return timeColumn_.put(p, timeStamp, timeZone_, decimals_); }
  char* putTime4(char* p, uint64_t timeStamp) const { return timeColumn_.put(p, timeStamp, timeZone_, 4); }

  // For line writers: the line being written copies a text of the record as it is (for kinds
  // whose lines do so only for some records).
  void noteRecordedText() { recordedText_ = true; }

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
  void appendCachedTime(TextLine& out, uint64_t timeStamp, uint8_t decimals) const {
    timeColumn_.append(out, timeStamp, timeZone_, decimals);
  }

  // Kept per formatter, as its owner is one thread at a time.
  mutable TimeColumnCache timeColumn_;

  std::map<uint8_t, uint8_t> xcpIntelByteOrder_;
  std::map<uint8_t, uint8_t> xcpConnectPending_;
  std::string timeZone_;
  uint8_t decimals_ = 4;
  // Whether the line being written copies a recorded text (what format returns).
  bool recordedText_ = false;
};
