/*
 * Appends one text line per serial, TTY, PDU or PHY status message to the caller's buffer. A
 * writer lets the formatter add the time stamp first, then adds a tag, a bar and the fields, so
 * call order is column order. The writers themselves neither clear the buffer nor add a line end.
 * Channels print one higher than stored: 0 reads #1.
 */
#include <fmt/compile.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"

namespace textlines {

void writeSerialLine(MessageTextFormatter& formatter, const SerialDataTraceMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // The inserter points to out and holds no position, so it stays usable after the helpers below
  // grow the buffer.
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  SERIAL #{}"), message.getChannel() + 1);
  if (message.getErrorFlags() != 0) {
    textappend::append(out, " [");
    appendSerialErrorFlags(out, message.getErrorFlags());
    out.push_back(']');
  }
  fmt::format_to(it, FMT_COMPILE("   | [{}] "), serialTypeName(message.getProtocol()));
  if (message.getProtocol() == SERIAL_PROTO_DLT) fmt::format_to(it, FMT_COMPILE("[{}] "), message.getEcuId());
  appendEscapedQuotedString(out, message.getData());
}

void writeTtyLine(MessageTextFormatter& formatter, const TTYTraceMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  TTY #{}      | [{}] "), message.getChannel() + 1,
                 ttyProtocolName(message.getProtocol()));
  appendEscapedQuotedString(out, message.getData());
}

void writePduLine(MessageTextFormatter& formatter, const PduDataMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  // The prefix given to hexDumpWithPrefix opens the bracket that the format's last ] closes, so
  // change both together. Identifiers are padded to eight digits: 0x1A gives 0x0000001A.
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  PDU  | {} #{} [0x{:08X}] [{}]{}]"),
                 pduBusTypeToString(message.getBusKind()), message.getChannel() + 1,
                 static_cast<uint32_t>(message.getIdentifier()), static_cast<int32_t>(message.getDataLength()),
                 hexDumpWithPrefix(message.getPayload(), " ["));
}

void writePhyStatusLine(MessageTextFormatter& formatter, const PhyStatusMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  PHY STATUS  | {} #{}, {}: "), busTypeToString(message.getBusType()), message.getChannel() + 1,
                 phyTypeToString(message.getPhyType()));
  // Empty before the first register, a comma afterwards, so none trails; without registers the
  // line ends after the colon and blank.
  const char* separator = "";
  for (const auto& entry : message.getRegisters()) {
    fmt::format_to(it, FMT_COMPILE("{}{}=0x{:04X}"), separator, entry.reg, entry.value);
    separator = ", ";
  }
}

// Carries the same tag as writePhyStatusLine; only the bracketed entries, which add the device,
// tell the two apart.
void writePhyStatusExtLine(MessageTextFormatter& formatter, const PhyStatusExtMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  PHY STATUS  | {} #{}, {}: "), busTypeToString(message.getBusType()), message.getChannel() + 1,
                 phyTypeToString(message.getPhyType()));
  const char* separator = "";
  for (const auto& entry : message.getEntries()) {
    fmt::format_to(it, FMT_COMPILE("{}[dev={}, reg={}, val=0x{:04X}]"), separator, entry.device, entry.reg, entry.value);
    separator = ", ";
  }
}

}  // namespace textlines
