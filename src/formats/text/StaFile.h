#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/text/SerialLineBuffer.h"

class MessageBase;

// The serial trace analyser format (STA): a numbered listing of the plain data of one serial
// line, in a text file (CR LF line ends). Every line of the device becomes one file line:
//
//   0000000 DD.MM.YYYY hh:mm:ss.t  | text of the line
//   0000001 DD.MM.YYYY hh:mm:ss.t  ========== Marker 3 ==========
//
// The number counts the file lines from 0 across every file of a split conversion (seven
// digits, more when it grows past them); the time (tenths of a second, in the conversion's
// zone) is that of the chunk that began the line; the text is the line's bytes without their
// line end (CR, LF or CR LF), so no byte of the data ends a file line early. A marker writes
// the held bytes as a line of their own and then its separator line.
//
// Only serial chunks of plain data (protocol none) are written; chunks the logger decoded as
// another protocol are reported as invalid. Markers are reported to the listeners also before
// the file has started, but written only after. Held bytes are written at close, and as a line
// of their own when more than kMaxHeldLine of them wait for a line end as the next chunk
// comes, so that a line that never ends does not grow without bound.
class StaFile : public TraceFileBase {
 public:
  static const FormatInfo& formatDescription();

  StaFile();

  bool close() override;
  // The bytes in the file plus, while bytes are held, their size and an allowance for the
  // head of the line they will become: a file whose only data is held is not empty.
  uint64_t getFileSize() const override;
  void write(const MessageBase& message) override;

  static constexpr size_t kMaxHeldLine = 64 * 1024;
  // The allowance for a held line's head in the size.
  static constexpr uint64_t kHeldLineAllowance = 28;

 private:
  void writeLine(uint64_t timeStamp, std::string_view text);
  // Writes the number and time columns of a line, with the blanks after them, at p; their end.
  char* putLineHead(char* p, uint64_t timeStamp);
  // Room of those columns: a 64-bit number, a blank, the time and a blank.
  static constexpr size_t kLineHeadRoom = 20 + 1 + kDisplayTimeCapacity + 1;

  SerialLineBuffer lineBuffer_;
  uint16_t lastChannel_ = 0;
  uint64_t lineStartTime_ = 0;  // UTC µs of the chunk that began the held line
  uint64_t lineCount_ = 0;      // file lines written, over every file of the writer
};
