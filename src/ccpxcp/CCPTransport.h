#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/TransportBase.h"

namespace ccp_xcp {

// CCP on CAN, and the common part of the CAN kinds: the bus channel and the identifiers of the
// master's command frames (CRO) and of the device's answers and data (DTO).
class CCPTransport : public TransportBase {
 public:
  CCPTransport() { CCPTransport::init(); }

  void init() override;
  bool operator==(const TransportBase& other) const override;

  // The identifier with bit 31 set when it is extended, as recorded CAN frames carry it.
  uint32_t getIdMasterCoded() const;
  uint32_t getIdSlaveCoded() const;

  uint8_t channel;
  uint32_t idMaster;
  cantype_t idMasterType;
  uint32_t idSlave;
  cantype_t idSlaveType;
};

// Bit 31 marks an extended identifier.
uint32_t codedCanId(uint32_t id, cantype_t type);

// "[DEBUG] ccp_xcp::CCPTransport", the common form, then channel, idMaster, idMasterType,
// idSlave and idSlaveType ("name = value"), one a line; no line end after the last.
std::ostream& operator<<(std::ostream& os, const CCPTransport& transport);

}  // namespace ccp_xcp
