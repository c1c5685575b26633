// The CAN objects of BLFFile: CAN and CAN FD messages and error frames, the CAN pseudo frames
// (time stamp and marker), and analog and digital inputs written as CAN frames.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "formats/blf/BLFFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace blffilecan {

// CAN error frame with extended data: the flags and extended flags the objects carry for an
// acknowledge error of a received frame.
constexpr uint32_t kAckErrorFlags = 2;
constexpr uint16_t kAckErrorExtendedFlags = 0x01FB;
constexpr uint16_t kAckErrorCode = 0x01FB;
// Classic CAN message flags by kind: a transmitted frame and a transmit request.
constexpr uint8_t kClassicTransmitted = 0x01;
constexpr uint8_t kClassicTransmitRequest = 0x02;
// Direction of a CAN FD message: received, transmitted, transmit request.
constexpr uint8_t kFdDirectionTransmitted = 1;
constexpr uint8_t kFdDirectionTransmitRequest = 2;
// Extended flags of a CAN FD error frame.
constexpr uint16_t kFdErrorExtended = 0x01;
constexpr uint16_t kFdErrorBrs = 0x02;
constexpr uint16_t kFdErrorEsi = 0x04;
// A classic CAN object holds 8 data bytes; a pseudo frame's value holds 8 bytes as well.
constexpr size_t kClassicDataBytes = 8;

enum class CanKind { Data, AckError, Error };

CanKind classify(const CANTraceMessageBase& frame) {
  const int32_t kind = frame.getCanMessageType();
  const uint8_t error = frame.getErrorCode();
  if (error == CAN_ERR_NO && (kind == CAN_FRAME_RX || kind == CAN_FRAME_TX || kind == CAN_FRAME_TXRQ))
    return CanKind::Data;
  if (kind == CAN_FRAME_RX && error == CAN_ERR_ACKNOWLEDGE) return CanKind::AckError;
  return CanKind::Error;
}

bool isFd(const CANTraceMessageBase& frame) {
  return frame.getFrameFormat() == CAN_FORMAT_FD_STD || frame.getFrameFormat() == CAN_FORMAT_FD_EXT;
}

// The data length setting of a pseudo frame: its low byte, at most what its value holds.
uint8_t pseudoLength(int32_t setting) {
  return static_cast<uint8_t>(std::min<size_t>(static_cast<uint8_t>(setting), kClassicDataBytes));
}

// A setting's field placed at the bit position its low byte gives, modulo 64.
uint64_t placed(int64_t field, int32_t position) {
  return static_cast<uint64_t>(field) << (static_cast<uint8_t>(position) % 64U);
}

