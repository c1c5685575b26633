#pragma once

#include <memory>
#include <ostream>

#include "ccpxcp/CCPDAQTransport.h"

namespace ccp_xcp {

// The DAQ transport of an XCP-on-CAN device: the identifier may be fixed or variable.
class CANDAQTransport : public CCPDAQTransport {
 public:
  CANDAQTransport() { CANDAQTransport::init(); }

  void init() override;
  std::unique_ptr<DAQTransportBase> clone() const override;
  // Every field, the identifier included: a changed identifier is a changed transport.
  bool isEqual(const DAQTransportBase& other) const override;

  bool canIdfixed;
};

// "[DEBUG] ccp_xcp::CANDAQTransport", the CCP form and "\ncanIdfixed=" true or false; no line
// end.
std::ostream& operator<<(std::ostream& os, const CANDAQTransport& transport);

}  // namespace ccp_xcp
