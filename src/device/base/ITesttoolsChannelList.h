#pragma once

#include <cstddef>
#include <cstdint>

#include "device/base/ITesttoolsChannel.h"

// A list of test-tool channels as callers see it; owned and destroyed as its concrete class.
class ITesttoolsChannelList {
 public:
  virtual size_t size() const = 0;
  // The test tool at `index`; null when the index is negative or not below the size.
  virtual const ITesttoolsChannel* getChannel(int32_t index) const = 0;

 protected:
  ITesttoolsChannelList() = default;
  ITesttoolsChannelList(const ITesttoolsChannelList&) = default;
  ITesttoolsChannelList& operator=(const ITesttoolsChannelList&) = default;
  ~ITesttoolsChannelList() = default;
};