void littleEndian(uint64_t value, uint8_t (&bytes)[8]) {
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace blffilecan

bool BLFFile::writeCan(const MessageBase& message) {
  const auto* frame = dynamic_cast<const CANTraceMessageBase*>(&message);
  if (frame != nullptr && writeCanFrame(*frame)) return true;
  notifyInvalidMessage(message);
  return false;
}

bool BLFFile::writeCanFrame(const CANTraceMessageBase& frame) {
  namespace c = blffilecan;
  const uint64_t timeStamp = frame.getTimeStamp();
  const c::CanKind kind = c::classify(frame);
  const uint8_t dataLength = frame.getDlc();
  const uint32_t channel = frame.getChannel() + 1U;
  const int32_t direction = frame.getCanMessageType();
  const bool fd = c::isFd(frame);
  // Classic objects hold 8 data bytes; CAN FD objects have a one-byte channel.
  if (kind != c::CanKind::Error && !fd && dataLength > c::kClassicDataBytes) return false;
  if (fd && kind != c::CanKind::Error && channel > 0xFF) return false;

  bool filled = false;
  if (kind == c::CanKind::Error) {
    blf::CanErrorFrame object{};
    filled = initHeader(object, blf::kCanError, timeStamp);
    object.channel = static_cast<uint16_t>(channel);
    if (filled) writeObject(object.header.base);
  } else if (!fd && kind == c::CanKind::Data) {
    blf::CanMessage object{};
    filled = initHeader(object, blf::kCanMessage, timeStamp);
    object.channel = static_cast<uint16_t>(channel);
    object.flags = direction == CAN_FRAME_TX     ? c::kClassicTransmitted
                   : direction == CAN_FRAME_TXRQ ? c::kClassicTransmitRequest
                                                 : 0;
    object.dlc = frame.getDlcCode();
    object.id = frame.getId() | (frame.getFrameFormat() == CAN_FORMAT_EXTENDED ? blf::kCanExtendedId : 0);
    std::memcpy(object.data, frame.getData(), dataLength);
    if (filled) writeObject(object.header.base);
  } else if (!fd) {
    blf::CanErrorFrameExt object{};
    filled = initHeader(object, blf::kCanErrorExt, timeStamp);
    object.channel = static_cast<uint16_t>(channel);
    object.flags = c::kAckErrorFlags;
    object.dlc = frame.getDlcCode();
    object.id = frame.getId();
    object.extendedFlags = c::kAckErrorExtendedFlags;
    std::memcpy(object.data, frame.getData(), dataLength);
    if (filled) writeObject(object.header.base);
  } else if (kind == c::CanKind::Data) {
    blf::CanFdMessage64 object{};
    filled = initHeader(object, blf::kCanFdMessage64, timeStamp);
    object.channel = static_cast<uint8_t>(channel);
    object.dlc = frame.getDlcCode();
    object.validDataBytes = dataLength;
    object.id = frame.getId() | (frame.getFrameFormat() == CAN_FORMAT_FD_EXT ? blf::kCanExtendedId : 0);
    object.flags = blf::kCanFd64Edl;
    if (direction == CAN_FRAME_TX) object.flags |= blf::kCanFd64TransmitAck;
    if (direction == CAN_FRAME_TXRQ) object.flags |= blf::kCanFd64TransmitRequest;
    if (frame.getFrameFormat() == CAN_FORMAT_FD_EXT) object.flags |= blf::kCanFd64Srr;
    if (frame.isBitRateSwitch()) object.flags |= blf::kCanFd64Brs;
    if (frame.isErrorStateIndicator()) object.flags |= blf::kCanFd64Esi;
    // Readers take the direction from its own field; the flags alone would show a sent frame
    // as received.
    object.direction = direction == CAN_FRAME_TX     ? c::kFdDirectionTransmitted
                       : direction == CAN_FRAME_TXRQ ? c::kFdDirectionTransmitRequest
                                                     : 0;
    std::memcpy(object.data, frame.getData(), dataLength);
    if (filled) writeObject(object.header.base);
  } else {
    blf::CanFdError64 object{};
    filled = initHeader(object, blf::kCanFdError64, timeStamp);
    object.channel = static_cast<uint8_t>(channel);
    object.dlc = frame.getDlcCode();
    object.validDataBytes = dataLength;
    object.flags = c::kAckErrorFlags;
    object.extendedErrorCode = c::kAckErrorCode;
    object.extendedFlags = static_cast<uint16_t>(c::kFdErrorExtended | (frame.isBitRateSwitch() ? c::kFdErrorBrs : 0) |
                                                 (frame.isErrorStateIndicator() ? c::kFdErrorEsi : 0));
    object.id = frame.getId();
    std::memcpy(object.data, frame.getData(), dataLength);
    if (filled) writeObject(object.header.base);
  }
  if (!filled) return false;
  lastTimeStamp_ = timeStamp;
  return true;
}

bool BLFFile::writeAnalog(const MessageBase& message) {
  const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message);
  if (analog == nullptr || analog->getPortCount() == 0) return false;
  const std::unique_ptr<CANExtTraceMessage> frame = analogToCan_.convertAnalogMessage(*analog);
  if (frame != nullptr && writeCanFrame(*frame)) return true;
  notifyInvalidMessage(message);
  return false;
}

bool BLFFile::writeDigital(const MessageBase& message) {
  const auto* digital = dynamic_cast<const GpioTraceMessage*>(&message);
  const std::unique_ptr<CANExtTraceMessage> frame = digital != nullptr ? gpioToCan_.convert(*digital) : nullptr;
  if (frame != nullptr && writeCanFrame(*frame)) return true;
  notifyInvalidMessage(message);
  return false;
}

void BLFFile::writeCanTimeStampPseudo(uint64_t timeStamp) {
  namespace c = blffilecan;
  const uint64_t second = timeStamp / 1000000U * 1000000U;
  lastTimeStampPseudo_ = second;
  std::tm local{};
  if (!localTimeOf(second, local)) {
    logError("BLFFile::writeCanTimeStampPseudo", "The time zone \"" + getTimeZone() + "\" cannot convert a time");
    return;
  }
  const CANPseudoMsgSettings& s = canPseudo_;
  // The year field counts from 1792 (2024 is 232): what the frames of this writer always held.
  const uint64_t value = c::placed(local.tm_hour, s.hourBitPos) | c::placed(local.tm_min, s.minBitPos) |
                         c::placed(local.tm_sec, s.secBitPos) | c::placed(local.tm_mday, s.dayBitPos) |
                         c::placed(local.tm_mon + 1, s.monthBitPos) | c::placed(local.tm_year + 108, s.yearBitPos);
  uint8_t data[8];
  c::littleEndian(value, data);
  const CANExtTraceMessage frame(second, static_cast<uint8_t>(s.channelIndexTimeStamp), CAN_FRAME_RX, 0,
                                 CAN_FORMAT_STANDARD, c::pseudoLength(s.dlcTimeStamp),
                                 static_cast<uint32_t>(s.canIdTimeStamp), data);
  writeCanFrame(frame);
}

void BLFFile::writeCanMarkerPseudo(uint16_t number, uint64_t timeStamp) {
  namespace c = blffilecan;
  const CANPseudoMsgSettings& s = canPseudo_;
  uint8_t data[8];
  c::littleEndian(c::placed(number, s.triggerNumBitPos), data);
  const CANExtTraceMessage frame(timeStamp, static_cast<uint8_t>(s.channelIndexTrigger), CAN_FRAME_RX, 0,
                                 CAN_FORMAT_STANDARD, c::pseudoLength(s.dlcTrigger),
                                 static_cast<uint32_t>(s.canIdTrigger), data);
  writeCanFrame(frame);
}
