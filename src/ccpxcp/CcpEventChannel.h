#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "ccpxcp/EventChannelBase.h"

namespace ccp_xcp {

// A CCP event channel with its cycle time (factor and unit code).
class CcpEventChannel : public EventChannelBase {
 public:
  CcpEventChannel() { init(); }

  std::unique_ptr<EventChannelBase> clone() const override;
  bool operator==(const EventChannelBase& other) const override;
  void init();

  uint16_t timeFactor;
  uint16_t scaleUnit;
};

// "[DEBUG] ccp_xcp::CcpEventChannel", the common form, "\ntimeFactor=" and "\nscaleUnit="; no
// line end.
std::ostream& operator<<(std::ostream& os, const CcpEventChannel& channel);

}  // namespace ccp_xcp
