#pragma once

#include <cstdint>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/ITimeStampDigitsTarget.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/MessageTextFormatter.h"

class MessageBase;

// The maker's own ASCII trace format (QDASC): a text file (CR LF line ends) with one line per
// message of any bus, each line as the message text renderer writes it, after one header line
// per file:
//
//   <time of the file's first message, 4 digits>  SYSTEM MSG  | [VERSION] Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2
//   <line of a message>
//   ...
//
// The header is the line of a VERSION system message; so every line of the file has the
// renderer's form "time  TAG | fields". A message line never spans two lines of the file: a CR
// or LF that a recorded text brings into it is shown as ".", as the renderer shows other
// bytes it cannot print.
//
// The writer takes every message it is given and reports none as invalid. Markers before the
// first other message of a file are left out (and not reported), so that a file opened only by
// markers stays empty; a marker after it gets its line and is reported to the listeners.
// Every file of a split conversion starts with its own header, stamped with its first message.
class QdASCIIFile : public TraceFileBase, public ostrelin::ITimeStampDigitsTarget {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();
  // The text of the header line after its "[VERSION] ".
  static std::string headerText();

  QdASCIIFile();

  void write(const MessageBase& message) override;
  // The zone of the lines' time column as well: later lines are in local time by the POSIX
  // rule, UTC when empty.
  void setTimeZone(const std::string& timeZone) override;

  // Appends text to the file as it is, without a line end (an LF in it is stored as CR LF).
  void writeText(std::string text);
  // Fraction digits of the time column of the lines that the renderer writes with the
  // configured count (most bus messages): 4 or 6, from the client setting for six-digit time
  // stamps. The header, marker and system lines keep 4. False, and no change, above 6.
  bool setTimeStampDigits(uint8_t digits);
  // The same for the writer manager; a count outside 0 to 6 changes nothing.
  void setTimeStampFractionDigits(int32_t digits) override;

 private:
  // Appends the rendered line in line_ with its line end, keeping it one line.
  void writeLine();

  MessageTextFormatter formatter_;
  TextLine line_;  // reused from line to line
};
