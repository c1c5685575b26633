#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/EventChannelBase.h"
#include "ccpxcp/IXCPEventChannel.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

namespace ccp_xcp {

// One DAQ event channel of an XCP slave: the trigger its DAQ lists are attached to. A value
// type: lists hold it by value.
class XcpEventChannel : public IXCPEventChannel, public EventChannelBase {
 public:
  XcpEventChannel() { init(); }
  XcpEventChannel(const XcpEventChannel&) = default;
  XcpEventChannel& operator=(const XcpEventChannel&) = default;

  uint16_t getChannelNumber() const override { return channelNo; }
  uint8_t getMaxDAQList() const override { return maxDaqNo; }
  uint8_t getTimeCycle() const override { return timeCycle; }
  uint8_t getTimeUnit() const override { return static_cast<uint8_t>(timeUnit); }
  uint8_t getPriority() const override { return priority; }

  std::unique_ptr<EventChannelBase> clone() const override;
  bool operator==(const EventChannelBase& other) const override;
  void init();

  std::string shortName;
  uint8_t timeCycle;  // EVENT_CHANNEL_TIME_CYCLE, in timeUnit
  uint32_t timeUnit;  // EVENT_CHANNEL_TIME_UNIT (xcp::timestampUnit_t), 0 = 1 ns
  uint8_t priority;   // EVENT_CHANNEL_PRIORITY
  uint8_t maxDaqNo;   // MAX_DAQ_LIST: how many DAQ lists the channel serves
  xcp::daqDirection_t direction;
  xcp::eventConsistency_t consistency;
};

// "[DEBUG] ccp_xcp::XcpEventChannel", the common form, then shortName, timeCycle, timeUnit,
// priority, maxDaqNo, direction and consistency as "\nname=value"; no line end.
std::ostream& operator<<(std::ostream& os, const XcpEventChannel& channel);

}  // namespace ccp_xcp
