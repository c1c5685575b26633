#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// FlexRay frames ("FLX_Frame"), null frames ("FLX_NullFrame"), error frames ("FLX_ErrorFrame")
// or symbols ("FLX_Symbol") of one FlexRay channel byte c (bit 0 channel A/B, bits 1-7 the
// logger channel), 25-byte records, source bus type FlexRay, acquisition name "FLEXRAY<c>". The
// payload lives in the group's signal data.
//
// Record after the time stamp:
//   8  1 BusChannel           logger channel + 1 (c >> 1, plus 1)
//   9  2 ID                   frame id, 11 bits
//   11 2 HeaderCRC            11 bits
//   13   bits 0-5 Cycle, bit 6 FlxChannel (0 "A", 1 "B"), bit 7 NullFrameFlag
//   14   bit 0 StartUpFrameFlag, bit 1 SyncFrameFlag, bit 2 PayloadPreambleFlag,
//        bits 3-4 symbol code (1 CAS, 2 MTS, 3 WUS, 0 otherwise; a member only in "FLX_Symbol")
//   15 1 PayloadLength        payload words held
//   16 1 DataLength           payload bytes (2 per word)
//   17 8 DataBytes            offset of the payload value in the signal data
class MDFMsgDGBlockBusLoggingFlexRay_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kFrames = 0;
  static constexpr uint32_t kNullFrames = 1;
  static constexpr uint32_t kErrorFrames = 2;
  static constexpr uint32_t kSymbols = 3;
  static constexpr uint32_t kRecordBytes = 25;

  // A group kind other than the four is taken as frames.
  MDFMsgDGBlockBusLoggingFlexRay_4_10(const MessageBase& message, std::string networkName, uint32_t groupKind,
                                      const LogInstance* creator, std::ostream* sink = nullptr,
                                      std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // 25 + the payload bytes; 0 and "Wrong trace message" for another class or channel byte.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // Another class is logged ("cannot cast message ") and leaves a group of channel 0 that takes
  // no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositionsWithVLSD(position); }

  uint32_t getGroupKind() const { return groupKind_; }

private:
  uint32_t groupKind_;
  bool usable_ = false;
};
