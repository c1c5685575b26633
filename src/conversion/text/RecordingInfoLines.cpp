/*
 * Writes the lines of two record kinds that describe the recording: test tool configurations and
 * the file's meta information. Both functions append the time, a tag and the fields common to the
 * kind, then choose the rest by a number in the message: the interface or the meta type. A number
 * without a branch of its own leaves the line at its common part. The helpers before them turn a
 * recorded text or number into its printed form.
 */
#include <fmt/compile.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "messages/system/TraceFileMetaInfoMessage.h"

namespace textlines {

namespace {

constexpr int32_t kSerialInterface = 2;
constexpr int32_t kEthernetInterface = 6;
constexpr int32_t kAnalogInterface = 10;
constexpr int32_t kGpioInterface = 12;
constexpr int32_t kDebugLevelProtocol = 0;  // the only Ethernet protocol with a debug level
constexpr int32_t kMarkerEvent = 3;
constexpr int32_t kQlxSyncLostEvent = 13;

// For these bus types the channel line of the meta information names the frame kind instead of a
// channel number.
bool isMostBus(int32_t busType) { return busType == 3 || busType == 8 || busType == 9; }

// A decimal number as the C library's atoi reads it: leading blanks, one sign, digits up to the
// first other character, 0 without digits. Beyond the range of int it saturates rather than
// overflow.
int32_t leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
  bool negative = false;
  // At most one sign is taken and the index moves past it whichever it is; a second sign is no
  // digit and ends the number, so "-+5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Wider than the result, so that one digit too many can be seen before it is cut off.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after every digit, so value stays far below the 64-bit limit however long the text
    // is. "-2147483648" ends here as well, and the minimum returned is its exact value.
    if (value > std::numeric_limits<int32_t>::max()) {
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// A lost cluster synchronisation tells "<member> |<anything>|<state>": the member and the
// state's name, when the state is given and not 0; otherwise the text as it came.
void appendQlxSyncLostText(TextLine& out, const std::string& text) {
  auto it = std::back_inserter(out);
  const size_t first = text.find('|');
  const size_t second = first == std::string::npos ? std::string::npos : text.find('|', first + 1);
  // The view starts just behind the second bar. A missing bar, a state without digits and a state
  // of 0 all give 0 and so keep the text whole.
  const int32_t state = second == std::string::npos ? 0 : leadingNumber(std::string_view(text).substr(second + 1));
  if (state == 0) {
    fmt::format_to(it, FMT_COMPILE(" {}"), text);
    return;
  }
  // The member's name stands before the blank that precedes the first bar.
  const std::string_view member = first == 0 ? std::string_view(text) : std::string_view(text).substr(0, first - 1);
  fmt::format_to(it, FMT_COMPILE(" {}: {}"), member, qlxSyncStatusToString(state));
}

// printDataMixMode writes to a stream, while the line is built with fmt, so the text takes a
// detour through a string.
std::string dataMixModeText(int32_t mode) {
  std::ostringstream text;
  printDataMixMode(text, mode);
  return text.str();
}

}  // namespace

void writeTesttoolsConfigLine(MessageTextFormatter& formatter, const TesttoolsConfigMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  const int32_t interface = message.getInterface();
  // Channel numbers count from 0 in the message and from 1 in the line: channel 0 shows as "#1".
  fmt::format_to(it, FMT_COMPILE("  TTSDK CONF  | type={}, interface={} #{}, name={}, containerId={}"),
                 static_cast<int32_t>(message.getType()), busTypeToString(interface), message.getChannelNumber() + 1,
                 message.getName(), message.getContainerId());
  // The interface number chooses the branch, but the cast decides whether the extra fields exist.
  // If the message is not of the matching class, the line ends after containerId.
  if (interface == kEthernetInterface) {
    if (const auto* ethernet = dynamic_cast<const TesttoolsEthernetConfigMessage*>(&message)) {
      fmt::format_to(it, FMT_COMPILE(", protocol={}"), protocolTypeToString(ethernet->getProtocol()));
      if (ethernet->getProtocol() == kDebugLevelProtocol) {
        fmt::format_to(it, FMT_COMPILE(", debug level={}"), ethernet->getDebugLevel());
      }
      fmt::format_to(it, FMT_COMPILE(", device ip={}, devicePort={}, host ip={}"), ethernet->getDeviceIp(),
                     ethernet->getDevicePort(), ethernet->getHostIp());
    }
  } else if (interface == kSerialInterface) {
    if (const auto* serial = dynamic_cast<const TesttoolsSerialConfigMessage*>(&message)) {
      fmt::format_to(it, FMT_COMPILE(", protocol={}"), testToolProtocolToString(serial->getProtocol()));
    }
  } else if (interface == kAnalogInterface || interface == kGpioInterface) {
    if (const auto* pseudo = dynamic_cast<const TesttoolsPseudoCANConfigMessage*>(&message)) {
      // The id is lower-case hexadecimal without a prefix: 0x1A0 shows as "1a0".
      fmt::format_to(it, FMT_COMPILE(", pseudo CANId={:x} ({}), pseudo ContainerId={}, pseudo channel name={}"),
                     pseudo->getPseudoCanId(), pseudo->isExtended() ? "extended" : "standard",
                     pseudo->getPseudoContainerId(), pseudo->getPseudoChannelName());
    }
  }
}

void writeMetaInfoLine(MessageTextFormatter& formatter, const TraceFileMetaInfoMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  const int32_t type = message.getMetaType();
  fmt::format_to(it, FMT_COMPILE("  META INFO   | [{}] "), metaInfoTypeToString(type));
  // All times in the line use the formatter's own zone, not the one a time zone record carries.
  const std::string& zone = formatter.getFormatterTimeZone();
  switch (type) {
    case TraceFileMetaInfoMessage::META_TIME_SPAN:
      fmt::format_to(it, FMT_COMPILE("start time = "));
      MessageTextFormatter::formatTimeColumn(out, message.getStartTime(), zone, 6, '.');
      fmt::format_to(it, FMT_COMPILE(", end time = "));
      MessageTextFormatter::formatTimeColumn(out, message.getEndTime(), zone, 6, '.');
      fmt::format_to(it, FMT_COMPILE(", "));
      break;
    case TraceFileMetaInfoMessage::META_TIME_ZONE:
      appendRecordText(out, message.getTimeZone());
      break;
    case TraceFileMetaInfoMessage::META_MAINBOARD:
      fmt::format_to(it, FMT_COMPILE("{}"), message.getMainboard());
      break;
    case TraceFileMetaInfoMessage::META_CFG_BCKP:
      appendRecordText(out, message.getConfigBackup());
      break;
    case TraceFileMetaInfoMessage::META_CASCADING:
      fmt::format_to(it, FMT_COMPILE("type = {}, offset = {}"), clusterRoleToString(message.getCascading().type),
                     uint64ToString(message.getCascading().offset, false));
      break;
    case TraceFileMetaInfoMessage::META_CHANNEL: {
      const metaChannel_t& channel = message.getChannel();
      // A MOST ring is one channel of many frame kinds: the kind names it.
      if (isMostBus(channel.busType)) {
        fmt::format_to(it, FMT_COMPILE("{} {} ("), busTypeToString(channel.busType), channelSubTypeToString(channel.mostKind));
      } else {
        // Other buses are told apart by number, again counted from 1. Both branches leave a
        // parenthesis open, which the text after the channel's name closes.
        fmt::format_to(it, FMT_COMPILE("{} #{} ("), busTypeToString(channel.busType), channel.channel + 1);
      }
      fmt::format_to(it, FMT_COMPILE("{}) : {}"), channel.name, channel.hasData ? "DATA" : "NO DATA");
      break;
    }
    case TraceFileMetaInfoMessage::META_EVENT: {
      const metaEvent_t& event = message.getEvent();
      fmt::format_to(it, FMT_COMPILE("{} "), systemEventTypeToString(event.type));
      // Markers alone show their index, placed between the event's name and its time.
      if (event.type == kMarkerEvent) fmt::format_to(it, FMT_COMPILE("#{} "), event.index);
      MessageTextFormatter::formatTimeColumn(out, event.time, zone, 6, '.');
      // Leaves the switch: an event without text ends at its time, with no trailing blank.
      if (event.text.empty()) break;
      if (event.type == kQlxSyncLostEvent) {
        appendQlxSyncLostText(out, event.text);
      } else {
        fmt::format_to(it, FMT_COMPILE(" {}"), event.text);
      }
      break;
    }
    case TraceFileMetaInfoMessage::META_DATA_MIX_MODE:
      fmt::format_to(it, FMT_COMPILE("data mix mode: {}"), dataMixModeText(message.getDataMixMode()));
      break;
    // An unlisted type still has its line, which ends after the type's name in brackets.
    default:
      break;
  }
}

}  // namespace textlines
