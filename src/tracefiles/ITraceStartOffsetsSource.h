#pragma once

#include <cstdint>

#include "common/ChannelStartOffsets.h"

// What the sequencer needs of a cluster's database: the first channel numbers of one member,
// so that the channels of all members stay apart in the merged stream. The cluster layer
// implements it over its wrapper.
class ITraceStartOffsetsSource {
 public:
  virtual ChannelStartOffsets getChannelStartOffsets(int32_t mainboardNumber) const = 0;

 protected:
  ~ITraceStartOffsetsSource() = default;
};
