#pragma once

#include <cstdint>

#include "device/base/IChannel.h"

// A test tool as callers see it: the channel it reports over and its settings. Owned by its
// list, never deleted through this interface.
class ITesttoolsChannel {
 public:
  // The channel the tool is attached to; valid as long as this object.
  virtual const IChannel* getChannel() const = 0;
  // Whether `other` has the attached channel's type code, index, mainboard number and name.
  virtual bool matches(const IChannel* other) const = 0;
  virtual int32_t getContainerID() const = 0;
  virtual int32_t getPseudoChannelContainerID() const = 0;
  virtual const char* getPseudoChannelName() const = 0;
  virtual uint16_t getBaseCANID() const = 0;
  // 0: standard identifiers; 1: extended ones.
  virtual uint8_t getCantype() const = 0;
  virtual const char* getHostIp() const = 0;
  virtual const char* getIp() const = 0;
  virtual int32_t getPort() const = 0;
  virtual int32_t getProtocol() const = 0;
  virtual int32_t getDebugLevel() const = 0;

 protected:
  ITesttoolsChannel() = default;
  ITesttoolsChannel(const ITesttoolsChannel&) = default;
  ITesttoolsChannel& operator=(const ITesttoolsChannel&) = default;
  ~ITesttoolsChannel() = default;
};
