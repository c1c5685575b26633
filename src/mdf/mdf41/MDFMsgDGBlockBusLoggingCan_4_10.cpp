#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"

#include "messages/can/CANExtTraceMessage.h"

#include <algorithm>
#include <array>
#include <typeinfo>

namespace mdf41 {
namespace buslogcan {

// The message as a CAN record, or null: the exact class is told by one comparison, classes
// derived from it by the full cast.
const CANExtTraceMessage* asCanRecord(const MessageBase& message) {
  if (typeid(message) == typeid(CANExtTraceMessage)) {
    return static_cast<const CANExtTraceMessage*>(&message);
  }
  return dynamic_cast<const CANExtTraceMessage*>(&message);
}

// SI bus type of CAN.
constexpr uint8_t kBusTypeCan = 2;
// Data bytes a classic frame's record holds.
constexpr uint8_t kClassicPayload = 8;

constexpr const char* kBusChannelText = "Logical bus channel number the frame was received.";
constexpr const char* kIdText = "ID of CAN message.";
constexpr const char* kDlcText = "Data Length Code of CAN message.";
constexpr const char* kDataLengthText = "Data Length in byte of CAN message.";
constexpr const char* kPayloadText = "Payload of CAN message.";

} // namespace buslogcan
} // namespace mdf41

MDFMsgDGBlockBusLoggingCan_4_10::MDFMsgDGBlockBusLoggingCan_4_10(const MessageBase& message,
                                                                 std::string networkName, uint32_t groupKind,
                                                                 const LogInstance* creator, std::ostream* sink,
                                                                 std::size_t blockLimit)
    : MDFMsgDGBlockBusLoggingBase_4_10(creator, std::move(networkName), sink, blockLimit), groupKind_(groupKind) {
  MDFMsgDGBlockBusLoggingCan_4_10::setup(message);
}

bool MDFMsgDGBlockBusLoggingCan_4_10::setup(const MessageBase& message) {
  using namespace mdf41::buslogcan;
  const auto* can = dynamic_cast<const CANExtTraceMessage*>(&message);
  if (can == nullptr) {
    logCannotCast("MDFMsgDGBlockBusLoggingCan_4_10::setup", message);
  }
  const bool errorFrames = groupKind_ == kErrorFrames;
  setupGroup("CAN", errorFrames ? "CAN_ErrorFrame" : "CAN_DataFrame",
             errorFrames ? kErrorFrameBytes : kDataFrameBytes, kBusTypeCan, can != nullptr ? can->getChannel() : 0);
  uint32_t byteOffset = 8;
  addByteChannel(byteOffset, "BusChannel", 1, kBusChannelText);
  if (!errorFrames) {
    addByteChannel(byteOffset, "ID", 4, kIdText);
    addByteChannel(byteOffset, "DLC", 1, kDlcText);
    addByteChannel(byteOffset, "DataLength", 1, kDataLengthText);
    addByteChannel(byteOffset, "DataBytes", kClassicPayload, kPayloadText, nullptr, true);
  }
  usable_ = can != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingCan_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  using namespace mdf41::buslogcan;
  const auto* can = mdf41::buslogcan::asCanRecord(message);
  if (!usable_ || can == nullptr || can->getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingCan_4_10::addData", "Wrong trace message");
    return 0;
  }
  beginRecord(timeStamp);
  appendValue(static_cast<uint64_t>(can->getChannel()) + 1, 1);
  if (groupKind_ == kErrorFrames) {
    return finishRecord(kErrorFrameBytes, 0);
  }
  // ID, DLC, DataLength and the zero-filled DataBytes, appended in one piece.
  const uint8_t stored = std::min<uint8_t>(can->getDlc(), kClassicPayload);
  std::array<uint8_t, kDataFrameBytes - 9> fields{};
  putValue(&fields[0], can->getId(), 4);
  fields[4] = can->getDlcCode();
  fields[5] = stored;
  std::copy_n(can->getData(), stored, fields.begin() + 6);
  appendRecordBytes(fields.data(), fields.size());
  return finishRecord(kDataFrameBytes, 0);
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
  addBitChannel(byteOffset, bitOffset, "IDE", 1, "Identifier Extension Bit.");
  addBitChannel(byteOffset, bitOffset, "Dir", 1, "Bit signal indicating the direction.");
  addBitChannel(byteOffset, bitOffset, "EDL", 1, "Extended Data Length bit.");
  addBitChannel(byteOffset, bitOffset, "BRS", 1, "Bit Rate Switch bit.");
  addBitChannel(byteOffset, bitOffset, "ESI", 1, "Error State Indicator bit.");
  ++byteOffset;
  addVLSDDataChannel(byteOffset, "DataBytes", 8, kPayloadText);
  usable_ = can != nullptr;
  return usable_;
}

uint64_t MDFMsgDGBlockBusLoggingCanFD_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* can = mdf41::buslogcan::asCanRecord(message);
  if (!usable_ || can == nullptr || can->getChannel() != getChannel()) {
    logError("MDFMsgDGBlockBusLoggingCanFD_4_10::addData", "Wrong trace message");
    return 0;
  }
  if (can->getCanMessageType() == CAN_FRAME_ERROR) {
    return 0;
  }
  uint8_t flags = 0x04;  // EDL
  if (can->getFrameFormat() == CAN_FORMAT_FD_EXT) flags |= 0x01;
  if (can->getCanMessageType() == CAN_FRAME_TX) flags |= 0x02;
  if (can->isBitRateSwitch()) flags |= 0x08;
  if (can->isErrorStateIndicator()) flags |= 0x10;
  const uint8_t length = can->getDlc();
  // BusChannel, ID, DLC, DataLength, the flag byte and the offset of the payload value, appended
  // in one piece; then the value.
  std::array<uint8_t, kRecordBytes - 8> fields{};
  fields[0] = static_cast<uint8_t>(can->getChannel() + 1);
  putValue(&fields[1], can->getId(), 4);
  fields[5] = can->getDlcCode();
  fields[6] = length;
  fields[7] = flags;
  putValue(&fields[8], getDataBytesChannel()->getSignalDataSize(), 8);
  beginRecord(timeStamp);
  appendRecordBytes(fields.data(), fields.size());
  getDataBytesChannel()->appendSignalData(can->getData(), length);
  return finishRecord(kRecordBytes, length);
}
