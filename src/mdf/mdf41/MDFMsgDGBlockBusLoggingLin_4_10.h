#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

class MessageBase;

// LIN records of one LIN channel by kind, source bus type LIN, acquisition name "LIN<c>":
// frames ("LIN_Frame", 37-byte records), frames whose last byte is no checksum of their data
// ("LIN_ChecksumError", the same layout), wake-ups ("LIN_WakeUp", 9 bytes), reception errors
// ("LIN_ReceiveError", 10 bytes) and headers that got no response ("LIN_TransmissionError",
// 10 bytes). The manager sorts the records (LINTraceMessage::getFrameKind).
//
// Frame and checksum-error record after the time stamp:
//   8  1 BusChannel             LIN channel + 1
//   9  1 ID                     frame identifier, 6 bits
//   10 1 ReceivedDataByteCount  data bytes of the frame (the bytes held but the checksum, at
//                               most 8: a message holding more keeps its first 8)
//   11 8 BreakLength            break time in ns
//   19 8 BreakDelimiterLength   break-delimiter time in ns
//   27 1 DataLength             as ReceivedDataByteCount
//   28 8 DataBytes              maximum-length byte array, its length from DataLength
//   36 1 Checksum               the checksum byte as received (the last byte held)
// Reception-error and transmission-error records: BusChannel, ID (the identifier byte's 6
// bits); wake-up records: BusChannel only.
class MDFMsgDGBlockBusLoggingLin_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kFrames = 0;
  static constexpr uint32_t kWakeUps = 1;
  static constexpr uint32_t kReceiveErrors = 2;
  static constexpr uint32_t kChecksumErrors = 3;
  static constexpr uint32_t kTransmissionErrors = 4;
  static constexpr uint32_t kFrameBytes = 37;
  static constexpr uint32_t kEventBytes = 9;
  static constexpr uint32_t kErrorBytes = 10;

  MDFMsgDGBlockBusLoggingLin_4_10(const MessageBase& message, std::string networkName, uint32_t groupKind,
                                  const LogInstance* creator, std::ostream* sink = nullptr,
                                  std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // The group's record size; 0 and "Wrong trace message" for another class or channel.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // Another class is logged ("cannot cast message ") and leaves a group of channel 0 that takes
  // no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override;

  uint32_t getGroupKind() const { return groupKind_; }

private:
  // Whether the kind's records have the frame's members, only the identifier, or neither.
  bool hasFrameMembers() const { return groupKind_ == kFrames || groupKind_ == kChecksumErrors; }
  bool hasIdOnly() const { return groupKind_ == kReceiveErrors || groupKind_ == kTransmissionErrors; }
  uint32_t recordBytes() const;

  uint32_t groupKind_;
  bool usable_ = false;
};
