#include "streaming/StreamingFilterSet.h"

#include "conversion/text/MessageTextFormatter.h"
#include "device/base/Channel.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageBase.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MostMessageType.h"

namespace {

template <typename Map>
void clearBus(Map& filters, int32_t busType, bool all, uint8_t channel) {
  for (auto it = filters.begin(); it != filters.end();) {
    const bool sameBus = static_cast<int32_t>(it->first >> 8) == busType;
    if (sameBus && (all || static_cast<uint8_t>(it->first & 0xFF) == channel))
      it = filters.erase(it);
    else
      ++it;
  }
}

template <typename Map, typename Value>
void removeValue(Map& filters, uint64_t key, const Value& value) {
  const auto it = filters.find(key);
  // A set that becomes empty stays: its channel then passes everything again.
  if (it != filters.end()) it->second.erase(value);
}

// The set of the message's channel in the map: null when the channel has no entry or an empty
// one, in which case its messages pass.
template <typename Map>
const typename Map::mapped_type* filtersOfKey(const Map& filters, int64_t channelKey) {
  const auto it = filters.find(static_cast<uint64_t>(channelKey));
  if (it == filters.end() || it->second.empty()) return nullptr;
  return &it->second;
}

template <typename Map>
const typename Map::mapped_type* filtersOf(const Map& filters, const MessageBase& message) {
  return filtersOfKey(filters, message.getChannelKey());
}

}  // namespace

bool mostMessageAddresses(const MessageBase& message, uint16_t& source, uint16_t& target) {
  auto take = [&](const auto* m) {
    if (m == nullptr) return false;
    source = m->getSourceAddress();
    target = m->getTargetAddress();
    return true;
  };
  if (message.getMessageId() == MSGID_MOST25) {
    return take(dynamic_cast<const MOST25TraceControlMessage*>(&message)) ||
           take(dynamic_cast<const MOST25TraceDataMessage*>(&message)) ||
           take(dynamic_cast<const MOST25TraceCutDataMessage*>(&message));
  }
  if (message.getMessageId() == MSGID_MOST150) {
    return take(dynamic_cast<const MOST150TraceControlMessage*>(&message)) ||
           take(dynamic_cast<const MOST150TraceDataMessage*>(&message)) ||
           take(dynamic_cast<const MOST150TraceCutDataMessage*>(&message));
  }
  return false;
}

bool StreamingFilterSet::isChannelActivated(int64_t channelKey) const {
  const auto it = activation_.find(channelKey);
  return it != activation_.end() && it->second;
}

bool StreamingFilterSet::isChannelSelected(const Channel& channel) const {
  return isChannelActivated(channel.getUniqueKey());
}

void StreamingFilterSet::addCANIdFilter(uint8_t channel, uint32_t id) {
  canFilters_[filterKey(BUSID_CAN, channel)].insert(id);
  updateFlags();
}

void StreamingFilterSet::removeCANIdFilter(uint8_t channel, uint32_t id) {
  removeValue(canFilters_, filterKey(BUSID_CAN, channel), id);
  updateFlags();
}

void StreamingFilterSet::clearCANIdFilters(uint8_t channel) {
  clearBus(canFilters_, BUSID_CAN, channel == kAllChannels, channel);
  updateFlags();
}

void StreamingFilterSet::addFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                                 uint32_t cycleRepetition) {
  if (cycleRepetition == 0) return;
  flexRayCycles_[frameId] = {baseCycle, cycleRepetition};
  flexRayFilters_[filterKey(BUSID_FLEXRAY, channel)].insert(frameCode(frameId, baseCycle, cycleRepetition));
  updateFlags();
}

void StreamingFilterSet::removeFlexRayFrameIdFilter(uint8_t channel, uint32_t frameId, uint32_t baseCycle,
                                                    uint32_t cycleRepetition) {
  // The cycle table keeps its entry: other channels may filter the same frame.
  removeValue(flexRayFilters_, filterKey(BUSID_FLEXRAY, channel), frameCode(frameId, baseCycle, cycleRepetition));
  updateFlags();
}

void StreamingFilterSet::clearFlexRayFrameIdFilters(uint8_t channel) {
  clearBus(flexRayFilters_, BUSID_FLEXRAY, channel == kAllChannels, channel);
  updateFlags();
}

