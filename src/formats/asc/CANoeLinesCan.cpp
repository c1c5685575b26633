// Lines of CAN and CAN FD frames, and of analog and digital inputs written as CAN frames.

#include <fmt/format.h>

#include <memory>
#include <string>

#include "formats/asc/CANoeFile.h"
#include "conversion/text/MessageCast.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageBase.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace canoelinescan {

constexpr size_t kClassicDataBytes = 8;

// " XX" for each byte: a blank and two upper-case hex digits.
std::string dataText(const uint8_t* data, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(3 * count, ' ');
  for (size_t i = 0; i < count; ++i) {
    text[3 * i + 1] = kDigits[data[i] >> 4];
    text[3 * i + 2] = kDigits[data[i] & 0x0F];
  }
  return text;
}

// The direction of a data frame by CAN message type; null for a type that is none.
const char* directionText(int32_t canMessageType) {
  switch (canMessageType) {
    case CAN_FRAME_RX:
      return "Rx";
    case CAN_FRAME_TX:
      return "Tx";
    case CAN_FRAME_TXRQ:
      return "TxRq";
    default:
      return nullptr;
  }
}

// The smallest CAN FD DLC code whose payload holds n bytes.
uint32_t canFdDlc(uint32_t n) {
  if (n <= 8) return n;
  if (n <= 24) return (n + 27) / 4;
  if (n <= 64) return (n + 191) / 16;
  return 15;
}

const char* errorText(uint8_t errorCode) {
  switch (errorCode) {
    case CAN_ERR_STUFF:
      return "Stuff Error";
    case CAN_ERR_FORMAT:
      return "Form Error";
    case CAN_ERR_BIT0:
      return "Bit Error";
    default:
      return "Other Error";
  }
}

bool isErrorFrame(const CANTraceMessageBase& frame) {
  return frame.getCanMessageType() == CAN_FRAME_ERROR || frame.getErrorCode() != 0;
}

}  // namespace canoelinescan

std::string CANoeFile::formatCanLine(const MessageBase& message) {
  const auto* frame = messageAs<CANTraceMessageBase, CANExtTraceMessage>(message);
  if (frame == nullptr) return {};
  if (frame->getFrameFormat() == CAN_FORMAT_FD_STD || frame->getFrameFormat() == CAN_FORMAT_FD_EXT)
    return formatCanFdLine(*frame);
  return formatClassicCanLine(*frame);
}

std::string CANoeFile::formatClassicCanLine(const CANTraceMessageBase& frame) {
  const std::string time = formatTime(frame.getTimeStamp());
  const int channel = frame.getChannel() + 1;
  if (canoelinescan::isErrorFrame(frame))
    return fmt::format("{Time} {Channel:3d} ErrorFrame", fmt::arg("Time", time), fmt::arg("Channel", channel));
  const char* direction = canoelinescan::directionText(frame.getCanMessageType());
  if (direction == nullptr) {
    notifyInvalidMessage(frame);
    return {};
  }
  const uint8_t length = frame.getDlc();
  // A classic line holds at most eight bytes. A record that says more is damaged: it is
  // reported and left out, rather than cut or ending the conversion.
  if (length > canoelinescan::kClassicDataBytes) {
    notifyInvalidMessage(frame);
    return {};
  }
  const uint32_t id = frame.getId();
  const std::string bytes = canoelinescan::dataText(frame.getData(), length);
  if (frame.getFrameFormat() == CAN_FORMAT_EXTENDED) {
    return fmt::format(
        "{Time} {Channel:3d} {ID:>14X}x {Dir:<4} d {DLC:1X}{Data} Length = 0 Bitcount = 0 ID = {IDnum:d}x {MessageFlags}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("ID", id), fmt::arg("Dir", direction),
        fmt::arg("DLC", length), fmt::arg("Data", bytes), fmt::arg("IDnum", id), fmt::arg("MessageFlags", ""));
  }
  return fmt::format(
      "{Time} {Channel:3d} {ID:>15X} {Dir:<4} d {DLC:1X}{Data} Length = 0 Bitcount = 0 ID = {IDnum:d}  {MessageFlags}",
      fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("ID", id), fmt::arg("Dir", direction),
      fmt::arg("DLC", length), fmt::arg("Data", bytes), fmt::arg("IDnum", id), fmt::arg("MessageFlags", ""));
}

