#pragma once

#include <cstdint>
#include <string>

#include "device/base/Channel.h"
#include "device/base/ITesttoolsChannel.h"

// A test tool (a device reporting over one of the logger's serial or Ethernet channels): a copy
// of that channel plus the tool's settings, named as the configuration attributes that fill
// them. As an IChannel it answers for the attached channel, also after the cluster renumbered
// it through channelValue().
class TesttoolsChannel : public ITesttoolsChannel, public IChannel {
 public:
  TesttoolsChannel(const Channel& channel, int32_t containerID, int32_t pseudoChannelContainerID,
                   std::string pseudoChannelName, uint16_t baseCANID, uint8_t cantype, std::string hostIp,
                   std::string ip, int32_t port, int32_t protocol, int32_t debugLevel);
  TesttoolsChannel(const TesttoolsChannel&) = default;
  TesttoolsChannel& operator=(const TesttoolsChannel&) = default;
  ~TesttoolsChannel() = default;

  const IChannel* getChannel() const override { return &channel_; }
  bool matches(const IChannel* other) const override;
  int32_t getContainerID() const override { return containerID_; }
  int32_t getPseudoChannelContainerID() const override { return pseudoChannelContainerID_; }
  const char* getPseudoChannelName() const override { return pseudoChannelName_.c_str(); }
  uint16_t getBaseCANID() const override { return baseCANID_; }
  uint8_t getCantype() const override { return cantype_; }
  const char* getHostIp() const override { return hostIp_.c_str(); }
  const char* getIp() const override { return ip_.c_str(); }
  int32_t getPort() const override { return port_; }
  int32_t getProtocol() const override { return protocol_; }
  int32_t getDebugLevel() const override { return debugLevel_; }

  int32_t getChType() const override { return channel_.getChType(); }
  uint8_t getIndex() const override { return channel_.getIndex(); }
  const char* getName() const override { return channel_.getName(); }
  uint32_t getMainboardNumber() const override { return channel_.getMainboardNumber(); }
  int32_t getOffset() const override { return channel_.getOffset(); }
  bool getMappingActive() const override { return channel_.getMappingActive(); }
  uint8_t getMappedChannelIndex() const override { return channel_.getMappedChannelIndex(); }

  const Channel& channelValue() const { return channel_; }
  Channel& channelValue() { return channel_; }

  // One per setting; texts are copied.
  void setChannel(const Channel& channel) { channel_ = channel; }
  void setContainerID(int32_t value) { containerID_ = value; }
  void setPseudoChannelContainerID(int32_t value) { pseudoChannelContainerID_ = value; }
  void setPseudoChannelName(const std::string& value) { pseudoChannelName_ = value; }
  void setBaseCANID(uint16_t value) { baseCANID_ = value; }
  void setCantype(uint8_t value) { cantype_ = value; }
  void setHostIp(const std::string& value) { hostIp_ = value; }
  void setIp(const std::string& value) { ip_ = value; }
  void setPort(int32_t value) { port_ = value; }
  void setProtocol(int32_t value) { protocol_ = value; }
  void setDebugLevel(int32_t value) { debugLevel_ = value; }

  // Equal when channel and settings are equal, the pseudo channel's name aside; ordered by
  // channel, containerID, pseudoChannelContainerID, baseCANID, cantype, port, debugLevel and
  // protocol (the addresses break no ties).
  bool operator==(const TesttoolsChannel& other) const;
  bool operator<(const TesttoolsChannel& other) const;

 private:
  Channel channel_;
  int32_t containerID_;
  int32_t pseudoChannelContainerID_;
  std::string pseudoChannelName_;
  uint16_t baseCANID_;
  uint8_t cantype_;
  std::string hostIp_;
  std::string ip_;
  int32_t port_;
  int32_t protocol_;
  int32_t debugLevel_;
};
