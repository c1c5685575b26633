#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "ccpxcp/DaqListBase.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

namespace ccp_xcp {

// An XCP DAQ list with its resources and mode flags.
class XcpDaqList : public DaqListBase {
 public:
  static constexpr uint16_t kNoEventChannel = 0xFFFF;

  XcpDaqList() { XcpDaqList::init(); }

  void init() override;
  std::unique_ptr<DaqListBase> clone() const override;
  bool isEqual(const DaqListBase& other) const override;

  xcp::daqDirection_t supDirection;  // directions the list supports
  xcp::daqDirection_t cfgDirection;  // direction it is configured for
  uint8_t maxOdt;
  uint8_t maxOdtEntry;
  bool eventFixed;                       // the event channel cannot be changed
  uint16_t defEventChNo;                 // kNoEventChannel: none
  std::vector<uint16_t> availEventChNo;  // channels the list can take, in file order
  bool predefined;
  uint8_t prescaler;
  uint8_t priority;
  bool enableTimestamp;
  bool switchPidOff;
  bool enableAlternatingMode;
  bool startSynchronously;
};

// "[DEBUG] ccp_xcp::XcpDaqList", the common form, then every XCP field one a line; no line end
// after "startSynchronously=".
std::ostream& operator<<(std::ostream& os, const XcpDaqList& list);

}  // namespace ccp_xcp
