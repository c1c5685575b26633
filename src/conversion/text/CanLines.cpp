#include <iterator>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageIds.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace canlines {

// Enough for the tag and an 8-byte frame: most lines need no growth of the buffer.
constexpr size_t kLineRoom = 128;

void appendIdAndData(const CANTraceMessageBase& message, bool extended, TextLine& out) {
  const auto to = std::back_inserter(out);
  if (extended) {
    fmt::format_to(to, "{:08x}  {}", message.getId(), message.getDlc());
  } else {
    fmt::format_to(to, "{:03x}  {}", message.getId(), message.getDlc());
  }
  const uint8_t* data = message.getData();
  for (uint8_t i = 0; i < message.getDlc(); ++i) fmt::format_to(to, " {:02x}", data[i]);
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
    fmt::format_to(to, "  CANExt #{:<4}| EXTENDED ", channel);
  } else {
    fmt::format_to(to, "  CAN #{:<7}| ", channel);
  }

  const uint8_t errorType = message.getErrorCode();
  const int32_t kind = message.getCanMessageType();
  switch (kind) {
    case CAN_FRAME_ERROR:
      fmt::format_to(to, "Error Frame [error= {}]", canErrorTypeToString(errorType));
      // An unacknowledged frame was sent whole: its identifier and data are worth showing.
      if (errorType == CAN_ERR_ACKNOWLEDGE) canlines::appendIdAndData(message, extended, out);
      return;
    case CAN_FRAME_RX:
    case CAN_FRAME_TX:
    case CAN_FRAME_TXRQ:
      fmt::format_to(to, "{}", kind == CAN_FRAME_RX ? "Rx   " : kind == CAN_FRAME_TX ? "Tx   " : "TxRq ");
      if (errorType != CAN_ERR_NO) fmt::format_to(to, "[error= {}]", canErrorTypeToString(errorType));
      canlines::appendIdAndData(message, extended, out);
      return;
    default:
      fmt::format_to(to, "[Unknown CAN message type {}]", kind);
      return;
  }
}

}  // namespace textlines
