#include "client/UnwrittenMessages.h"

#include "messages/core/BusTypeNames.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

ChannelKeyParts splitChannelKey(int64_t key) {
  const auto bits = static_cast<uint64_t>(key);
  int32_t busType = static_cast<int32_t>((bits >> 8) & 0xFF);
  if (busType > BUSID_WAKEUPLINE) busType = BUSID_UNKNOWN;
  return ChannelKeyParts{static_cast<uint32_t>(bits >> 32), busType, static_cast<uint8_t>(bits & 0xFF)};
}

std::string UnwrittenMessages::channelText(int64_t channelKey) {
  const ChannelKeyParts parts = splitChannelKey(channelKey);
  std::string text = std::string(getBusTypeName(parts.busType)) + " ";
  switch (parts.busType) {
    case BUSID_FLEXRAY:
      // Cluster 1 or 2, branch A or B, as the trace lines name them.
      if (parts.channel < 4) text += "#" + FlexRayExtTraceMessage::channelText(parts.channel);
      break;
    case BUSID_MOST25:
      text += parts.channel == 3 ? "ASYNC" : getMostFrameKindName(parts.channel);
      break;
    case BUSID_MOST150:
      text += getMostFrameKindName(parts.channel);
      break;
    default:
      text += "#" + std::to_string(parts.channel + 1);
  }
  return text;
}

void UnwrittenMessages::count(int64_t channelKey, const std::string& fileName) {
  const std::string channel = channelText(channelKey);
  const std::lock_guard<std::mutex> lock(mutex_);
  ++counts_[channel][fileName];
}

UnwrittenMessages::Counts UnwrittenMessages::counts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void UnwrittenMessages::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
}
