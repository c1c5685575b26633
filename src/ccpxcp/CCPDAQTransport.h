#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "ccpxcp/DAQTransportBase.h"
#include "ccpxcp/TransportTypes.h"

namespace ccp_xcp {

// The CAN identifier of the DTO frames of the DAQ lists that name this transport (CCP).
class CCPDAQTransport : public DAQTransportBase {
 public:
  CCPDAQTransport() { CCPDAQTransport::init(); }

  void init() override;
  std::unique_ptr<DAQTransportBase> clone() const override;
  bool isEqual(const DAQTransportBase& other) const override;

  // id, canId and canIdType; the kind stays.
  void assignCCPDAQTransport(const CCPDAQTransport& other);
  // canId with bit 31 set for an extended identifier.
  uint32_t getCanIdCoded() const;

  uint32_t canId;
  cantype_t canIdType;
};

// "[DEBUG] ccp_xcp::CCPDAQTransport", the common form, "\ncanId = " and "\ncanIdType = "; no
// line end.
std::ostream& operator<<(std::ostream& os, const CCPDAQTransport& transport);

}  // namespace ccp_xcp
