#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ccp_xcp {

// A source of DAQ measurement in an ECU (a cyclic or event-driven trigger that DAQ lists are
// attached to): the common part. A device configuration owns its channels and keys them by
// channelNo.
class EventChannelBase {
 public:
  enum type_t : int32_t { CCP = 0, XCP = 1, UNKNOWN = 2 };

  EventChannelBase() { init(); }
  EventChannelBase(const EventChannelBase&) = default;
  EventChannelBase& operator=(const EventChannelBase&) = default;
  virtual ~EventChannelBase() = default;

  // A new channel of the same class with the same fields, owned by the caller.
  virtual std::unique_ptr<EventChannelBase> clone() const;
  // channelNo, name and kind, then the fields of the class; channels of different kinds are
  // unequal.
  virtual bool operator==(const EventChannelBase& other) const;
  bool operator!=(const EventChannelBase& other) const { return !(*this == other); }

  // The defaults of this class only: 0, "noName", UNKNOWN.
  void init();
  type_t getEventChannelType() const { return type; }

  uint16_t channelNo;
  std::string name;
  type_t type;
};

// "CCP", "XCP", "UNKNOWN"; "invalid" for any other value.
std::ostream& printEventChannelType(std::ostream& os, EventChannelBase::type_t type);
// "[DEBUG] ccp_xcp::EventChannelBase", "\nchannelNo=" and "\nname="; no line end.
std::ostream& operator<<(std::ostream& os, const EventChannelBase& channel);

}  // namespace ccp_xcp
