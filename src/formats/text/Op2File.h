#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "client/base/MOSTPseudoMsgSettings.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/TraceFileBase.h"

class MarkerMessage;
class MessageBase;
class MOST25TraceControlMessage;
class MOST25TraceMessageBase;
class MOST25TraceStatusMessage;

// The binary log of a MOST25 bus analyser (OP2): fixed 44-byte records, little-endian, no
// header and no trailer. One record per MOST25 control frame and one per change of the ring's
// status (light and lock, MPR, SBC):
//
//    0   4  record number in the file, from 1
//    4   4  milliseconds since local midnight of the day of the file's first record (does not
//           wrap at the next midnight; kept to 32 bits)
//    8   1  2
//    9   1  0
//   10  34  body, bytes not named 0:
//           control frame: 10 1, 11 4, 12 source (2), 14 target (2), 16 RType,
//                          17 control data (17), 36 CRC (2), 38 and 39 transmission status
//           status change: 10 code (0x81 light on and locked, 0x83 light on and unlocked,
//                          0x82 light off), 11 1, then
//                            light/lock  12 code & 0x0F, 13 0
//                            MPR         12 MPR,         13 0x90
//                            SBC         12 SBC,         13 0x96
//
// A file starts with its first record; a split file numbers from 1 again and takes the
// midnight of its own first record. Markers are reported to the listeners always; with the
// MOST pseudo message active they are also written, once the file has started, as control
// frames of the configured addresses and function. A control frame with more control data
// than its 17 bytes is refused (notifyInvalidMessage), not cut; MOST25 data records and other
// IDs are dropped.
class Op2File : public TraceFileBase, public ostrelin::IPseudoMessageSettingsTarget {
 public:
  static const FormatInfo& formatDescription();

  static constexpr size_t kRecordSize = 44;
  static constexpr size_t kControlDataBytes = 17;

  Op2File();

  // Writes the records still gathered, then closes as the base does.
  bool close() override;
  // The file's bytes and the records still gathered.
  uint64_t getFileSize() const override;
  void write(const MessageBase& message) override;

  // The client's MOST pseudo message ("MOST-PseudoMessage"): whether markers are written, and
  // as which frame.
  void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) override { pseudoSettings_ = settings; }
  // A MOST25 log has no FlexRay frames.
  void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& /*settings*/) override {}

 private:
  void writeMost(const MOST25TraceMessageBase& message);
  void writeMarkerMessage(const MarkerMessage& marker);
  void writeStatus(const MOST25TraceStatusMessage& status);
  void startFile();
  // Room for the next record among the gathered ones, all 0. Made in place: a record put
  // together elsewhere and copied in was read back before its last bytes were stored.
  uint8_t* newRecord();
  // Fills the head of the record newRecord gave (number, time, 2, 0) and keeps it.
  void writeRecord(uint8_t* record);

  // Records go to the file a few dozen at a time: one each cost more than making it.
  static constexpr size_t kGatheredRecords = 64;
  std::array<uint8_t, kGatheredRecords * kRecordSize> gathered_{};
  size_t gatheredBytes_ = 0;
  uint32_t recordCount_ = 0;
  uint64_t dayStartMs_ = 0;   // local midnight of the file's first record, ms since 1970 UTC
  uint64_t messageTime_ = 0;  // µs, the record being written
  MOSTPseudoMsgSettings pseudoSettings_;
  // The ring status last written; a file starts from light off, unlocked, 255, 255.
  bool lastLight_ = false;
  bool lastLock_ = false;
  uint8_t lastMpr_ = 0;
  uint8_t lastSbc_ = 0;
  // Before the first file starts nothing was written: every status differs.
  bool statusKnown_ = false;
};