void StreamingFilterSet::addLINIdFilter(uint8_t channel, uint32_t id) {
  linFilters_[filterKey(BUSID_LIN, channel)].insert(id);
  updateFlags();
}

void StreamingFilterSet::removeLINIdFilter(uint8_t channel, uint32_t id) {
  removeValue(linFilters_, filterKey(BUSID_LIN, channel), id);
  updateFlags();
}

void StreamingFilterSet::clearLINIdFilters(uint8_t channel) {
  clearBus(linFilters_, BUSID_LIN, channel == kAllChannels, channel);
  updateFlags();
}

void StreamingFilterSet::MostFilters::change(uint16_t source, uint16_t target, bool add) {
  if (source != kAnyAddress && target == kAnyAddress) {
    add ? (void)sources.insert(source) : (void)sources.erase(source);
  } else if (source != kAnyAddress) {
    add ? (void)pairs.insert({source, target}) : (void)pairs.erase({source, target});
  } else if (target != kAnyAddress) {
    add ? (void)targets.insert(target) : (void)targets.erase(target);
  }
}

bool StreamingFilterSet::MostFilters::passes(uint16_t source, uint16_t target) const {
  return sources.count(source) != 0 || targets.count(target) != 0 || pairs.count({source, target}) != 0;
}

void StreamingFilterSet::addMOSTCtrlFilter(uint16_t source, uint16_t target) {
  mostControl_.change(source, target, true);
  updateFlags();
}

void StreamingFilterSet::removeMOSTCtrlFilter(uint16_t source, uint16_t target) {
  mostControl_.change(source, target, false);
  updateFlags();
}

void StreamingFilterSet::clearMOSTCtrlFilters() {
  mostControl_ = {};
  updateFlags();
}

void StreamingFilterSet::addMOSTDataFilter(uint16_t source, uint16_t target) {
  mostData_.change(source, target, true);
  updateFlags();
}

void StreamingFilterSet::removeMOSTDataFilter(uint16_t source, uint16_t target) {
  mostData_.change(source, target, false);
  updateFlags();
}

void StreamingFilterSet::clearMOSTDataFilters() {
  mostData_ = {};
  updateFlags();
}

void StreamingFilterSet::addEthernetTextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  ethernetFilters_[filterKey(BUSID_ETHERNET, channel)].insert(text);
  updateFlags();
}

void StreamingFilterSet::removeEthernetTextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  removeValue(ethernetFilters_, filterKey(BUSID_ETHERNET, channel), std::string(text));
  updateFlags();
}

void StreamingFilterSet::clearEthernetFilters(int32_t channel) {
  clearBus(ethernetFilters_, BUSID_ETHERNET, channel == kAllTextChannels, static_cast<uint8_t>(channel));
  updateFlags();
}

void StreamingFilterSet::addSerialTextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  serialFilters_[filterKey(BUSID_SERIAL, channel)].insert(text);
  updateFlags();
}

void StreamingFilterSet::removeSerialTextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  removeValue(serialFilters_, filterKey(BUSID_SERIAL, channel), std::string(text));
  updateFlags();
}

void StreamingFilterSet::clearSerialFilters(int32_t channel) {
  clearBus(serialFilters_, BUSID_SERIAL, channel == kAllTextChannels, static_cast<uint8_t>(channel));
  updateFlags();
}

void StreamingFilterSet::addMIITextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  miiFilters_[filterKey(BUSID_MII, channel)].insert(text);
  updateFlags();
}

void StreamingFilterSet::removeMIITextFilter(uint8_t channel, const char* text) {
  if (text == nullptr) return;
  removeValue(miiFilters_, filterKey(BUSID_MII, channel), std::string(text));
  updateFlags();
}

void StreamingFilterSet::clearMIIFilters(int32_t channel) {
  clearBus(miiFilters_, BUSID_MII, channel == kAllTextChannels, static_cast<uint8_t>(channel));
  updateFlags();
}

