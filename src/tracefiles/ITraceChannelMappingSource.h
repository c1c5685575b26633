#pragma once

#include <cstdint>

class ChannelMapping;

// What the sequencer needs of a device image: the channel mapping of a logger, or of one
// member of a cluster. The device layer implements it; the trace readers stay below it.
class ITraceChannelMappingSource {
 public:
  // mainboardNumber -1: the single logger. False when there is no mapping (the mapping is
  // then left as it was).
  virtual bool getChannelMappingTable(int32_t mainboardNumber, ChannelMapping& mapping) const = 0;

 protected:
  ~ITraceChannelMappingSource() = default;
};
