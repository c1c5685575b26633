#include "conversion/text/MessageTextFormatter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string_view>
#include <exception>
#include <iterator>
#include <stdexcept>

#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "conversion/text/LineWriters.h"
#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/core/PaddingBytesMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "messages/system/TraceFileMetaInfoMessage.h"

namespace {

using textlines::LineWriter;

// Hands the message to the kind's writer as the class the factory makes for its ID (Exact: the
// classes it makes, when M is their base). A message object of another class under that ID
// (made by hand, not decoded) has none of the fields the writer reads, so it gets the
// not-supported line instead of a bad cast.
template <class M, auto Writer, class... Exact>
void checked(MessageTextFormatter& formatter, const MessageBase& message, TextLine& out) {
  if (const auto* typed = messageAs<M, Exact...>(message)) {
    Writer(formatter, *typed, out);
  } else {
    textlines::writeNotSupportedLine(formatter, message, out);
  }
}

// Whether a kind's lines copy a text of the record as it is, so that they may hold a recorded line
// end. Every kind says so, to be asked for no new kind by oversight; a kind whose lines do so only
// for some records says no, and its writer notes those records (noteRecordedText).
enum class RecordedText : bool { kNone = false, kCopied = true };
using enum RecordedText;

struct LineKind {
  uint16_t messageId;
  LineWriter writer;
  RecordedText text;
};

// One entry per message ID that has a kind of line, sorted by ID; every other ID takes the
// not-supported line.
constexpr std::array kLineKinds{
    LineKind{MSGID_MARKER, &checked<MarkerMessage, &textlines::writeMarkerLine>, kNone},
    LineKind{MSGID_CAN, &checked<CANTraceMessageBase, &textlines::writeCanLine, CANExtTraceMessage>, kNone},
    LineKind{MSGID_SERIAL, &checked<SerialDataTraceMessage, &textlines::writeSerialLine>, kCopied},
    LineKind{MSGID_ETHERNET_RX,
             &checked<EthernetTraceMessage, &textlines::writeEthernetLine, EthernetTraceMessage_RX, EthernetTraceMessage_TX>, kNone},
    LineKind{MSGID_LIN, &checked<LINTraceMessage, &textlines::writeLinLine>, kNone},
    LineKind{MSGID_ETHERNET_TX,
             &checked<EthernetTraceMessage, &textlines::writeEthernetLine, EthernetTraceMessage_TX, EthernetTraceMessage_RX>, kNone},
    LineKind{MSGID_APIX_ASHELL, &checked<PduDataMessage, &textlines::writePduLine>, kNone},
    LineKind{MSGID_ECL, &checked<ECLMessage, &textlines::writeEclLine>, kNone},
    LineKind{MSGID_CAN_EXT, &checked<CANTraceMessageBase, &textlines::writeCanLine, CANExtTraceMessage>, kNone},
    LineKind{MSGID_CONTAINER, &checked<ContainerMessage, &textlines::writeContainerLine>, kNone},
    LineKind{MSGID_TTY, &checked<TTYTraceMessage, &textlines::writeTtyLine>, kNone},
    LineKind{MSGID_MII, &checked<MIITraceMessage, &textlines::writeEthernetSpyLine>, kNone},
    LineKind{MSGID_MOST150, &checked<MOST150TraceMessageBase, &textlines::writeMost150Line>, kNone},
    LineKind{MSGID_ANALOG, &checked<AnalogTraceMessage, &textlines::writeAnalogLine>, kNone},
    LineKind{MSGID_GPIO, &checked<GpioTraceMessage, &textlines::writeGpioLine>, kNone},
    LineKind{MSGID_MOST25, &checked<MOST25TraceMessageBase, &textlines::writeMost25Line>, kNone},
    LineKind{MSGID_FLEXRAY_EXT, &checked<FlexRayExtTraceMessage, &textlines::writeFlexRayExtLine>, kNone},
    LineKind{MSGID_GPS, &checked<GPSTraceMessage, &textlines::writeGpsLine>, kCopied},
    LineKind{MSGID_CCP_CRO, &checked<CCP_CRO_Message, &textlines::writeCcpCommandLine>, kNone},
    LineKind{MSGID_CCP_DTO, &checked<CCP_DTO_Message, &textlines::writeCcpDataLine>, kNone},
    LineKind{MSGID_XCP, &checked<XCP_Message, &textlines::writeXcpLine>, kNone},
    LineKind{MSGID_ECU_LOG, &checked<EcuLogMessage, &textlines::writeEcuLogLine>, kNone},
    LineKind{MSGID_PHY_STATUS, &checked<PhyStatusMessage, &textlines::writePhyStatusLine>, kNone},
    LineKind{MSGID_PHY_STATUS_EXT, &checked<PhyStatusExtMessage, &textlines::writePhyStatusExtLine>, kNone},
    LineKind{MSGID_SYSTEMMESSAGE, &checked<SystemMessage, &textlines::writeSystemMessageLine>, kNone},
    LineKind{MSGID_CONFIGURATIONDATA, &checked<StringMessageBase<MSGID_CONFIGURATIONDATA>,
                                               &textlines::writeSystemTextLine<MSGID_CONFIGURATIONDATA>>, kCopied},
    LineKind{MSGID_DATALOGGINGSTOPPED,
             &checked<SimpleMessage<MSGID_DATALOGGINGSTOPPED>, &textlines::writeCaptionLine<MSGID_DATALOGGINGSTOPPED>>, kNone},
    LineKind{MSGID_DATALOGGINGSTARTED,
             &checked<SimpleMessage<MSGID_DATALOGGINGSTARTED>, &textlines::writeCaptionLine<MSGID_DATALOGGINGSTARTED>>, kNone},
    LineKind{MSGID_STARTUP, &checked<SimpleMessage<MSGID_STARTUP>, &textlines::writeCaptionLine<MSGID_STARTUP>>, kNone},
    LineKind{MSGID_SHUTDOWN, &checked<ShutDownMessage, &textlines::writeShutDownLine>, kNone},
    LineKind{MSGID_TEMPERATURE, &checked<TemperatureMessage, &textlines::writeTemperatureLine>, kNone},
    LineKind{MSGID_FILETIME, &checked<FileTimeMessage, &textlines::writeFileTimeLine>, kNone},
    LineKind{MSGID_TRIGGERCLEAR,
             &checked<SimpleMessage<MSGID_TRIGGERCLEAR>, &textlines::writeCaptionLine<MSGID_TRIGGERCLEAR>>, kNone},
    LineKind{MSGID_TIMEZONE,
             &checked<StringMessageBase<MSGID_TIMEZONE>, &textlines::writeSystemTextLine<MSGID_TIMEZONE>>, kCopied},
    LineKind{MSGID_LOST, &checked<LostMessage, &textlines::writeLostLine>, kNone},
    LineKind{MSGID_TESTTOOLS, &checked<TesttoolsConfigMessage, &textlines::writeTesttoolsConfigLine>, kCopied},
    LineKind{MSGID_METAINFO, &checked<TraceFileMetaInfoMessage, &textlines::writeMetaInfoLine>, kCopied},
    LineKind{MSGID_LOST_EXT, &checked<LostExtMessage, &textlines::writeLostExtLine>, kNone},
    LineKind{MSGID_PADDING, &checked<PaddingBytesMessage, &textlines::writePaddingLine>, kNone},
    LineKind{MSGID_ENDOFFILE, &checked<EofMessage, &textlines::writeEofLine>, kNone},
    LineKind{MSGID_BUSLOAD, &checked<BusLoadMessage, &textlines::writeBusLoadLine>, kNone},
    LineKind{MSGID_BUSLOADEXT, &checked<BusLoadExtMessage, &textlines::writeBusLoadExtLine>, kNone},
    LineKind{MSGID_INVALID, &checked<InvalidMessage, &textlines::writeInvalidLine>, kCopied},
};

constexpr bool sortedById() {
  for (size_t i = 1; i < kLineKinds.size(); ++i) {
    if (kLineKinds[i - 1].messageId >= kLineKinds[i].messageId) return false;
  }
  return true;
}
static_assert(sortedById(), "the table of line kinds must be sorted by message ID, each ID once");

// The kinds of the IDs below 256, where every message of a recording's buses is: one load picks
// the writer, as a search through the table's entries costs a line a few mispredicted branches.
constexpr LineKind kNotSupported{0, &textlines::writeNotSupportedLine, kNone};

constexpr std::array<LineKind, 256> directLineKinds() {
  std::array<LineKind, 256> kinds{};
  for (LineKind& kind : kinds) kind = kNotSupported;
  for (const LineKind& kind : kLineKinds) {
    if (kind.messageId < kinds.size()) kinds[kind.messageId] = kind;
  }
  return kinds;
}
constexpr std::array<LineKind, 256> kDirectLineKinds = directLineKinds();

const LineKind& findLineKind(uint16_t messageId) {
  if (messageId < kDirectLineKinds.size()) return kDirectLineKinds[messageId];
  const auto it = std::lower_bound(kLineKinds.begin(), kLineKinds.end(), messageId,
                                   [](const LineKind& kind, uint16_t id) { return kind.messageId < id; });
  if (it == kLineKinds.end() || it->messageId != messageId) return kNotSupported;
  return *it;
}

constexpr uint8_t kMaxDecimals = textappend::kMaxFractionDecimals;

// The calendar fields of the seconds, in UTC or the zone; false when they cannot be had.
bool breakDown(uint32_t seconds, const std::string& timeZone, std::tm& fields) {
  if (timeZone.empty()) return safeGmTime(static_cast<time_t>(seconds), fields) != nullptr;
  try {
    fields = utcToLocalTime(static_cast<int64_t>(seconds), timeZone);
  } catch (const std::exception&) {
    return false;
  }
  return fields.tm_mday != -1;
}

}  // namespace

