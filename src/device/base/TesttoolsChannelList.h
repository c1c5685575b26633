#pragma once

#include <vector>

#include "device/base/ITesttoolsChannelList.h"
#include "device/base/TesttoolsChannel.h"

// The test tools of a logger or image, in order; built like ChannelList.
class TesttoolsChannelList : public ITesttoolsChannelList, public std::vector<TesttoolsChannel> {
 public:
  TesttoolsChannelList() = default;

  size_t size() const override { return std::vector<TesttoolsChannel>::size(); }
  const ITesttoolsChannel* getChannel(int32_t index) const override {
    if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
    return &(*this)[static_cast<size_t>(index)];
  }
};
