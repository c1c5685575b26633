#pragma once

#include <cstdint>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/TXBLOCK.h"

class CANExtTraceMessage;
class MessageBase;

// The MDF 3.3 CAN logging file (format "MDF", ".log"): every CAN and CAN FD frame, without a
// database, as one fixed-size record of one data group.
//
// Layout, with T the size of the file comment (38 bytes):
//   0 identification   64 header   272 file comment   272+T data group (28)
//   300+T channel group (30)   330+T 71 channels of 228 bytes: "type", "can", "id", "dir",
//   "rtr", "dlc", "msg[0]" to "msg[63]", then the time channel "msgTime"
//   330+T+16188 its linear conversion (62 bytes, 10 µs ticks to "sec")   then the records
// Record (79 bytes, little-endian): record ID 0, type (bit 0 extended identifier, bit 1 CAN FD,
// bit 2 bit-rate switch, bit 3 error state indicator, bit 7 error frame; 0 for a standard classic
// data frame), can = channel + 1 (2), id without the extended flag (4; 0 for an error frame),
// dir (0 received, 1 transmitted, 2 transmit request), rtr 0 (the records do not tell remote
// frames), dlc = data bytes (at most 64; 0 for an error frame), msg (64, zero beyond dlc),
// msgTime (4, 10 µs ticks since the file's first frame).
//
// The header and channel blocks are written with the first frame, each record as its frame
// arrives; close stores the final number of records in the channel group. A file without frames
// stays empty. A frame more than 2^32 - 1 ticks after (or before) the first one, or beyond the
// 32-bit record count, ends the file: the listeners hear onNewFileRequired and the conversion
// continues in a new one. Without a listener such a frame is dropped with an error line.
class MDFFile : public TraceFileBase {
 public:
  static constexpr uint32_t kRecordSize = 79;
  static constexpr uint32_t kChannelCount = 71;
  static constexpr uint32_t kMostRecords = 0xFFFFFFFFu;

  static const FormatInfo& formatDescription();

  MDFFile();
  ~MDFFile() override;

  bool close() override;
  void write(const MessageBase& message) override;

  // A smaller record limit than the format's, for tests.
  void setMostRecords(uint32_t records) { mostRecords_ = records; }

 private:
  void writeHeader();
  bool startNewFile(uint64_t timeStamp);

  mdf_v3_30::CGBLOCK cgBlock_;
  mdf_v3_30::TXBLOCK fileComment_;
  uint64_t cgOffset_ = 0;
  uint32_t mostRecords_ = kMostRecords;
};