void MessageTextFormatter::setTimeStampDecimals(uint8_t decimals) {
  if (decimals > kMaxDecimals) {
    throw std::invalid_argument(fmt::format("time stamp decimals {} out of range 0 to 6", decimals));
  }
  decimals_ = decimals;
}

bool MessageTextFormatter::format(const MessageBase& message, TextLine& out) {
  // The bus records' fields and bytes run past the first cache line of the object: its second
  // one is asked for at once, so that its miss overlaps the first one's instead of following it.
  __builtin_prefetch(reinterpret_cast<const char*>(&message) + 64);
  const LineKind& kind = findLineKind(message.getMessageId());
  recordedText_ = kind.text == kCopied;
  kind.writer(*this, message, out);
  return recordedText_;
}

std::string MessageTextFormatter::format(const MessageBase& message) {
  TextLine line;
  format(message, line);
  return fmt::to_string(line);
}

namespace {

using textappend::kFractionRoom;
using textappend::putFraction;

void appendFraction(TextLine& out, uint64_t timeStamp, uint8_t decimals) {
  textappend::finish(out, putFraction(textappend::extend(out, kFractionRoom), timeStamp, decimals));
}

constexpr std::string_view kCorruptedTime = "[Corrupted time]";

}  // namespace

void MessageTextFormatter::formatTimeColumn(TextLine& out, uint64_t timeStamp, const std::string& timeZone,
                                            uint8_t decimals, char dateSeparator) {
  decimals = std::min(decimals, kMaxDecimals);
  // Loggers count seconds in 32 bits: later time stamps wrap as theirs do.
  const auto seconds = static_cast<uint32_t>(timeStamp / 1000000U);
  std::tm fields{};
  if (!breakDown(seconds, timeZone, fields)) {
    textappend::append(out, kCorruptedTime);
    return;
  }
  char calendar[kCalendarTextCapacity];
  textappend::append(out, std::string_view(calendar, formatCalendarText(fields, dateSeparator, calendar)));
  appendFraction(out, timeStamp, decimals);
}

