#pragma once

#include <cstdint>
#include <map>
#include <ostream>

#include "ccpxcp/CTO.h"
#include "ccpxcp/SequenceBase.h"

class TransportBase;

namespace ccp_xcp {

class DeviceConfigBase;

// An XCP command sequence: its commands keyed and ordered by their number.
class XCPSequence : public SequenceBase {
 public:
  XCPSequence() { XCPSequence::init(); }

  void init();
  bool operator==(const XCPSequence& other) const { return SequenceBase::operator==(other) && ctos == other.ctos; }

  // The CTO stored under the number, null when there is none; valid until the map changes.
  const CTO* getCTO(uint16_t number) const;
  // Adapts every CTO in ascending number; stops at the first that fails (those before it stay
  // adapted, those after it untouched) and answers false.
  bool setTransportSpecificStuff(const TransportBase* transport, const DeviceConfigBase* device);

  std::map<uint16_t, CTO> ctos;
};

// "[DEBUG] ccp_xcp::XCPSequence", the common form, then every CTO under a ruler.
std::ostream& operator<<(std::ostream& os, const XCPSequence& sequence);

}  // namespace ccp_xcp
