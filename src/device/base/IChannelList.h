#pragma once

#include <cstddef>
#include <cstdint>

#include "device/base/IChannel.h"

// A list of channels as callers see it (channelListGetSize, channelListGetChannel). Lists
// belong to their owner, who destroys them as their concrete class.
class IChannelList {
 public:
  virtual size_t size() const = 0;
  // The channel at `index`; null when the index is negative or not below the size.
  virtual const IChannel* getChannel(int32_t index) const = 0;

 protected:
  IChannelList() = default;
  IChannelList(const IChannelList&) = default;
  IChannelList& operator=(const IChannelList&) = default;
  ~IChannelList() = default;
};
