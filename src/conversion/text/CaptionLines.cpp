#include <fmt/compile.h>

#include "conversion/text/LineWriters.h"

#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SimpleMessage.h"

namespace textlines {

template <uint16_t ID>
void writeCaptionLine(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  {}"), simpleMessageTypeName(ID));
}

template void writeCaptionLine<MSGID_DATALOGGINGSTOPPED>(MessageTextFormatter&, const MessageBase&, TextLine&);
template void writeCaptionLine<MSGID_DATALOGGINGSTARTED>(MessageTextFormatter&, const MessageBase&, TextLine&);
template void writeCaptionLine<MSGID_STARTUP>(MessageTextFormatter&, const MessageBase&, TextLine&);
template void writeCaptionLine<MSGID_TRIGGERCLEAR>(MessageTextFormatter&, const MessageBase&, TextLine&);

void writeNotSupportedLine(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  Not supported message type, ID=0x{:x}"), message.getMessageId());
}

}  // namespace textlines
