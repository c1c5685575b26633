#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"

class MessageBase;

// The APN format: the bytes of a serial channel exactly as received, in arrival order (a binary
// file: nothing is translated), with the time stamp of its record in front of every line of
// the carried protocol that begins with 0xAA or 0xBB:
//
//   DD.MM.YYYY hh:mm:ss.ffff <0xAA ... CR LF>      (ffff in 100 us, writer's zone, one blank)
//   <0x55 ... CR LF>                               (other lines: no time stamp)
//
// Lines of the stream end with CR LF inside the serial data; the writer adds no line ends and
// never changes, drops or reorders a byte. A line end split between two records (CR at the
// end of one, LF at the start of the next) still counts, and so does a line that begins a
// record. Records of every serial channel that reach the writer go into the one file.
//
// Markers are not written; their numbers go to the listeners once a serial record has started
// the file. Other messages are dropped without a report. The line state survives a split, so a
// file begun at a split carries on from where the previous one ended.
class APNFile : public TraceFileBase {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  APNFile();

  void write(const MessageBase& message) override;
  void setTimeZone(const std::string& timeZone) override;

 private:
  // Appends the record's bytes with its time text before each line that gets one.
  void writeRecord(const uint8_t* data, size_t size, uint64_t timeStamp);
  // The same for a piece of a record (1 to 64 bytes), assembled in place in the output in one
  // go; made says whether stamp_ holds the record's time text yet.
  void writePiece(const uint8_t* data, size_t size, uint64_t timeStamp, bool& made);

  // Makes stamp_ the time text of the time stamp and its blank, and fraction_ its fraction
  // digits.
  void makeStamp(uint64_t timeStamp);

  // The time text of the last stamp and its blank. A calendar time (stampSecondValid_) keeps
  // the fraction of the time it was made for: each copy gets fraction_ in its place.
  char stamp_[kDisplayTimeCapacity + 1] = {};
  size_t stampSize_ = 0;
  char fraction_[4] = {};  // units of 100 us, four digits
  bool stampSecondValid_ = false;  // stamp_ is a calendar time of stampSecond_ in the zone
  uint64_t stampSecond_ = 0;
  bool lineStart_ = true;   // the next byte begins a line of the stream (after CR LF)
  bool crPending_ = false;  // the last byte written was CR
};
