#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// LIN frames ("LIN_Frame", 36-byte records), wake-ups ("LIN_WakeUp", 9 bytes) or receive errors
// ("LIN_ReceiveError", 9 bytes) of one LIN channel, source bus type LIN, acquisition name
// "LIN<c>".
//
// Frame record after the time stamp:
//   8  1 BusChannel             LIN channel + 1
//   9  1 ID                     frame identifier, 6 bits
//   10 1 ReceivedDataByteCount  data bytes of the frame (the bytes held but the checksum, at
//                               most 8: a message holding more keeps its first 8)
//   11 8 BreakLength            break time in ns
//   19 8 BreakDelimiterLength   break-delimiter time in ns
//   27 1 DataLength             as ReceivedDataByteCount
//   28 8 DataBytes              maximum-length byte array, its length from DataLength
// Wake-up and receive-error records: BusChannel only.
class MDFMsgDGBlockBusLoggingLin_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kFrames = 0;
  static constexpr uint32_t kWakeUps = 1;
  static constexpr uint32_t kReceiveErrors = 2;
  static constexpr uint32_t kFrameBytes = 36;
  static constexpr uint32_t kEventBytes = 9;

  MDFMsgDGBlockBusLoggingLin_4_10(const MessageBase& message, std::string networkName, uint32_t groupKind,
                                  const LogInstance* creator, std::ostream* sink = nullptr,
                                  std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // 36 (frames) or 9 (the other kinds); 0 and "Wrong trace message" for another class or channel.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // Another class is logged ("cannot cast message ") and leaves a group of channel 0 that takes
  // no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override;

  uint32_t getGroupKind() const { return groupKind_; }

private:
  uint32_t groupKind_;
  bool usable_ = false;
};
