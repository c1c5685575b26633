#pragma once

#include <cstdint>

// A logger channel as callers of the library see it; the exported channelGet... functions each
// call one of these operations. Channels belong to their list (and the list to its device
// image): nobody deletes one through this interface, hence the protected destructor.
class IChannel {
 public:
  // The public channel-type code (chtype_t).
  virtual int32_t getChType() const = 0;
  // Physical number of the channel on its logger, counted from 0.
  virtual uint8_t getIndex() const = 0;
  // The configured name, valid while the channel exists and its name does not change.
  virtual const char* getName() const = 0;
  virtual uint32_t getMainboardNumber() const = 0;
  // Number offset within a cluster: the logical number is index + offset.
  virtual int32_t getOffset() const = 0;
  virtual bool getMappingActive() const = 0;
  // The mapped logical number, counted from 0; meaningful while mapping is active.
  virtual uint8_t getMappedChannelIndex() const = 0;

 protected:
  IChannel() = default;
  IChannel(const IChannel&) = default;
  IChannel& operator=(const IChannel&) = default;
  ~IChannel() = default;
};
