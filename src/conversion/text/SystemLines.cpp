/*
 * Appends the text lines for markers, system messages, configuration and time-zone texts,
 * shutdown, temperature and padding to the caller's buffer. Each writer adds the time stamp first,
 * through appendTime4 or, for shutdown and padding, appendTime, and then its tag and content. The
 * blanks inside the format strings set the layout, so changing a tag's length moves its bar.
 */
#include <fmt/compile.h>

#include <iterator>
#include <vector>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/core/PaddingBytesMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"

namespace textlines {

void writeMarkerLine(MessageTextFormatter& formatter, const MarkerMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  MARKER"));
  // Marker 0 is the bare record of older loggers: nothing to show beyond its tag.
  if (message.getMarkerNumber() == 0) return;
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("      | #{}  "), message.getMarkerNumber());
  // Takes the same time zone, 6 and '-' as columnizeMarker uses for the table, so change them in
  // both places.
  MessageTextFormatter::formatTimeColumn(out, message.getMarkerTime(), formatter.getFormatterTimeZone(), 6, '-');
}

void writeSystemMessageLine(MessageTextFormatter& formatter, const SystemMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  SYSTEM MSG  | [{}] {}"),
                 systemMessageTypeToString(message.getSystemMessageType()), printableText(message.getText()));
}

template <uint16_t ID>
void writeSystemTextLine(MessageTextFormatter& formatter, const StringMessageBase<ID>& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  const std::string& text = message.getText();
  // For configuration data, "[A]" gives "| [A]", while "x=1" gets two more blanks after the bar;
  // an empty text gets none.
  if constexpr (ID == MSGID_CONFIGURATIONDATA) {
    // A text that opens with a section header follows the bar directly.
    fmt::format_to(it, FMT_COMPILE("  {}  | {}"), simpleMessageTypeName(ID), !text.empty() && text.front() != '[' ? "  " : "");
  } else {
    fmt::format_to(it, FMT_COMPILE("  {}   | "), simpleMessageTypeName(ID));
  }
  appendRecordText(out, text);
}

// The template body is in this source file, so other sources can link only to the ids instantiated
// here.
template void writeSystemTextLine<MSGID_CONFIGURATIONDATA>(MessageTextFormatter&,
                                                           const StringMessageBase<MSGID_CONFIGURATIONDATA>&,
                                                           TextLine&);
template void writeSystemTextLine<MSGID_TIMEZONE>(MessageTextFormatter&, const StringMessageBase<MSGID_TIMEZONE>&,
                                                  TextLine&);

void writeShutDownLine(MessageTextFormatter& formatter, const ShutDownMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // Stays empty for an unlisted kind, so the line ends after the bar. shutdownText lists the same
  // kinds for the table; a new one belongs in both.
  const char* kind = "";
  switch (message.getKind()) {
    case ShutDownMessage::SD_NOW: kind = "SD_NOW"; break;
    case ShutDownMessage::SD_REQUEST: kind = "SD_REQUEST"; break;
    case ShutDownMessage::SD_CANCEL: kind = "SD_CANCEL"; break;
    default: break;
  }
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  SHUTDOWN    | {}"), kind);
}

void writeTemperatureLine(MessageTextFormatter& formatter, const TemperatureMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one. The two bytes are the UTF-8 degree sign.
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  TEMPERATURE | {} \xC2\xB0" "C "), message.getTemperature());
}

void writePaddingLine(MessageTextFormatter& formatter, const PaddingBytesMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // Binding to a reference keeps the bytes alive through the call even if the conversion yields a
  // temporary.
  const std::vector<uint8_t>& bytes = message;
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  PADDING     | {}"), bytesToHexString(bytes));
}

}  // namespace textlines
