#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/CCPTransport.h"

namespace ccp_xcp {

// XCP on CAN: the CCP-on-CAN fields, a broadcast identifier and the frame length rules.
class CANTransport : public CCPTransport {
 public:
  CANTransport() { CANTransport::init(); }

  void init() override;
  // Every field, those of the CCP part included: a changed identifier is a changed transport.
  bool operator==(const TransportBase& other) const override;
  // Frame format of the master's and of the device's frames in the numbering of the CAN trace
  // messages: 0 standard, 1 extended (CAN FD: 2 and 3).
  virtual int32_t getMasterFrameFormat() const;
  virtual int32_t getSlaveFrameFormat() const;

  // The common and CCP fields (id, version, channel, identifiers); the kind stays.
  void assignCCPTransport(const CCPTransport& other);
  uint32_t getIdBroadcastCoded() const;

  uint32_t idBroadcast;
  cantype_t idBroadcastType;
  bool idMasterInc;  // the master uses incremental identifiers
  bool maxDlc;       // frames are filled up to 8 bytes
};

// "[DEBUG] ccp_xcp::CANTransport", the CCP form, then idBroadcast, idBroadcastType,
// idMasterInc and maxDlc, one a line; no line end after the last.
std::ostream& operator<<(std::ostream& os, const CANTransport& transport);

}  // namespace ccp_xcp
