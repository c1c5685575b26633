#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "ccpxcp/DaqListBase.h"

namespace ccp_xcp {

// A CCP DAQ list, with the cycle time of its event.
class CcpDaqList : public DaqListBase {
 public:
  CcpDaqList() { CcpDaqList::init(); }

  void init() override;
  std::unique_ptr<DaqListBase> clone() const override;
  bool isEqual(const DaqListBase& other) const override;

  bool eventMutable;    // the list may be given another event channel
  uint16_t prescaler;   // transmission rate prescaler
  uint16_t timeFactor;  // cycle-time factor of the list's event
  uint16_t scaleUnit;   // unit code of that cycle time
};

// "[DEBUG] ccp_xcp::CcpDaqList", the common form, then eventMutable, prescaler, firstPid and
// scaleUnit one a line (timeFactor is not printed); no line end.
std::ostream& operator<<(std::ostream& os, const CcpDaqList& list);

}  // namespace ccp_xcp
