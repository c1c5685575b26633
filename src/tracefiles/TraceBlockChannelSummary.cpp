#include "tracefiles/TraceBlockChannelSummary.h"

#include <algorithm>
#include <array>
#include <string>

#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"
#include "rdb/RdbTraceBlock.h"

namespace {

constexpr size_t kChannelSummaryAnalogEntryBytes = 9;
constexpr size_t kChannelSummaryGpioEntryBytes = 7;
constexpr uint8_t kChannelSummaryUnusedEntry = 0xFF;
constexpr uint32_t kChannelSummaryHighestBus = 20;

// One key per port entry of an analog or GPIO record: the low byte of the entry's big-endian port
// number. The entry count comes from the length word, but never reaches past the bytes held.
void channelSummaryPortKeys(std::set<uint64_t>& keys, const MessageArray& record, int32_t bus, size_t entryBytes) {
  const uint64_t claimed = static_cast<uint64_t>(record.getRecordLength(false)) + 2;
  const uint64_t size = std::min<uint64_t>(claimed, record.getRecordSize());
  if (size < kRecordHeaderBytes) return;
  const uint64_t count = (size - kRecordHeaderBytes) / entryBytes;
  const uint8_t* data = record.getData();
  for (uint64_t i = 0; i < count; ++i) {
    const uint16_t port = readUInt16BE(data + kRecordHeaderBytes + i * entryBytes);
    keys.insert(static_cast<uint64_t>(makeChannelKey(bus, static_cast<uint8_t>(port), record.getModuleIndex())));
  }
}

void channelSummaryContainerKeys(std::set<uint64_t>& keys, const std::vector<uint8_t>& channels, uint32_t mainboard) {
  for (uint8_t channel : channels) {
    if (channel != kChannelSummaryUnusedEntry) {
      keys.insert(static_cast<uint64_t>(makeChannelKey(BUSID_ETHERNET, channel, mainboard)));
    }
  }
}

// The 20 per-bus columns in table order; index 20 and 21 are the GPS texts, reset alongside.
std::array<RdbText*, 22> channelSummaryTexts(RdbTraceBlock& b) {
  return {&b.CAN_CANextData, &b.MOST25Data, &b.SerialData,  &b.EthernetData, &b.FlexRayData, &b.LINData,
          &b.ApixData,       &b.MOST150Data, &b.CameraData, &b.AnalogData,   &b.GpioData,    &b.AudioData,
          &b.CCPXCPData,     &b.DiagData,   &b.GPSData,     &b.ECLData,      &b.CLASSData,   &b.ComplexFilterData,
          &b.TTYData,        &b.MIIData,    &b.DataStartGPS, &b.DataEndGPS};
}

// The position in channelSummaryTexts of a bus's column; -1 for a bus without one.
int channelSummaryColumn(uint32_t bus) {
  switch (bus) {
    case BUSID_CAN: return 0;
    case BUSID_MOST25: return 1;
    case BUSID_SERIAL: return 2;
    case BUSID_ETHERNET: return 3;
    case BUSID_FLEXRAY: return 4;
    case BUSID_LIN: return 5;
    case BUSID_MOST150: return 7;
    case BUSID_ANALOG: return 9;
    case BUSID_GPIO: return 10;
    case BUSID_CCP_XCP: return 12;
    case BUSID_GPS: return 14;
    case BUSID_ECL: return 15;
    case BUSID_TTY: return 18;
    case BUSID_MII: return 19;
    default: return -1;
  }
}

// The entry of one channel in its column; empty for a MOST traffic kind without a name there.
// The channel queries match numbers as two digits and MOST kinds by these names.
std::string channelSummaryEntry(uint32_t bus, uint8_t number) {
  if (bus == BUSID_MOST25) {
    switch (number) {
      case BUSSUBTYPE_MOST_CONTROL: return "Ctr";
      case BUSSUBTYPE_MOST_PACKET: return "Async";
      default: return std::string();
    }
  }
  if (bus == BUSID_MOST150) {
    switch (number) {
      case BUSSUBTYPE_MOST_CONTROL: return "Ctr";
      case BUSSUBTYPE_MOST_SYNC: return "Sync";
      case BUSSUBTYPE_MOST_PACKET: return "MDP";
      case BUSSUBTYPE_MOST_ETHERNET: return "MEP";
      default: return std::string();
    }
  }
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

}  // namespace

bool channelSummaryHasOneKey(uint16_t id) {
  return id != MSGID_CONTAINER && id != MSGID_ANALOG && id != MSGID_GPIO && id != MSGID_PHY_STATUS &&
         id != MSGID_PHY_STATUS_EXT;
}

void collectChannelKeys(std::set<uint64_t>& keys, const MessageArray& record) {
  switch (record.getMessageId()) {
    case MSGID_CONTAINER:
      // The container stands for the channels it carries, not for a channel of its own.
      channelSummaryContainerKeys(keys, record.getChannelList(), record.getModuleIndex());
      return;
    case MSGID_ANALOG:
      channelSummaryPortKeys(keys, record, BUSID_ANALOG, kChannelSummaryAnalogEntryBytes);
      return;
    case MSGID_GPIO:
      channelSummaryPortKeys(keys, record, BUSID_GPIO, kChannelSummaryGpioEntryBytes);
      return;
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      return;
    default:
      keys.insert(static_cast<uint64_t>(record.getChannelKey()));
      return;
  }
}

void collectChannelKeys(std::set<uint64_t>& keys, const MessageBase& message) {
  const uint32_t mainboard = message.getModuleIndex();
  switch (message.getMessageId()) {
    case MSGID_ANALOG:
      if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message)) {
        for (const AnalogTraceMessage::portDescriptor_t& port : analog->getPorts()) {
          keys.insert(static_cast<uint64_t>(makeChannelKey(BUSID_ANALOG, static_cast<uint8_t>(port.portNumber), mainboard)));
        }
      }
      return;
    case MSGID_GPIO:
      if (const auto* gpio = dynamic_cast<const GpioTraceMessage*>(&message)) {
        for (const GpioPortEntry& port : gpio->getPorts()) {
          keys.insert(static_cast<uint64_t>(makeChannelKey(BUSID_GPIO, static_cast<uint8_t>(port.port), mainboard)));
        }
      }
      return;
    case MSGID_CONTAINER:
      if (const auto* container = dynamic_cast<const ContainerMessage*>(&message)) {
        channelSummaryContainerKeys(keys, container->getChannels(), mainboard);
      }
      return;
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      return;
    default:
      keys.insert(static_cast<uint64_t>(message.getChannelKey()));
      return;
  }
}

void fillChannelDataColumns(const std::set<uint64_t>& keys, RdbTraceBlock& block) {
  std::array<std::set<std::string>, 20> entries;
  for (uint64_t key : keys) {
    uint32_t bus = static_cast<uint32_t>((key >> 8) & 0xFF);
    if (bus > kChannelSummaryHighestBus) bus = BUSID_UNKNOWN;
    const int column = channelSummaryColumn(bus);
    if (column < 0) continue;
    std::string entry = channelSummaryEntry(bus, static_cast<uint8_t>(key & 0xFF));
    if (!entry.empty()) entries[static_cast<size_t>(column)].insert(std::move(entry));
  }
  const std::array<RdbText*, 22> texts = channelSummaryTexts(block);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i >= entries.size() || entries[i].empty()) {
      *texts[i] = RdbText();
      continue;
    }
    std::string joined;
    for (const std::string& entry : entries[i]) {
      if (!joined.empty()) joined += ", ";
      joined += entry;
    }
    *texts[i] = joined;
  }
}