void StreamingFilterSet::updateFlags() {
  mostControlFilter_ = !mostControl_.empty();
  mostDataFilter_ = !mostData_.empty();
  // An entry with an empty set counts: it stays until its channel is cleared.
  anyFilter_ = mostControlFilter_ || mostDataFilter_ || !canFilters_.empty() || !linFilters_.empty() ||
               !flexRayFilters_.empty() || !ethernetFilters_.empty() || !serialFilters_.empty() || !miiFilters_.empty();
}

bool StreamingFilterSet::passesFilters(const MessageBase& message) const {
  switch (message.getMessageId()) {
    case MSGID_CAN:
    case MSGID_CAN_EXT: {
      if (canFilters_.empty()) return true;
      const auto* can = dynamic_cast<const CANTraceMessageBase*>(&message);
      return can == nullptr || passesCanId(message.getChannelKey(), can->getId());
    }
    case MSGID_LIN: {
      if (linFilters_.empty()) return true;
      const auto* lin = dynamic_cast<const LINTraceMessage*>(&message);
      return lin == nullptr || passesLinId(message.getChannelKey(), lin->getLinId() & 0x3Fu);
    }
    case MSGID_FLEXRAY_EXT:
      return flexRayFilters_.empty() || passesFlexRay(message);
    case MSGID_SERIAL:
      return serialFilters_.empty() || passesText(message, serialFilters_);
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      return ethernetFilters_.empty() || passesText(message, ethernetFilters_);
    case MSGID_MII:
      return miiFilters_.empty() || passesText(message, miiFilters_);
    case MSGID_MOST25:
    case MSGID_MOST150:
      return (!mostControlFilter_ && !mostDataFilter_) || passesMost(message);
    default:
      return true;
  }
}

bool StreamingFilterSet::passesCanId(int64_t channelKey, uint32_t id) const {
  if (canFilters_.empty()) return true;
  const auto* ids = filtersOfKey(canFilters_, channelKey);
  return ids == nullptr || ids->count(id) != 0;
}

bool StreamingFilterSet::passesLinId(int64_t channelKey, uint32_t id) const {
  if (linFilters_.empty()) return true;
  const auto* ids = filtersOfKey(linFilters_, channelKey);
  return ids == nullptr || ids->count(id) != 0;
}

bool StreamingFilterSet::passesFlexRay(const MessageBase& message) const {
  const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
  if (flexRay == nullptr) return true;
  return passesFlexRayFrame(message.getChannelKey(), flexRay->getFrameId(), flexRay->getCycle());
}

bool StreamingFilterSet::passesFlexRayFrame(int64_t channelKey, uint32_t frameId, uint32_t cycle) const {
  if (flexRayFilters_.empty()) return true;
  const auto* codes = filtersOfKey(flexRayFilters_, channelKey);
  if (codes == nullptr) return true;
  auto it = flexRayCycles_.find(frameId);
  if (it == flexRayCycles_.end()) return false;
  // From the frame's own entry on, the first entry whose timing fits the cycle decides.
  for (; it != flexRayCycles_.end(); ++it) {
    const auto [baseCycle, repetition] = it->second;
    if (baseCycle == cycle % repetition) return codes->count(frameCode(frameId, baseCycle, repetition)) != 0;
  }
  return false;
}

bool StreamingFilterSet::passesText(const MessageBase& message, const TextFilters& filters) {
  const auto* texts = filtersOf(filters, message);
  if (texts == nullptr) return true;
  MessageTextFormatter formatter;
  const std::string line = formatter.format(message);
  for (const std::string& text : *texts)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool StreamingFilterSet::passesMost(const MessageBase& message) const {
  uint8_t kind = 0;
  if (const auto* most25 = dynamic_cast<const MOST25TraceMessageBase*>(&message))
    kind = most25->getMostMessageType();
  else if (const auto* most150 = dynamic_cast<const MOST150TraceMessageBase*>(&message))
    kind = most150->getMostMessageType();
  else
    return true;
  const bool control = kind == MOSTMSG_CTRL;
  const bool data = kind == MOSTMSG_DATA || kind == MOSTMSG_CUT_DATA;
  if (!control && !data) return true;
  if (control ? !mostControlFilter_ : !mostDataFilter_) return true;
  uint16_t source = 0;
  uint16_t target = 0;
  if (!mostMessageAddresses(message, source, target)) return true;
  return (control ? mostControl_ : mostData_).passes(source, target);
}
