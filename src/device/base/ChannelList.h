#pragma once

#include <vector>

#include "device/base/Channel.h"
#include "device/base/IChannelList.h"

// The channels of a logger or image, in order. Owners append, iterate and clear it as the
// vector it is; a pointer from getChannel stays valid until the list changes.
class ChannelList : public IChannelList, public std::vector<Channel> {
 public:
  ChannelList() = default;

  size_t size() const override { return std::vector<Channel>::size(); }
  const IChannel* getChannel(int32_t index) const override {
    if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
    return &(*this)[static_cast<size_t>(index)];
  }
};
