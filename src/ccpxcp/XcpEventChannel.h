#pragma once

#include <cstdint>

namespace ccp_xcp {

// One DAQ event channel of an XCP slave: the trigger its DAQ lists are attached to.
class XcpEventChannel {
 public:
  uint16_t getChannelNumber() const { return channelNo; }
  uint8_t getMaxDAQList() const { return maxDaqNo; }
  uint8_t getTimeCycle() const { return timeCycle; }
  uint8_t getTimeUnit() const { return static_cast<uint8_t>(timeUnit); }
  uint8_t getPriority() const { return priority; }

  bool operator==(const XcpEventChannel& other) const = default;

  uint16_t channelNo = 0;
  uint8_t timeCycle = 0;   // EVENT_CHANNEL_TIME_CYCLE, in timeUnit
  uint32_t timeUnit = 0;   // EVENT_CHANNEL_TIME_UNIT, 0 = 1 ns
  uint8_t priority = 0;    // EVENT_CHANNEL_PRIORITY
  uint8_t maxDaqNo = 0;    // MAX_DAQ_LIST: how many DAQ lists the channel serves
};

}  // namespace ccp_xcp
