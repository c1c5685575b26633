#pragma once

#include <cstdint>
#include <vector>

#include "device/base/Channel.h"
#include "device/base/IChannelList.h"

// A channel as the streaming library lists it: numbered in the cluster's joint numbering
// (number = logger's number + the member's offset - 1, offset 1), with the number and offset it
// has on its own logger, whether the logger's streaming configuration enables it, and whether
// the data thread of its port streams it (the filter set selects it).
class StreamingChannel : public Channel {
 public:
  explicit StreamingChannel(const Channel& channel) : Channel(channel) {}

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isStreamable() const { return streamable_; }
  void setStreamable(bool streamable) { streamable_ = streamable; }
  // The channel's number on its logger, counted from 0, as the set-up record names it.
  uint8_t getLoggerIndex() const { return loggerIndex_; }
  void setLoggerIndex(uint8_t index) { loggerIndex_ = index; }
  int32_t getLoggerOffset() const { return loggerOffset_; }
  void setLoggerOffset(int32_t offset) { loggerOffset_ = offset; }

 private:
  bool enabled_ = false;
  bool streamable_ = false;
  uint8_t loggerIndex_ = 0;
  int32_t loggerOffset_ = 1;
};

// The channels of the streaming connection or of one streaming port, in order; what hosts read
// through the channel-list accessors of the streaming library.
class StreamingChannelList : public IChannelList, public std::vector<StreamingChannel> {
 public:
  StreamingChannelList() = default;

  size_t size() const override { return std::vector<StreamingChannel>::size(); }
  const IChannel* getChannel(int32_t index) const override {
    if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
    return &(*this)[static_cast<size_t>(index)];
  }
};
