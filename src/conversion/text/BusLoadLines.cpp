#include <fmt/compile.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>

#include "conversion/text/EnumTexts.h"
#include "conversion/text/LineWriters.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/buslevel/LostMessage.h"

namespace textlines {

namespace {

constexpr int32_t kFlexRayBusType = 4;
constexpr int32_t kMost150BusType = 8;

// The names the message classes give to bus-load sources and kinds of extended bus load.
template <class Printer>
std::string printedText(Printer print) {
  std::ostringstream text;
  print(text);
  return text.str();
}

// 252 to 255 are states of the channel, not loads.
const char* loadStateText(uint32_t code) {
  switch (code) {
    case 252: return "unknown";
    case 253: return "N/C";
    case 254: return "OFF";
    case 255: return "ERROR";
    default: return nullptr;
  }
}

std::string loadText(uint8_t load) {
  const char* state = loadStateText(load);
  return state != nullptr ? state : numberToString(load, false);
}

// The top four values of a 32-bit load are the same states.
std::string loadValueText(uint32_t value) {
  const char* state = value >= BusLoadExtMessage::kValueUnknown ? loadStateText(value - 0xFFFFFF00U) : nullptr;
  return state != nullptr ? state : numberToString(value, false);
}

// The lines' own unit words; the message class abbreviates them differently.
std::string loadUnitText(int32_t unit) {
  static constexpr std::array<const char*, 12> kUnits{
      "-",          "%",     "Bytes/sec", "kBytes/sec", "MBytes/sec", "GBytes/sec", "Frames/sec",
      "kFrames/sec", "Bytes", "kBytes",    "MBytes",     "GBytes"};
  if (unit >= 0 && unit < static_cast<int32_t>(kUnits.size())) return kUnits[static_cast<size_t>(unit)];
  return unknownValueToString(static_cast<uint32_t>(unit));
}

// "No traffic) ", "MOST_LOCK) " or "MOST_UNLOCK) " after the status number and " (".
const char* mostStatusText(uint8_t status) {
  if (status == 0) return "No traffic) ";
  return (status & 0x01U) != 0 ? "MOST_LOCK) " : "MOST_UNLOCK) ";
}

template <class M>
void appendMostCounters(TextLine& out, const M& message, uint8_t status, bool withMep) {
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE(", Status = {} ({}, numControlMsg = {}, bytesControlMsg = {}, numMDPMsg = {}, bytesMDPMsg = {}"),
                 status, mostStatusText(status), numberToString(message.getNumControlMsg(), false),
                 numberToString(message.getBytesControlMsg(), false), numberToString(message.getNumMdpMsg(), false),
                 numberToString(message.getBytesMdpMsg(), false));
  if (withMep) {
    fmt::format_to(it, FMT_COMPILE(", numMEPMsg = {}, bytesMEPMsg = {}"), numberToString(message.getNumMepMsg(), false),
                   numberToString(message.getBytesMepMsg(), false));
  }
}

}  // namespace

void writeBusLoadLine(MessageTextFormatter& formatter, const BusLoadMessage& message, TextLine& out) {
  formatter.appendTime(out, message.getTimeStamp());
  const int32_t source = message.getSource();
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("  BUS LOAD    | source = {}"),
                 printedText([source](std::ostream& os) { printBusLoadSource(os, source); }));
  if (message.isMostSource()) {
    appendMostCounters(out, message, message.getStatus(), source == BusLoadMessage::SOURCE_MOST150);
  } else {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE(", bus = {}, load = {}"), message.getChannel() + 1,
                   loadText(message.getLoad()));
  }
}

void writeBusLoadExtLine(MessageTextFormatter& formatter, const BusLoadExtMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  const int32_t kind = message.getType();
  const int32_t bus = message.getBus();
  const std::string kindTag = printedText([kind](std::ostream& os) { printBusLoadType(os, kind); });
  fmt::format_to(it, FMT_COMPILE("  BUS LOAD    | {} bus = {}"), kindTag, busTypeToString(bus));
  if (kind == BL_MOST) {
    appendMostCounters(out, message, message.getStatus(), bus == kMost150BusType);
    return;
  }
  // On FlexRay the low bit names the bus half A or B; the rest is the logger's channel.
  const uint8_t channel = message.getChannel();
  const std::string channelText = bus == kFlexRayBusType
                                      ? fmt::format(FMT_COMPILE("{}{}"), (channel >> 1) + 1, (channel & 0x01U) != 0 ? 'B' : 'A')
                                      : fmt::format(FMT_COMPILE("{}"), channel + 1);
  const auto& values = message.getValues();
  if (kind == BL_EXT) {
    fmt::format_to(it, FMT_COMPILE(", channel = {}, values = {}, {}, {}, {}"), channelText, loadValueText(values[0]),
                   loadValueText(values[1]), loadValueText(values[2]), loadValueText(values[3]));
  } else {
    fmt::format_to(it, FMT_COMPILE(", channel = {}, [{}] {}"), channelText, loadUnitText(message.getUnit()),
                   loadValueText(values[0]));
  }
}

void writeLostExtLine(MessageTextFormatter& formatter, const LostExtMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  LOST MSGS   | [{}] [#{}] Start time: "), busTypeToString(message.getBus()),
                 message.getChannel() + 1);
  formatter.appendTime4(out, message.getStartTime());
  fmt::format_to(it, FMT_COMPILE(" Stop time: "));
  formatter.appendTime4(out, message.getStopTime());
  fmt::format_to(it, FMT_COMPILE(" Lost messages: {}"), numberToString(message.getLostCount(), false));
}

void writeLostLine(MessageTextFormatter& formatter, const LostMessage& message, TextLine& out) {
  formatter.appendTime4(out, message.getTimeStamp());
  auto it = std::back_inserter(out);
  fmt::format_to(it, FMT_COMPILE("  LOST SEND   | [{}] [{}] Start time: "), mostBusTypeToString(message.getMostBus()),
                 mostChannelTypeToString(message.getMessageKind()));
  formatter.appendTime4(out, message.getStartTime());
  fmt::format_to(it, FMT_COMPILE(" Stop time: "));
  formatter.appendTime4(out, message.getStopTime());
  fmt::format_to(it, FMT_COMPILE(" Number of failed Send-Msg: {}"), numberToString(message.getFailedCount(), false));
}

}  // namespace textlines
