#include "device/base/TesttoolsChannel.h"

#include <cstring>
#include <tuple>
#include <utility>

TesttoolsChannel::TesttoolsChannel(const Channel& channel, int32_t containerID, int32_t pseudoChannelContainerID,
                                   std::string pseudoChannelName, uint16_t baseCANID, uint8_t cantype,
                                   std::string hostIp, std::string ip, int32_t port, int32_t protocol,
                                   int32_t debugLevel)
    : channel_(channel),
      containerID_(containerID),
      pseudoChannelContainerID_(pseudoChannelContainerID),
      pseudoChannelName_(std::move(pseudoChannelName)),
      baseCANID_(baseCANID),
      cantype_(cantype),
      hostIp_(std::move(hostIp)),
      ip_(std::move(ip)),
      port_(port),
      protocol_(protocol),
      debugLevel_(debugLevel) {}

bool TesttoolsChannel::matches(const IChannel* other) const {
  if (other == nullptr) return false;
  if (other->getChType() != channel_.getChType() || other->getIndex() != channel_.getIndex() ||
      other->getMainboardNumber() != channel_.getMainboardNumber())
    return false;
  const char* name = other->getName();
  return name != nullptr && std::strcmp(name, channel_.getName()) == 0;
}

bool TesttoolsChannel::operator==(const TesttoolsChannel& other) const {
  return channel_ == other.channel_ &&
         std::tie(containerID_, pseudoChannelContainerID_, baseCANID_, cantype_, hostIp_, ip_, port_, debugLevel_,
                  protocol_) == std::tie(other.containerID_, other.pseudoChannelContainerID_, other.baseCANID_,
                                         other.cantype_, other.hostIp_, other.ip_, other.port_, other.debugLevel_,
                                         other.protocol_);
}

bool TesttoolsChannel::operator<(const TesttoolsChannel& other) const {
  if (channel_ < other.channel_) return true;
  if (other.channel_ < channel_) return false;
  return std::tie(containerID_, pseudoChannelContainerID_, baseCANID_, cantype_, port_, debugLevel_, protocol_) <
         std::tie(other.containerID_, other.pseudoChannelContainerID_, other.baseCANID_, other.cantype_, other.port_,
                  other.debugLevel_, other.protocol_);
}
