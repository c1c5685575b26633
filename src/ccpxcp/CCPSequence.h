#pragma once

#include <cstdint>
#include <map>
#include <ostream>

#include "ccpxcp/CRO.h"
#include "ccpxcp/SequenceBase.h"

namespace ccp_xcp {

// A CCP command sequence: its commands keyed and ordered by their number.
class CCPSequence : public SequenceBase {
 public:
  CCPSequence() { CCPSequence::init(); }

  void init();
  bool operator==(const CCPSequence& other) const { return SequenceBase::operator==(other) && cros == other.cros; }

  // The CRO stored under the number, null when there is none; valid until the map changes.
  const CRO* getCRO(uint16_t number) const;

  std::map<uint16_t, CRO> cros;
};

// "[DEBUG] ccp_xcp::CCPSequence", the common form, then every CRO under a ruler.
std::ostream& operator<<(std::ostream& os, const CCPSequence& sequence);

}  // namespace ccp_xcp
