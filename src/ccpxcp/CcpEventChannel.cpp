#include "ccpxcp/CcpEventChannel.h"

namespace ccp_xcp {

void CcpEventChannel::init() {
  EventChannelBase::init();
  type = CCP;
  timeFactor = 0;
  scaleUnit = 0;
}

std::unique_ptr<EventChannelBase> CcpEventChannel::clone() const {
  auto copy = std::make_unique<CcpEventChannel>();
  copy->channelNo = channelNo;
  copy->name = name;
  copy->timeFactor = timeFactor;
  copy->scaleUnit = scaleUnit;
  return copy;
}

bool CcpEventChannel::operator==(const EventChannelBase& other) const {
  if (!EventChannelBase::operator==(other)) return false;
  const auto* o = dynamic_cast<const CcpEventChannel*>(&other);
  return o != nullptr && timeFactor == o->timeFactor && scaleUnit == o->scaleUnit;
}

std::ostream& operator<<(std::ostream& os, const CcpEventChannel& channel) {
  return os << "[DEBUG] ccp_xcp::CcpEventChannel\n"
            << static_cast<const EventChannelBase&>(channel) << "\ntimeFactor=" << channel.timeFactor
            << "\nscaleUnit=" << channel.scaleUnit;
}

}  // namespace ccp_xcp
