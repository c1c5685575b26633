#include <fmt/compile.h>

#include <cstring>
#include <iterator>
#include <string_view>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageIds.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace canlines {

// The identifier ("{:08x}" extended, "{:03x}" else), two blanks, the data length and " {:02x}"
// per data byte.
// Room putIdAndData takes at most.
constexpr size_t idAndDataRoom(uint8_t length) { return textappend::roomFor(8) + 2 + textappend::roomFor(0) + 3 * size_t{length}; }

char* putIdAndData(char* p, const CANTraceMessageBase& message, bool extended) {
  namespace text = textappend;
  const uint8_t length = message.getDlc();
  const uint64_t id = message.getId();
  // The width's digits exactly, by digit pairs: four for an extended identifier, a digit and a
  // pair for a standard one.
  const char* const pairs = text::kLowerHexPairs.data();
  if (extended && id >> 32 == 0) {
    for (int i = 0; i < 4; ++i) std::memcpy(p + 2 * i, pairs + 2 * ((id >> (24 - 8 * i)) & 0xFFU), 2);
    p += 8;
  } else if (!extended && id >> 12 == 0) {
    p[0] = text::kLowerDigits[id >> 8];
    std::memcpy(p + 1, pairs + 2 * (id & 0xFFU), 2);
    p += 3;
  } else {
    p = text::putHex(p, id, false, extended ? 8 : 3, '0');
  }
  p = text::put(p, "  ");
  // The data length: at most 64, one or two digits.
  p = length < 100 ? text::putSmallDecimal(p, length) : text::putDecimal(p, length);
  return text::putBlankHexBytes(p, message.getData(), length, false);
}

void appendIdAndData(const CANTraceMessageBase& message, bool extended, TextLine& out) {
  textappend::finish(out, putIdAndData(textappend::extend(out, idAndDataRoom(message.getDlc())), message, extended));
}

}  // namespace canlines

void writeCanLine(MessageTextFormatter& formatter, const CANTraceMessageBase& message, TextLine& out) {
  const auto to = std::back_inserter(out);
  // Only the extended record keeps the identifier's width; a classic record always shows the
  // short form, whatever format it says.
  const int32_t format = message.getFrameFormat();
  const bool extended = message.getMessageId() == MSGID_CAN_EXT &&
                        (format == CAN_FORMAT_EXTENDED || format == CAN_FORMAT_FD_EXT);
  const unsigned channel = message.getChannel() + 1U;
  const uint8_t errorType = message.getErrorCode();
  const int32_t kind = message.getCanMessageType();
  // The time column, the tag, the channel and the frame of the common lines in one room.
  constexpr std::string_view kExtendedTag = "  CANExt #";
  constexpr std::string_view kTag = "  CAN #";
  constexpr size_t kHeadRoom = MessageTextFormatter::kTimeRoom + kExtendedTag.size() + textappend::roomFor(7) + 11 + 5;
  char* p = textappend::extend(out, kHeadRoom + canlines::idAndDataRoom(message.getDlc()));
  p = formatter.putTime(p, message.getTimeStamp());
  if (extended) {
    p = textappend::put(p, kExtendedTag);
    p = textappend::putDecimalLeft(p, channel, 4);
    p = textappend::put(p, "| EXTENDED ");
  } else {
    p = textappend::put(p, kTag);
    p = textappend::putDecimalLeft(p, channel, 7);
    p = textappend::put(p, "| ");
  }
  if ((kind == CAN_FRAME_RX || kind == CAN_FRAME_TX || kind == CAN_FRAME_TXRQ) && errorType == CAN_ERR_NO) {
    p = textappend::put(p, kind == CAN_FRAME_RX ? "Rx   " : kind == CAN_FRAME_TX ? "Tx   " : "TxRq ");
    textappend::finish(out, canlines::putIdAndData(p, message, extended));
    return;
  }
  textappend::finish(out, p);

  switch (kind) {
    case CAN_FRAME_ERROR:
      fmt::format_to(to, FMT_COMPILE("Error Frame [error= {}]"), canErrorTypeToString(errorType));
      // An unacknowledged frame was sent whole: its identifier and data are worth showing.
      if (errorType == CAN_ERR_ACKNOWLEDGE) canlines::appendIdAndData(message, extended, out);
      return;
    case CAN_FRAME_RX:
    case CAN_FRAME_TX:
    case CAN_FRAME_TXRQ:
      textappend::append(out, kind == CAN_FRAME_RX ? "Rx   " : kind == CAN_FRAME_TX ? "Tx   " : "TxRq ");
      if (errorType != CAN_ERR_NO) fmt::format_to(to, FMT_COMPILE("[error= {}]"), canErrorTypeToString(errorType));
      canlines::appendIdAndData(message, extended, out);
      return;
    default:
      fmt::format_to(to, FMT_COMPILE("[Unknown CAN message type {}]"), kind);
      return;
  }
}

}  // namespace textlines
