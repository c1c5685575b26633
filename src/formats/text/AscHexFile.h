#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"

class MessageBase;

// The ASCII-hex format: the bytes of serial channels as a hexadecimal dump, one line per burst
// of received bytes (text file, CR LF line ends):
//
//   DD.MM.YYYY hh:mm:ss.ffff  SERIAL #<channel + 1>   | 41 54 0D 0A
//
// The time is that of the burst's first record (ffff in 100 us, writer's zone); the bytes are
// two upper-case hexadecimal digits each, one blank apart. A burst collects the records of one
// channel and ends when a record of another channel arrives, when it holds more than 50 bytes,
// or when a record comes more than 50 ms after (or any time before) the burst began; the
// record that ends it by size or age is part of it, so a line is never split and one long
// record makes one long line. close writes the burst still open.
//
// Markers are not written; every marker number but 0 goes to the listeners, also before the
// first serial record. Other messages are dropped without a report.
class AscHexFile : public TraceFileBase {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  AscHexFile();

  void write(const MessageBase& message) override;
  // Writes the open burst, then finishes the file.
  bool close() override;
  // True as soon as bytes are collected, before their line is written: the conversion asks
  // before it closes, and a file whose only burst is still open must not be dropped.
  bool hasData() const override;

 private:
  // Writes the collected bytes of the channel as one line and starts its next burst.
  void writeLine(uint8_t channel);

  struct Burst {
    std::string bytes;   // collected, not yet written
    uint64_t start = 0;  // time stamp of the burst's first record (UTC us); 0: none yet
  };
  // By channel number; at most the last record's channel holds bytes.
  std::array<Burst, 256> bursts_;
  uint8_t lastChannel_ = 0;
  std::string line_;  // reused from line to line
};
