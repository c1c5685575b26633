#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/MessageTextFormatter.h"

class MessageBase;

// The CANCorder text format (CR LF line ends): a header of comment lines, then one line per CAN
// data frame, error frame and marker:
//
//   // Tracefile imported from CANCorder device on
//   // Tue Mar 03 14:05:09 2020                      (when the file was written)
//   // Tracerecord from FERROWYN data logger
//   // Number of records : 3                         (20 columns, filled at close)
//   // Trace duration    : 0:00:02                   (20 columns, filled at close)
//   // Started trace at  : Tue Mar 03 12:00:00 2020  (the first record's whole second)
//   // Stopped trace at  : Tue Mar 03 12:00:02 2020  (30 columns, filled at close; the
//                                                     blanks left over stay as a line)
//   00:00:00.512.3 CAN1 Rx ---- Pre       123  01 02 a0
//   00:00:01.000.0 Event Marker
//   00:00:02.250.0 CAN2 Tx ---- Post      1fffffff  ff
//
// The time column is the time since the first record's whole second: hours (two digits or
// more), minutes, seconds, milliseconds and the 100-us digit. Clock times are in the writer's
// zone in the C library's asctime form with a two-digit day. The phase column reads "Pre"
// until the first marker line of the writer and "Post" after it, across split files.
//
// A marker is a record like a frame: it may start the file. Marker numbers other than 0 go to
// the listeners. Transmit requests and messages of other IDs are dropped without a report.
// Each file of a split counts its own records; a file in which no record was written gets no
// header and nothing is written into it at close.
class CANCorderFile : public TraceFileBase {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  CANCorderFile();

  void write(const MessageBase& message) override;
  // Fills the header's count, duration and stop time, then finishes the file.
  bool close() override;

 private:
  void writeHeader();
  // Appends "Www Mmm DD hh:mm:ss YYYY" of the whole UTC second in the writer's zone (UTC when
  // the zone cannot convert it); false, and nothing appended, when no calendar time exists.
  bool clockTimeText(uint64_t second, TextLine& out);
  // Replaces the blanks of a header field from its start; a text longer than the field is
  // refused, never cut.
  void fillField(uint64_t position, size_t width, const TextLine& text);

  bool postMarker_ = false;  // a marker line was written: the phase column reads "Post"
  uint64_t recordCount_ = 0;  // record lines of the current file
  uint64_t recordCountPosition_ = 0;
  uint64_t durationPosition_ = 0;
  uint64_t stopTimePosition_ = 0;
  TextLine line_;  // reused from line to line
};
