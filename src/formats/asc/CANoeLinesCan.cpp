// Lines of CAN and CAN FD frames, and of analog and digital inputs written as CAN frames.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <memory>
#include <string>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "formats/asc/CANoeFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageBase.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace canoelinescan {

constexpr size_t kClassicDataBytes = 8;

// The direction of a data frame by CAN message type, padded to its field of four ("{:<4}"); null
// for a type that is none.
const char* directionField(int32_t canMessageType) {
  switch (canMessageType) {
    case CAN_FRAME_RX:
      return "Rx  ";
    case CAN_FRAME_TX:
      return "Tx  ";
    case CAN_FRAME_TXRQ:
      return "TxRq";
    default:
      return nullptr;
  }
}

// The identifier field: "{:>15X}", or "{:>14X}x" when extended.
char* putId(char* p, uint32_t id, bool extended) {
  if (!extended) return textappend::putHex(p, id, true, 15);
  p = textappend::putHex(p, id, true, 14);
  *p = 'x';
  return p + 1;
}

// Room for a line: time, fields and three characters a data byte.
constexpr size_t kFieldsRoom = textappend::secondsRoomFor(11) + 120;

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

void CANoeFile::appendCanLine(const MessageBase& message, TextLine& out) {
  const auto* frame = messageAs<CANTraceMessageBase, CANExtTraceMessage>(message);
  if (frame == nullptr) return;
  if (frame->getFrameFormat() == CAN_FORMAT_FD_STD || frame->getFrameFormat() == CAN_FORMAT_FD_EXT) {
    appendCanFdLine(*frame, out);
    return;
  }
  appendClassicCanLine(*frame, out);
}

void CANoeFile::appendClassicCanLine(const CANTraceMessageBase& frame, TextLine& out) {
  namespace can = canoelinescan;
  namespace text = textappend;
  const unsigned channel = frame.getChannel() + 1U;
  const bool error = can::isErrorFrame(frame);
  const char* direction = can::directionField(frame.getCanMessageType());
  const uint8_t length = frame.getDlc();
  // A classic line holds at most eight bytes. A record that says more is damaged: it is
  // reported and left out, rather than cut or ending the conversion.
  if (!error && (direction == nullptr || length > can::kClassicDataBytes)) {
    notifyInvalidMessage(frame);
    return;
  }
  char* p = text::extend(out, can::kFieldsRoom + 3 * can::kClassicDataBytes);
  p = text::putSeconds6(p, static_cast<int64_t>(frame.getTimeStamp() - spanBegin_), 11);
  *p++ = ' ';
  p = text::putDecimal(p, channel, 3);
  if (error) {
    text::finish(out, text::put(p, " ErrorFrame"));
    return;
  }
  // time channel id(x) dir "d" dlc data "Length = 0 Bitcount = 0 ID = " id-decimal(x), then the
  // empty flags field after a blank.
  const uint32_t id = frame.getId();
  const bool extended = frame.getFrameFormat() == CAN_FORMAT_EXTENDED;
  *p++ = ' ';
  p = can::putId(p, id, extended);
  *p++ = ' ';
  p = text::put(p, std::string_view(direction, 4));
  p = text::put(p, " d ");
  *p++ = text::kUpperDigits[length];
  p = text::putBlankHexBytes(p, frame.getData(), length, true);
  p = text::put(p, " Length = 0 Bitcount = 0 ID = ");
  p = text::putDecimal(p, id);
  text::finish(out, text::put(p, extended ? "x " : "  "));
}

