#include "common/ChannelMapping.h"

#include "common/ChannelStartOffsets.h"
#include "messages/core/MessageIds.h"

namespace {

int32_t channelMappingShiftOf(const ChannelStartOffsets& offsets, busid_t bus, uint8_t source) {
  switch (bus) {
    case BUSID_CAN: return offsets.getCANOffset();
    case BUSID_SERIAL: return offsets.getSerialOffset();
    case BUSID_FLEXRAY: return offsets.getFlexRayOffset();
    case BUSID_LIN: return offsets.getLINOffset();
    case BUSID_ETHERNET: return source >= 100 ? offsets.getEthernetFPGAEOffset() : offsets.getEthernetOffset();
    case BUSID_CAMERA: return offsets.getCameraOffset();
    case BUSID_ANALOG: return offsets.getAnalogOffset();
    case BUSID_CCP_XCP: return offsets.getCCPXCPOffset();
    case BUSID_GPIO: return offsets.getGpioOffset();
    case BUSID_MII: return offsets.getMIIOffset();
    default: return 1;
  }
}

}  // namespace

void ChannelMapping::addMapping(busid_t bus, uint8_t source, uint8_t target) {
  mappings_[bus].push_back({bus, source, target});
}

std::optional<busid_t> ChannelMapping::busOfMessage(uint16_t messageId) {
  switch (messageId) {
    case MSGID_CAN:
    case MSGID_CAN_EXT: return BUSID_CAN;
    case MSGID_SERIAL: return BUSID_SERIAL;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: return BUSID_ETHERNET;
    case MSGID_FLEXRAY:
    case MSGID_FLEXRAY_EXT: return BUSID_FLEXRAY;
    case MSGID_LIN: return BUSID_LIN;
    case MSGID_MII:
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT: return BUSID_MII;
    case MSGID_ANALOG: return BUSID_ANALOG;
    case MSGID_GPIO: return BUSID_GPIO;
    case MSGID_CCP_CRO:
    case MSGID_CCP_DTO:
    case MSGID_XCP:
    case MSGID_ECU_LOG: return BUSID_CCP_XCP;
    default: return std::nullopt;
  }
}

bool ChannelMapping::hasMappingForMessage(uint16_t messageId) const {
  const std::optional<busid_t> bus = busOfMessage(messageId);
  return bus && mappings_.count(*bus) != 0;
}

bool ChannelMapping::findMapping(busid_t bus, uint8_t channel, Entry& entry) const {
  const auto it = mappings_.find(bus);
  if (it == mappings_.end()) return false;
  for (const Entry& candidate : it->second) {
    if (candidate.source == channel) {
      entry = candidate;
      return true;
    }
  }
  return false;
}

bool ChannelMapping::findMappingForMessage(uint16_t messageId, uint8_t channel, Entry& entry) const {
  const std::optional<busid_t> bus = busOfMessage(messageId);
  return bus && findMapping(*bus, channel, entry);
}

void ChannelMapping::assign(const ChannelMapping& other) {
  if (&other == this) {
    std::erase_if(mappings_, [](const auto& bus) { return bus.second.empty(); });
    return;
  }
  mappings_.clear();
  for (const auto& [bus, entries] : other.mappings_) {
    if (!entries.empty()) mappings_.emplace(bus, entries);
  }
}

void ChannelMapping::applyStartOffsets(const ChannelStartOffsets& offsets) {
  if (!offsets.hasOffsets()) return;
  for (auto& [bus, entries] : mappings_) {
    for (Entry& entry : entries) {
      // Unsigned: the sum wraps at 256 as the record's channel byte does.
      const uint32_t shift = static_cast<uint32_t>(channelMappingShiftOf(offsets, bus, entry.source)) - 1;
      entry.source = static_cast<uint8_t>(entry.source + shift);
    }
  }
}
