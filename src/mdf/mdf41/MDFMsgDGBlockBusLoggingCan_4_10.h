#pragma once

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"
#include "messages/can/CANExtTraceMessage.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

class MessageBase;

namespace mdf41::buslogcan {

// The bus's code for a data length of at most 64, as the message gives it, read from a table:
// the length itself up to 8, then the smallest CAN FD size that holds the data.
inline constexpr auto kDlcCodes = [] {
  std::array<uint8_t, CANTraceMessageBase::kMaxDataLength + 1> codes{};
  constexpr uint8_t kFdSizes[] = {12, 16, 20, 24, 32, 48};
  for (std::size_t length = 0; length < codes.size(); ++length) {
    uint8_t code = 15;
    if (length <= 8) {
      code = static_cast<uint8_t>(length);
    } else {
      for (uint8_t i = 0; i < sizeof kFdSizes; ++i) {
        if (length <= kFdSizes[i]) {
          code = static_cast<uint8_t>(9 + i);
          break;
        }
      }
    }
    codes[length] = code;
  }
  return codes;
}();

inline uint8_t dlcCode(uint8_t length) { return length < kDlcCodes.size() ? kDlcCodes[length] : 15; }

// The 8 DataBytes of a classic record at out: the first stored (at most 8) of data, then zeros.
// data has room for 8 bytes however few it holds (a frame keeps room for 64).
inline void putClassicPayload(uint8_t* out, const uint8_t* data, uint8_t stored) {
  static_assert(CANTraceMessageBase::kMaxDataLength >= 8, "a frame's data has room for 8 bytes");
  if constexpr (std::endian::native == std::endian::little) {
    // One load, a mask and one store: the lengths of a trace vary from frame to frame, and a
    // copy of a varying length costs a call and a branch that goes either way.
    uint64_t bytes;
    std::memcpy(&bytes, data, sizeof bytes);
    bytes &= stored >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * stored)) - 1;
    std::memcpy(out, &bytes, sizeof bytes);
  } else {
    for (uint8_t i = 0; i < 8; ++i) out[i] = i < stored ? data[i] : 0;
  }
}

} // namespace mdf41::buslogcan

// Classic CAN data frames ("CAN_DataFrame", 24-byte records) or CAN error frames
// ("CAN_ErrorFrame", 9-byte records) of one logger channel, source bus type CAN, acquisition
// name "CAN<c>".
//
// Data frame record after the time stamp:
//   8  1 BusChannel   logger channel + 1
//   9  4 ID           11 or 29 bits, no flag bits
//   13 1 DLC          the bus's code for the data length
//   14 1 DataLength   bytes stored in DataBytes (at most 8)
//   15 8 DataBytes    maximum-length byte array, its length from DataLength; zero-filled
//   23 1 bit 0 IDE (extended identifier), bits 1-2 Dir (0 "Rx", 1 "Tx", 2 "TxRq" by its value
//        table), bits 3-7 zero
// Error frame record: BusChannel only.
//
// A classic frame carries at most 8 data bytes; a record of a longer one keeps its first 8
// and says 8 in DataLength (DLC keeps the code of the frame's length), so a reader never takes
// bytes from behind the member.
class MDFMsgDGBlockBusLoggingCan_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kDataFrames = 0;
  static constexpr uint32_t kErrorFrames = 1;
  static constexpr uint32_t kDataFrameBytes = 24;
  static constexpr uint32_t kErrorFrameBytes = 9;
  // Data bytes a classic frame's record holds.
  static constexpr uint8_t kClassicPayload = 8;

  // Sets the group up from the first message of its kind (see setup).
  MDFMsgDGBlockBusLoggingCan_4_10(const MessageBase& message, std::string networkName, uint32_t groupKind,
                                  const LogInstance* creator, std::ostream* sink = nullptr,
                                  std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // A CAN record of the group's channel as one record: 24 (data frames) or 9 (error frames);
  // 0 and "Wrong trace message" for another class or channel.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  // The same for a frame already known to be a CAN record (the path every frame takes).
  uint64_t addFrame(const CANExtTraceMessage& can, uint64_t timeStamp);
  // The channel group from a CAN record; another class is logged ("cannot cast message ") and
  // leaves a group of channel 0 that takes no records.
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositionsWithLengthLinks(position); }

  uint32_t getGroupKind() const { return groupKind_; }

private:
  uint32_t groupKind_;
  bool usable_ = false;
};

