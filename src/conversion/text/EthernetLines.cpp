#include <fmt/compile.h>

#include <iterator>
#include <vector>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/TextAppend.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

namespace textlines {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace ethernetlines {

// Room for the tag and the fields besides three characters a byte.
constexpr size_t kTagRoom = 80;

// Two lower-case hexadecimal digits a byte, one blank between bytes, straight into the line.
void appendHexBytes(const std::vector<uint8_t>& bytes, TextLine& out) {
  textappend::appendHexBytes(out, bytes.data(), bytes.size(), false, ' ');
}

}  // namespace ethernetlines

void writeEthernetLine(MessageTextFormatter& formatter, const EthernetTraceMessage& message, TextLine& out) {
  const std::vector<uint8_t>& payload = message.getFrame();
  const int32_t protocol = message.getProtocol();
  // The known protocols' names without a text of their own.
  const std::string_view known = protocolTypeName(protocol);
  const std::string other = known.empty() ? protocolTypeToString(protocol) : std::string();
  const std::string_view protocolName = known.empty() ? std::string_view(other) : known;
  // The time column and "  ETHERNET #{} | {} [{}] - " by hand in one room.
  const size_t headRoom = MessageTextFormatter::kTimeRoom + ethernetlines::kTagRoom + protocolName.size();
  out.reserve(out.size() + headRoom + 3 * payload.size());
  const auto to = std::back_inserter(out);
  char* p = textappend::extend(out, headRoom);
  p = formatter.putTime4(p, message.getTimeStamp());
  p = textappend::put(p, "  ETHERNET #");
  p = textappend::putDecimal(p, message.getChannel() + 1U);
  constexpr std::string_view kTx = " | TX [";
  constexpr std::string_view kRx = " | RX [";
  p = textappend::put(p, message.getMessageId() == MSGID_ETHERNET_TX ? kTx : kRx);
  p = textappend::put(p, protocolName);
  textappend::finish(out, textappend::put(p, "] - "));
  if (protocol == ETHPROTO_DLT) {
    // The ECU's name is the record's bytes as they are.
    formatter.noteRecordedText();
    fmt::format_to(to, FMT_COMPILE("ecuID={}, "), message.getEcuId());
  } else if (protocol == ETHPROTO_MII) {
    fmt::format_to(to, FMT_COMPILE("status=0x{:02x} - "), message.getMiiStatus());
  }
  if (protocol == ETHPROTO_UTF8) {
    // Text as text, whatever the host's locale: only printable ASCII passes.
    for (const uint8_t byte : payload) out.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.');
  } else {
    ethernetlines::appendHexBytes(payload, out);
  }
}

void writeEthernetSpyLine(MessageTextFormatter& formatter, const MIITraceMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  const std::vector<uint8_t>& frame = message.getFrame();
  out.reserve(out.size() + 3 * frame.size() + ethernetlines::kTagRoom);
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  ETH SPY #{} | {} - "), message.getChannel() + 1U,
                 message.direction == 0 ? "RX" : "TX");
  ethernetlines::appendHexBytes(frame, out);
}

}  // namespace textlines
