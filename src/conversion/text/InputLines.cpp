#include <fmt/compile.h>

#include <iterator>
#include <string>
#include <string_view>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

namespace textlines {

namespace {

// Bit 3 of an analog entry's error nibble: the converter could not measure the input.
constexpr uint8_t kAnalogInvalidValue = 0x08;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void writeAnalogLine(MessageTextFormatter& formatter, const AnalogTraceMessage& message, TextLine& out) {
  using textappend::put;
  out.reserve(out.size() + 512);
  formatter.appendTime(out, message.getTimeStamp());
  textappend::append(out, "  ANALOG DATA | ");
  const auto& ports = message.getPorts();
  // Several entries are set apart in parentheses; a single one stands bare.
  const bool grouped = ports.size() > 1;
  // Room for an entry besides its direction and value texts.
  constexpr size_t kEntryRoom = 64;
  for (const auto& port : ports) {
    // The names of the known directions without a text of their own: nearly every port's.
    const std::string_view known = portDirectionName(port.direction);
    const std::string other = known.empty() ? portDirectionToString(port.direction) : std::string();
    const std::string_view direction = known.empty() ? std::string_view(other) : known;
    // "port = {:3}, dir = {}", then ", err = 0x{:x} ({})" or ", data = {}".
    char* p = textappend::extend(out, kEntryRoom + direction.size() + kAnalogValueRoom);
    if (grouped) *p++ = '(';
    p = put(p, "port = ");
    p = textappend::putSigned(p, port.portNumber + 1, 3);
    p = put(p, ", dir = ");
    p = put(p, direction);
    if (port.errorFlags != 0) {
      p = put(p, ", err = 0x");
      p = textappend::putHex(p, port.errorFlags, false);
      p = put(p, (port.errorFlags & kAnalogInvalidValue) != 0 ? " (INVALID VALUE)" : " ()");
    } else {
      p = put(p, ", data = ");
      p = putAnalogValue(p, static_cast<uint32_t>(port.value), port.unit, port.exponent);
    }
    if (grouped) p = put(p, ") ");
    textappend::finish(out, p);
  }
}

void writeGpioLine(MessageTextFormatter& formatter, const GpioTraceMessage& message, TextLine& out) {
  const auto& ports = message.getPorts();
  out.reserve(out.size() + 60 * ports.size() + 50);
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  GPIO DATA   | "));
  const bool grouped = ports.size() > 1;
  for (const auto& port : ports) {
    if (grouped) out.push_back('(');
    fmt::format_to(it, FMT_COMPILE("port = {:3}, dir = {}, mask = 0x{:04x}, data = {:06x}"), port.port + 1,
                   portDirectionToString(port.direction), port.mask, port.data);
    if (grouped) fmt::format_to(it, FMT_COMPILE(") "));
  }
}

void writeGpsLine(MessageTextFormatter& formatter, const GPSTraceMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // The first sentence read in place: a copy would cost an allocation per line.
  const auto& sentences = message.getSentences();
  std::string_view text = sentences.empty() ? std::string_view() : std::string_view(sentences.begin()->second);
  // At most two line-end characters go: CR LF, or a doubled LF.
  for (int i = 0; i < 2 && !text.empty() && isLineEnd(text.back()); ++i) text.remove_suffix(1);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  GPS         | "));
  appendRecordText(out, text);
}

void writeEclLine(MessageTextFormatter& formatter, const ECLMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  const int32_t type = message.getEclMsgType();
  const uint16_t value = message.getEclValue();
  fmt::format_to(it, FMT_COMPILE("  ECL MESSAGE | [{}] "), eclTypeToString(type));
  const std::string extValue = numberToString(message.getEclExtValue(), false);
  switch (type) {
    case ECL_STP:
      fmt::format_to(it, FMT_COMPILE("Parameter: 0x{:02x} - {}"), value, extValue);
      break;
    case ECL_STR:
      fmt::format_to(it, FMT_COMPILE("Node: 0x{:02x}; E: {}; O: {} - {}"), (value >> 2) & 0x1FU, (value >> 1) & 1U, value & 1U,
                     extValue);
      break;
    case ECL_EWU:
    case ECL_STWU:
    case ECL_UNDEF_PULSE:
      fmt::format_to(it, FMT_COMPILE("{}"), extValue);
      break;
    default:
      // Wake-up to result carry only the short value.
      fmt::format_to(it, FMT_COMPILE("{}"), value);
      break;
  }
}

void writeEcuLogLine(MessageTextFormatter& formatter, const EcuLogMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  ECULOG MSG  | [{}, {}, {}] {}"), ecuLogTypeToString(message.getLogType()),
                 ecuLogProtocolToString(message.getProtocol()), message.getChannel() + 1,
                 printableText(message.getText()));
}

}  // namespace textlines
