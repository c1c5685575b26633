/*
 * Lays out the record members of the classic, error-frame and CAN FD groups and feeds messages
 * into them. The constructor runs setup on the first message, which builds the group and decides
 * whether it may take records. addData then casts each message and hands it to addFrame in the
 * header, which checks usable_ and the channel. The member lists here and the writes in addFrame
 * describe one layout, so a change to one needs the same change in the other.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"

#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/can/CANExtTraceMessage.h"


namespace mdf41 {
namespace buslogcan {

// SI bus type of CAN.
constexpr uint8_t kBusTypeCan = 2;

constexpr const char* kBusChannelText = "Logical bus channel number the frame was received.";
constexpr const char* kIdText = "ID of CAN message.";
constexpr const char* kDlcText = "Data Length Code of CAN message.";
constexpr const char* kDataLengthText = "Data Length in byte of CAN message.";
constexpr const char* kPayloadText = "Payload of CAN message.";
constexpr const char* kIdeText = "Identifier Extension Bit.";
constexpr const char* kDirText = "Bit signal indicating the direction.";

} // namespace buslogcan
} // namespace mdf41

MDFMsgDGBlockBusLoggingCan_4_10::MDFMsgDGBlockBusLoggingCan_4_10(const MessageBase& message,
                                                                 std::string networkName, uint32_t groupKind,
                                                                 const LogInstance* creator, std::ostream* sink,
                                                                 std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit), groupKind_(groupKind) {
  // Qualified because a virtual call in a constructor does not reach a further derived class.
  // setup reads groupKind_, which the initializer list has set by now.
  MDFMsgDGBlockBusLoggingCan_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingCan_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogcan;
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingCan_4_10::setup", message);
  }
  const bool errorFrames = groupKind_ == kErrorFrames;
  // A failed cast still gives a complete group, on channel 0; usable_ then keeps the frames of the
  // real channel 0 out of it.
  setupGroup("CAN", errorFrames ? "CAN_ErrorFrame" : "CAN_DataFrame",
             errorFrames ? kErrorFrameBytes : kDataFrameBytes, kBusTypeCan, can != nullptr ? can->getChannel() : 0);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, kBusChannelText);
  if (!errorFrames) {
    addByteChannel(byteOffset, "ID", 4, kIdText);
    addByteChannel(byteOffset, "DLC", 1, kDlcText);
    addByteChannel(byteOffset, "DataLength", 1, kDataLengthText);
    // The payload takes its length from the member placed just before it, so DataLength has to
    // stay directly ahead. The eight bytes fill 15 to 22.
    addByteChannel(byteOffset, "DataBytes", MDFMsgDGBlockBusLoggingCan_4_10::kClassicPayload, kPayloadText, nullptr, ByteMember::Payload);
    uint8_t bitOffset = 0;
    // Bit members leave byteOffset alone: IDE and Dir share byte 23, the last of the 24 (8 + 1 + 4
    // + 1 + 1 + 8 + 1).
    addBitChannel(byteOffset, bitOffset, "IDE", 1, kIdeText);
    addBitChannel(byteOffset, bitOffset, "Dir", 2, kDirText, makeDirectionTable());
  }
  usable_ = can != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingCan_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* can = mdf41::messageAs<CANExtTraceMessage>(message);
  if (can == nullptr) {
    logError("MDFMsgDGBlockBusLoggingCan_4_10::addData", "Wrong trace message");
    return 0;
  }
  return addFrame(*can, timeStamp);
}

MDFMsgDGBlockBusLoggingCanFD_4_10::MDFMsgDGBlockBusLoggingCanFD_4_10(const MessageBase& message,
                                                                     std::string networkName,
                                                                     const LogInstance* creator, std::ostream* sink,
                                                                     std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit) {
  MDFMsgDGBlockBusLoggingCanFD_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingCanFD_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogcan;
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingCanFD_4_10::setup", message);
  }
  setupGroup("CANFD", "CAN_DataFrame", kRecordBytes, kBusTypeCan, can != nullptr ? can->getChannel() : 0);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, kBusChannelText);
  addByteChannel(byteOffset, "ID", 4, kIdText);
  addByteChannel(byteOffset, "DLC", 1, kDlcText);
  addByteChannel(byteOffset, "DataLength", 1, kDataLengthText);
  uint8_t bitOffset = 0;
  // The five bit members share byte 15. An extended Tx frame with BRS set and ESI clear gives 0x08
  // | 0x02 | 0x01 | 0x10 = 0x1B.
  addBitChannel(byteOffset, bitOffset, "IDE", 1, kIdeText);
  addBitChannel(byteOffset, bitOffset, "Dir", 2, kDirText, makeDirectionTable());
  addBitChannel(byteOffset, bitOffset, "EDL", 1, "Extended Data Length bit.");
  addBitChannel(byteOffset, bitOffset, "BRS", 1, "Bit Rate Switch bit.");
  addBitChannel(byteOffset, bitOffset, "ESI", 1, "Error State Indicator bit.");
  // Steps past the flag byte by hand, as addBitChannel moves just the bit offset; without it the
  // payload offset would overlap the flags instead of filling bytes 16 to 23.
  ++byteOffset;
  addVLSDDataChannel(byteOffset, "DataBytes", 8, kPayloadText);
  usable_ = can != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingCanFD_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* can = mdf41::messageAs<CANExtTraceMessage>(message);
  if (can == nullptr) {
    logError("MDFMsgDGBlockBusLoggingCanFD_4_10::addData", "Wrong trace message");
    return 0;
  }
  // A 12-byte frame is written with DLC 9 and DataLength 12 and returns 36: 24 for the record, 12
  // for the payload.
  return addFrame(*can, timeStamp);
}