std::string CANoeFile::formatCanFdLine(const CANTraceMessageBase& frame) {
  const std::string time = formatTime(frame.getTimeStamp());
  const int channel = frame.getChannel() + 1;
  const uint32_t id = frame.getId();
  const uint8_t length = frame.getDlc();
  const uint32_t brs = frame.isBitRateSwitch() ? 1 : 0;
  const uint32_t esi = frame.isErrorStateIndicator() ? 1 : 0;
  const uint32_t dlc = canoelinescan::canFdDlc(length);
  const std::string bytes = canoelinescan::dataText(frame.getData(), length);
  if (canoelinescan::isErrorFrame(frame)) {
    return fmt::format(
        "{Time} CANFD {Channel:3d} {Dir:<4} ErrorFrame {ErrorText} {flags:X} {code:X} {codeExt} {Phase} {Position} "
        "{ID:>15X} {BRS:1X} {ESI:1X} {DLC:1X} {DataLength:3d}{Data} {MessageDuration} {extFlags} {CRC} "
        "{BitTimingConfArb} {BitTimingConfData} {BitTimingConfExtArb} {BitTimingConfExtData}",
        fmt::arg("Time", time), fmt::arg("Channel", channel), fmt::arg("Dir", "Rx"),
        fmt::arg("ErrorText", canoelinescan::errorText(frame.getErrorCode())), fmt::arg("flags", 2),
        fmt::arg("code", 0), fmt::arg("codeExt", 507), fmt::arg("Phase", "Arb."), fmt::arg("Position", 0),
        fmt::arg("ID", id), fmt::arg("BRS", brs), fmt::arg("ESI", esi), fmt::arg("DLC", dlc),
        fmt::arg("DataLength", length), fmt::arg("Data", bytes), fmt::arg("MessageDuration", 0),
        fmt::arg("extFlags", 0x11 + 2 * brs + 4 * esi), fmt::arg("CRC", 0), fmt::arg("BitTimingConfArb", 0),
        fmt::arg("BitTimingConfData", 0), fmt::arg("BitTimingConfExtArb", 0), fmt::arg("BitTimingConfExtData", 0),
        fmt::arg("SymbolicName", " "));
  }
  const char* direction = canoelinescan::directionText(frame.getCanMessageType());
  if (direction == nullptr) {
    notifyInvalidMessage(frame);
    return {};
  }
  uint16_t flags = 0x1000;
  if (frame.getCanMessageType() == CAN_FRAME_TX) flags |= 0x40;
  if (frame.getCanMessageType() == CAN_FRAME_TXRQ) flags |= 0x80;
  if (frame.getFrameFormat() == CAN_FORMAT_FD_EXT) flags |= 0x200;
  if (brs != 0) flags |= 0x2000;
  if (esi != 0) flags |= 0x4000;
  const bool extended = frame.getFrameFormat() == CAN_FORMAT_FD_EXT;
  // Only the identifier field differs between the two identifier formats. The symbolic name is
  // left blank for both: a "0" there is read as the bit-rate switch by readers that take the
  // name as optional, and every field after it slips by one.
  const char* const layout =
      extended ? "{Time} CANFD {Channel:3d} {Dir:<4} {ID:>14X}x {SymbolicName} {BRS:1X} {ESI:1X} {DLC:1X} "
                 "{DataLength:3d}{Data} {MessageDuration} {MessageLength} {Flags:X} {CRC} {BitTimingConfArb} "
                 "{BitTimingConfData} {BitTimingConfExtArb} {BitTimingConfExtData}"
               : "{Time} CANFD {Channel:3d} {Dir:<4} {ID:>15X} {SymbolicName} {BRS:1X} {ESI:1X} {DLC:1X} "
                 "{DataLength:3d}{Data} {MessageDuration} {MessageLength} {Flags:X} {CRC} {BitTimingConfArb} "
                 "{BitTimingConfData} {BitTimingConfExtArb} {BitTimingConfExtData}";
  return fmt::format(fmt::runtime(layout), fmt::arg("Time", time), fmt::arg("Channel", channel),
                     fmt::arg("Dir", direction), fmt::arg("ID", id), fmt::arg("SymbolicName", " "),
                     fmt::arg("BRS", brs), fmt::arg("ESI", esi), fmt::arg("DLC", dlc), fmt::arg("DataLength", length),
                     fmt::arg("Data", bytes), fmt::arg("MessageDuration", 0), fmt::arg("MessageLength", 0),
                     fmt::arg("Flags", flags), fmt::arg("CRC", 0), fmt::arg("BitTimingConfArb", 0),
                     fmt::arg("BitTimingConfData", 0), fmt::arg("BitTimingConfExtArb", 0),
                     fmt::arg("BitTimingConfExtData", 0));
}

std::string CANoeFile::formatAnalogLine(const MessageBase& message) {
  const auto* analog = messageAs<AnalogTraceMessage>(message);
  if (analog == nullptr || analog->getPortCount() == 0) return {};
  const std::unique_ptr<CANExtTraceMessage> frame = analogConverter_.convertAnalogMessage(*analog);
  if (!frame) {
    notifyInvalidMessage(message);
    return {};
  }
  return formatCanLine(*frame);
}

std::string CANoeFile::formatDigitalLine(const MessageBase& message) {
  const auto* digital = messageAs<GpioTraceMessage>(message);
  if (digital == nullptr || digital->getNumPorts() == 0) return {};
  const std::unique_ptr<CANExtTraceMessage> frame = digitalConverter_.convert(*digital);
  if (!frame) {
    notifyInvalidMessage(message);
    return {};
  }
  return formatCanLine(*frame);
}