void CANoeFile::appendCanFdLine(const CANTraceMessageBase& frame, TextLine& out) {
  namespace can = canoelinescan;
  namespace text = textappend;
  const unsigned channel = frame.getChannel() + 1U;
  const uint32_t id = frame.getId();
  const uint8_t length = frame.getDlc();
  const uint32_t brs = frame.isBitRateSwitch() ? 1 : 0;
  const uint32_t esi = frame.isErrorStateIndicator() ? 1 : 0;
  const uint32_t dlc = can::canFdDlc(length);
  if (can::isErrorFrame(frame)) {
    // time "CANFD" channel "Rx" "ErrorFrame" text flags(2) code(0) codeExt(507) phase position(0)
    // id brs esi dlc length data duration extFlags crc and the four bit timings.
    appendTime(out, frame.getTimeStamp());
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" CANFD {:3d} Rx   ErrorFrame {} 2 0 507 Arb. 0 {:>15X} {:X} {:X} {:X} {:3d}"),
                   channel, can::errorText(frame.getErrorCode()), id, brs, esi, dlc, length);
    text::appendBlankHexBytes(out, frame.getData(), length, true);
    fmt::format_to(fmt::appender(out), FMT_COMPILE(" 0 {} 0 0 0 0 0"), 0x11 + 2 * brs + 4 * esi);
    return;
  }
  const char* direction = can::directionField(frame.getCanMessageType());
  if (direction == nullptr) {
    notifyInvalidMessage(frame);
    return;
  }
  uint16_t flags = 0x1000;
  if (frame.getCanMessageType() == CAN_FRAME_TX) flags |= 0x40;
  if (frame.getCanMessageType() == CAN_FRAME_TXRQ) flags |= 0x80;
  if (frame.getFrameFormat() == CAN_FORMAT_FD_EXT) flags |= 0x200;
  if (brs != 0) flags |= 0x2000;
  if (esi != 0) flags |= 0x4000;
  // time "CANFD" channel dir id(x) name brs esi dlc length data duration(0) length(0) flags crc(0)
  // and the four bit timings (0). Only the identifier field differs between the two identifier
  // formats. The symbolic name is left blank for both: a "0" there is read as the bit-rate switch
  // by readers that take the name as optional, and every field after it slips by one.
  char* p = text::extend(out, can::kFieldsRoom + 3 * CANTraceMessageBase::kMaxDataLength);
  p = text::putSeconds6(p, static_cast<int64_t>(frame.getTimeStamp() - spanBegin_), 11);
  p = text::put(p, " CANFD ");
  p = text::putDecimal(p, channel, 3);
  *p++ = ' ';
  p = text::put(p, std::string_view(direction, 4));
  *p++ = ' ';
  p = can::putId(p, id, frame.getFrameFormat() == CAN_FORMAT_FD_EXT);
  p = text::put(p, "   ");
  *p++ = static_cast<char>('0' + brs);
  *p++ = ' ';
  *p++ = static_cast<char>('0' + esi);
  *p++ = ' ';
  *p++ = text::kUpperDigits[dlc];
  *p++ = ' ';
  p = text::putDecimal(p, length, 3);
  p = text::putBlankHexBytes(p, frame.getData(), length, true);
  p = text::put(p, " 0 0 ");
  p = text::putHex(p, flags, true);
  text::finish(out, text::put(p, " 0 0 0 0 0"));
}

void CANoeFile::appendAnalogLine(const MessageBase& message, TextLine& out) {
  const auto* analog = messageAs<AnalogTraceMessage>(message);
  if (analog == nullptr || analog->getPortCount() == 0) return;
  const std::unique_ptr<CANExtTraceMessage> frame = analogConverter_.convertAnalogMessage(*analog);
  if (!frame) {
    notifyInvalidMessage(message);
    return;
  }
  appendCanLine(*frame, out);
}

void CANoeFile::appendDigitalLine(const MessageBase& message, TextLine& out) {
  const auto* digital = messageAs<GpioTraceMessage>(message);
  if (digital == nullptr || digital->getNumPorts() == 0) return;
  const std::unique_ptr<CANExtTraceMessage> frame = digitalConverter_.convert(*digital);
  if (!frame) {
    notifyInvalidMessage(message);
    return;
  }
  appendCanLine(*frame, out);
}
