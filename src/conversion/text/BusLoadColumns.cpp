// Columns of analog samples and of extended bus-load records. Plain bus-load records are never
// shown in a table.
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"

namespace busloadcolumns {

constexpr int32_t kFlexRayBusType = 4;
constexpr int32_t kMost150BusType = 8;

// The top four values of a load word are states of the channel, not loads.
std::string loadValueText(uint32_t value) {
  switch (value) {
    case BusLoadExtMessage::kValueUnknown: return "unknown";
    case BusLoadExtMessage::kValueNotConnected: return "N/C";
    case BusLoadExtMessage::kValueOff: return "OFF";
    case BusLoadExtMessage::kValueError: return "ERROR";
    default: return numberToString(value, false);
  }
}

std::string loadUnitText(int32_t unit) {
  static constexpr std::array<const char*, 12> kUnits{
      "-",           "%",     "Bytes/sec", "kBytes/sec", "MBytes/sec", "GBytes/sec", "Frames/sec",
      "kFrames/sec", "Bytes", "kBytes",    "MBytes",     "GBytes"};
  if (unit >= 0 && unit < static_cast<int32_t>(kUnits.size())) return kUnits[static_cast<size_t>(unit)];
  return unknownValueToString(static_cast<uint32_t>(unit));
}

// On FlexRay the low bit of the channel byte names the bus half A or B; the rest is the logger's
// channel. Shown counted from 1.
std::string channelText(int32_t bus, uint8_t channel) {
  if (bus == kFlexRayBusType) return fmt::format("{}{}", (channel >> 1) + 1, (channel & 0x01U) != 0 ? 'B' : 'A');
  return fmt::format("{}", channel + 1);
}

const char* mostStatusText(uint8_t status) {
  if (status == 0) return "No traffic) ";
  return (status & 0x01U) != 0 ? "MOST_LOCK) " : "MOST_UNLOCK) ";
}

}  // namespace busloadcolumns

namespace textcolumns {

bool columnizeAnalog(const ColumnContext& /*context*/, const AnalogTraceMessage& message, KeyValueList& list) {
  // A table row has room for one port: the first entry stands for the record.
  if (message.getPortCount() == 0) return true;
  const AnalogTraceMessage::portDescriptor_t& port = message.getPorts().front();
  addColumn(list, columnkeys::kChannelIndex, columntexts::signedText(port.portNumber + 1));
  addColumn(list, columnkeys::kData, analogValueToString(static_cast<uint32_t>(port.value), port.unit, port.exponent));
  return true;
}

bool columnizeBusLoad(const ColumnContext& /*context*/, const BusLoadMessage& /*message*/, KeyValueList& /*list*/) {
  return false;
}

bool columnizeBusLoadExt(const ColumnContext& /*context*/, const BusLoadExtMessage& message, KeyValueList& list) {
  using busloadcolumns::loadValueText;
  const int32_t bus = message.getBus();
  std::string text = "bus = " + busTypeToString(bus);
  auto out = std::back_inserter(text);
  const auto& values = message.getValues();
  switch (message.getType()) {
    case BL_EXT:
      fmt::format_to(out, ", channel = {}, values = {}, {}, {}, {}", busloadcolumns::channelText(bus, message.getChannel()),
                     loadValueText(values[0]), loadValueText(values[1]), loadValueText(values[2]),
                     loadValueText(values[3]));
      break;
    case BL_STD:
    case BL_CCP_XCP_ON_CAN:
    case BL_XCP_ON_ETH:
      fmt::format_to(out, ", channel = {}, [{}] {}", busloadcolumns::channelText(bus, message.getChannel()),
                     busloadcolumns::loadUnitText(message.getUnit()), loadValueText(values[0]));
      break;
    case BL_MOST: {
      const uint8_t status = message.getStatus();
      fmt::format_to(out, ", Status = {} ({}, numControlMsg = {}, bytesControlMsg = {}, numMDPMsg = {}, bytesMDPMsg = {}",
                     status, busloadcolumns::mostStatusText(status), numberToString(message.getNumControlMsg(), false),
                     numberToString(message.getBytesControlMsg(), false),
                     numberToString(message.getNumMdpMsg(), false), numberToString(message.getBytesMdpMsg(), false));
      if (bus == busloadcolumns::kMost150BusType) {
        fmt::format_to(out, ", numMEPMsg = {}, bytesMEPMsg = {}", numberToString(message.getNumMepMsg(), false),
                       numberToString(message.getBytesMepMsg(), false));
      }
      break;
    }
    default:
      // A kind without a layout of its own shows the bus alone.
      break;
  }
  addColumn(list, columnkeys::kNoKey, std::move(text));
  return true;
}

}  // namespace textcolumns