// CAN FD frames ("CAN_DataFrame", 24-byte records) of one logger channel, source bus type CAN,
// acquisition name "CANFD<c>". The payload lives in the group's signal data.
//
// Record after the time stamp:
//   8  1 BusChannel   logger channel + 1
//   9  4 ID           11 or 29 bits, no flag bits
//   13 1 DLC          the bus's code for the data length
//   14 1 DataLength   data bytes (0 to 64)
//   15 1 bit 0 IDE (extended identifier), bits 1-2 Dir (0 "Rx", 1 "Tx", 2 "TxRq"), bit 3 EDL
//        (always 1), bit 4 BRS, bit 5 ESI, bits 6-7 zero
//   16 8 DataBytes    offset of the payload value in the signal data
// Error frames belong to the error-frame group and are skipped here without a log line.
class MDFMsgDGBlockBusLoggingCanFD_4_10 : public MDFMsgDGBlockBusLoggingBase_4_10 {
public:
  static constexpr uint32_t kRecordBytes = 24;

  MDFMsgDGBlockBusLoggingCanFD_4_10(const MessageBase& message, std::string networkName, const LogInstance* creator,
                                    std::ostream* sink = nullptr,
                                    std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // 24 + the data length; 0 for an error frame, and 0 with "Wrong trace message" for another
  // class or channel.
  uint64_t addData(const MessageBase& message, uint64_t timeStamp) override;
  uint64_t addFrame(const CANExtTraceMessage& can, uint64_t timeStamp);
  bool setup(const MessageBase& message) override;
  void calcChannelPositions(int64_t& position) override { calcMemberPositionsWithVLSD(position); }

private:
  bool usable_ = false;
};

inline uint64_t MDFMsgDGBlockBusLoggingCan_4_10::addFrame(const CANExtTraceMessage& can, uint64_t timeStamp) {
  if (!usable_ || can.getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingCan_4_10::addData", "Wrong trace message");
    return 0;
  }
  if (groupKind_ == kErrorFrames) {
    RecordFields(startRecord(timeStamp, kErrorFrameBytes)).value(static_cast<uint64_t>(can.getChannel()) + 1, 1);
    return finishRecord(kErrorFrameBytes, 0);
  }
  // Every member is written, DataBytes zero behind the bytes the frame holds, so the record
  // needs no zeroing first.
  const uint8_t stored = can.getDlc() < kClassicPayload ? can.getDlc() : kClassicPayload;
  const auto flags = static_cast<uint8_t>((can.isExtendedId() ? 0x01 : 0) | can.getDirectionCode() << 1);
  uint8_t* record = startFilledRecord(timeStamp, kDataFrameBytes);
  RecordFields(record)
      .value(static_cast<uint64_t>(can.getChannel()) + 1, 1)
      .value(can.getId(), 4)
      .value(mdf41::buslogcan::dlcCode(can.getDlc()), 1)
      .value(stored, 1);
  mdf41::buslogcan::putClassicPayload(record + 7, can.getData(), stored);
  record[15] = flags;
  return finishRecord(kDataFrameBytes, 0);
}

inline uint64_t MDFMsgDGBlockBusLoggingCanFD_4_10::addFrame(const CANExtTraceMessage& can, uint64_t timeStamp) {
  if (!usable_ || can.getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingCanFD_4_10::addData", "Wrong trace message");
    return 0;
  }
  if (can.getCanMessageType() == CAN_FRAME_ERROR) {
    return 0;
  }
  auto flags = static_cast<uint8_t>(0x08 | can.getDirectionCode() << 1);  // EDL, Dir
  if (can.isExtendedId()) flags |= 0x01;
  if (can.isBitRateSwitch()) flags |= 0x10;
  if (can.isErrorStateIndicator()) flags |= 0x20;
  const uint8_t length = can.getDlc();
  // Every member is written (the payload's offset last), so the record needs no zeroing first.
  RecordFields record(startFilledRecord(timeStamp, kRecordBytes));
  record.value(static_cast<uint64_t>(can.getChannel()) + 1, 1)
      .value(can.getId(), 4)
      .value(mdf41::buslogcan::dlcCode(length), 1)
      .value(length, 1)
      .value(flags, 1);
  static_assert(CANTraceMessageBase::kMaxDataLength >= mdf41::MDFStreamVLSDChannel::kFixedCopy,
                "a frame's data holds the fixed copy");
  appendPayloadFrom64(record, can.getData(), length);
  return finishRecord(kRecordBytes, length);
}
