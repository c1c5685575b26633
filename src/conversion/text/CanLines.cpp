#include <fmt/compile.h>

#include <iterator>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageIds.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace canlines {

// Enough for the tag and an 8-byte frame: most lines need no growth of the buffer.
constexpr size_t kLineRoom = 128;

// The identifier ("{:08x}" extended, "{:03x}" else), two blanks, the data length and " {:02x}"
// per data byte.
void appendIdAndData(const CANTraceMessageBase& message, bool extended, TextLine& out) {
  namespace text = textappend;
  const uint8_t length = message.getDlc();
  char* p = text::extend(out, text::roomFor(8) + 2 + text::roomFor(0) + 3 * size_t{length});
  p = text::putHex(p, message.getId(), false, extended ? 8 : 3, '0');
  p = text::put(p, "  ");
  p = text::putDecimal(p, length);
  text::finish(out, text::putBlankHexBytes(p, message.getData(), length, false));
}

}  // namespace canlines

void writeCanLine(MessageTextFormatter& formatter, const CANTraceMessageBase& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  out.reserve(out.size() + canlines::kLineRoom);
  const auto to = std::back_inserter(out);
  // Only the extended record keeps the identifier's width; a classic record always shows the
  // short form, whatever format it says.
  const int32_t format = message.getFrameFormat();
  const bool extended = message.getMessageId() == MSGID_CAN_EXT &&
                        (format == CAN_FORMAT_EXTENDED || format == CAN_FORMAT_FD_EXT);
  const unsigned channel = message.getChannel() + 1U;
  if (extended) {
    textappend::append(out, "  CANExt #");
    textappend::appendLeft(out, textappend::decimalDigits(channel), 4);
    textappend::append(out, "| EXTENDED ");
  } else {
    textappend::append(out, "  CAN #");
    textappend::appendLeft(out, textappend::decimalDigits(channel), 7);
    textappend::append(out, "| ");
  }

  const uint8_t errorType = message.getErrorCode();
  const int32_t kind = message.getCanMessageType();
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
