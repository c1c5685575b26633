#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/text/MessageTextFormatter.h"
#include "formats/text/SerialLineBuffer.h"

class MessageBase;

// The serial debug format (SERIAL_DEBUG): the data of serial lines and terminals as whole text
// lines, in a text file (CR LF line ends). The logger records such data in chunks that do not
// follow line boundaries; the writer joins the chunks of one channel and writes one line per
// line of the device:
//
//   DD.MM.YYYY hh:mm:ss.ffff  SERIAL #N   | text of the line
//   DD.MM.YYYY hh:mm:ss.ffff     TTY #N   | text of the line
//   <marker line of the message text renderer>
//
// The time is that of the chunk that began the line (four fraction digits, in the conversion's
// zone), N the channel counted from 1. The text is the line's bytes as received, without its
// line end (CR, LF or CR LF); so no byte of the data can end a line of the file early.
//
// A change of channel (a serial line and a terminal of the same number are two channels), or
// more than 1024 bytes held without a line end when the next chunk arrives, writes the held
// bytes as a line of their own, with the tag and number of the channel they came from; close
// writes them too, so the end of a recording is not lost. Markers before the first serial or
// terminal chunk of a file are left out and not reported. Other messages are dropped.
class SerialDebugFile : public TraceFileBase {
 public:
  static const FormatInfo& formatDescription();

  SerialDebugFile();

  // Writes the held bytes as the last line first.
  bool close() override;
  // The bytes in the file plus, while bytes are held, their size and the room of the head
  // and line end of the line they will become: a file whose only data is held is not empty.
  uint64_t getFileSize() const override;
  void write(const MessageBase& message) override;
  // The marker lines use the zone too.
  void setTimeZone(const std::string& timeZone) override;

  // Held bytes above this size are written as a line before the next chunk is added.
  static constexpr size_t kMaxHeldLine = 1024;

 private:
  // Writes the held bytes as one line.
  void flushLine();
  // A line of the text held followed by part.
  void writeDataLine(std::string_view held, std::string_view part, bool tty, int32_t channel);

  // Room of a line's head and line end: the time, the tag, a channel number of up to three
  // digits, the bar and CR LF.
  static constexpr uint64_t kLineFrame = 24 + 10 + 3 + 5 + 2;

  SerialLineBuffer lineBuffer_;
  int32_t lastChannel_ = -1;
  bool lastTty_ = false;  // the held bytes came from a terminal
  uint64_t lineStartTime_ = 0;  // UTC µs of the chunk that began the held line
  MessageTextFormatter formatter_;
  TextLine markerLine_;
};
