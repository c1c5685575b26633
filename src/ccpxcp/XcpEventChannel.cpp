/*
 * Gives the XCP event channel its defaults, copy, comparison and debug text, with the
 * EventChannelBase part handled first in init, comparison and text. The constructor runs init, so
 * the plain fields start with defined values; a new field belongs in init, operator== and
 * operator<< alike.
 */
#include "ccpxcp/XcpEventChannel.h"

namespace ccp_xcp {

void XcpEventChannel::init() {
  EventChannelBase::init();
  type = XCP;
  shortName.clear();
  timeCycle = 0;
  timeUnit = 0;
  priority = 0;
  maxDaqNo = 0;
  direction = xcp::daqDirection_t::DAQ;
  consistency = xcp::eventConsistency_t::ODT;
}

std::unique_ptr<EventChannelBase> XcpEventChannel::clone() const { return std::make_unique<XcpEventChannel>(*this); }

bool XcpEventChannel::operator==(const EventChannelBase& other) const {
  if (!EventChannelBase::operator==(other)) return false;
  // The parameter can be another kind of EventChannelBase, which has no XCP fields to compare and
  // counts as unequal.
  const auto* o = dynamic_cast<const XcpEventChannel*>(&other);
  return o != nullptr && shortName == o->shortName && timeCycle == o->timeCycle && timeUnit == o->timeUnit &&
         priority == o->priority && maxDaqNo == o->maxDaqNo && direction == o->direction &&
         consistency == o->consistency;
}

// The one-byte fields go through unsigned, since a stream would write a uint8_t as a character.
std::ostream& operator<<(std::ostream& os, const XcpEventChannel& channel) {
  return os << "[DEBUG] ccp_xcp::XcpEventChannel\n"
            << static_cast<const EventChannelBase&>(channel) << "\nshortName=" << channel.shortName
            << "\ntimeCycle=" << unsigned{channel.timeCycle}
            << "\ntimeUnit=" << static_cast<xcp::timestampUnit_t>(channel.timeUnit)
            << "\npriority=" << unsigned{channel.priority} << "\nmaxDaqNo=" << unsigned{channel.maxDaqNo}
            << "\ndirection=" << channel.direction << "\nconsistency=" << channel.consistency;
}

}  // namespace ccp_xcp