char* TimeColumnCache::putConverted(char* p, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals) {
  const auto seconds = static_cast<uint32_t>(timeStamp / 1000000U);
  if (!valid_ || seconds != second_) {
    std::tm fields{};
    converted_ = breakDown(seconds, timeZone, fields);
    if (converted_) calendarSize_ = static_cast<uint8_t>(formatCalendarText(fields, '.', calendar_));
    second_ = seconds;
    valid_ = true;
  }
  if (!converted_) return textappend::put(p, kCorruptedTime);
  const size_t size = calendarSize_;
  if (size <= kCalendarBlock) {
    std::memcpy(p, calendar_, kCalendarBlock);
  } else {
    std::memcpy(p, calendar_, size);
  }
  return putFraction(p + size, timeStamp, std::min(decimals, kMaxDecimals));
}

void TimeColumnCache::append(TextLine& out, uint64_t timeStamp, const std::string& timeZone, uint8_t decimals) {
  textappend::finish(out, put(textappend::extend(out, kRoom), timeStamp, timeZone, decimals));
}

std::string MessageTextFormatter::formatMacAddress(uint64_t address) {
  const auto byte = [address](int index) { return static_cast<unsigned>((address >> (8 * (5 - index))) & 0xFFU); };
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", byte(0), byte(1), byte(2), byte(3), byte(4),
                     byte(5));
}

std::string MessageTextFormatter::getTextFormatVersion() {
  // A constant: no lock is needed to read it.
  return "1.6.2";
}
