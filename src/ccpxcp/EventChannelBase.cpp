#include "ccpxcp/EventChannelBase.h"

namespace ccp_xcp {

void EventChannelBase::init() {
  channelNo = 0;
  name = "noName";
  type = UNKNOWN;
}

std::unique_ptr<EventChannelBase> EventChannelBase::clone() const {
  auto copy = std::make_unique<EventChannelBase>();
  copy->channelNo = channelNo;
  copy->name = name;
  return copy;
}

bool EventChannelBase::operator==(const EventChannelBase& other) const {
  return channelNo == other.channelNo && name == other.name && type == other.type;
}

std::ostream& printEventChannelType(std::ostream& os, EventChannelBase::type_t type) {
  switch (type) {
    case EventChannelBase::CCP: return os << "CCP";
    case EventChannelBase::XCP: return os << "XCP";
    case EventChannelBase::UNKNOWN: return os << "UNKNOWN";
    default: return os << "invalid";
  }
}

std::ostream& operator<<(std::ostream& os, const EventChannelBase& channel) {
  return os << "[DEBUG] ccp_xcp::EventChannelBase"
            << "\nchannelNo=" << channel.channelNo << "\nname=" << channel.name;
}

}  // namespace ccp_xcp
