#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/CANTransport.h"

namespace ccp_xcp {

// XCP on CAN FD: the CAN fields and the frame length the device requires.
class CANFDTransport : public CANTransport {
 public:
  CANFDTransport() { CANFDTransport::init(); }

  void init() override;
  bool operator==(const TransportBase& other) const override;
  // 3 (FD_EXT) for an extended identifier, 2 (FD_STD) for a standard one.
  int32_t getMasterFrameFormat() const override;
  int32_t getSlaveFrameFormat() const override;

  // Every CAN field (common, CCP and CAN); the kind stays.
  void assignCANTransport(const CANTransport& other);

  uint8_t maxDLCValue;  // largest data length of a frame
  bool maxDLCRequired;  // frames are sent with maxDLCValue bytes
};

// "[DEBUG] ccp_xcp::CANFDTransport", the CAN form, then maxDLCValue and maxDLCRequired; no line
// end after the last.
std::ostream& operator<<(std::ostream& os, const CANFDTransport& transport);

}  // namespace ccp_xcp
