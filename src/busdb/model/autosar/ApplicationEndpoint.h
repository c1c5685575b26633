/*
 * Holds what a document says about one endpoint as plain values, filled through setters and judged
 * afterwards by isValid.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// The APPLICATION-ENDPOINT of a socket address: its network endpoint, transport and port. Valid
// with a port other than 0 or a dynamically assigned one.
class ApplicationEndpoint : public AbstractReferrableNoChilds {
 public:
  // Must be the number the constructor hands to the base, since ReferrableMap trusts an equal
  // number before its static_cast.
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_APPLICATION_ENDPOINT;
  // Transport protocols.
  static constexpr int32_t kUdp = 0;
  static constexpr int32_t kTcp = 1;
  static constexpr int32_t kNoProtocol = 2;

  ApplicationEndpoint();
  ~ApplicationEndpoint() override;
  // Reference and protocol do not count here. Port 0 passes only with the dynamic flag set, so a
  // freshly made endpoint is invalid.
  bool isValid() const override { return dynamicallyAssigned_ || portNumber_ != 0; }

  const std::string& getNetworkEndpointRef() const { return networkEndpointRef_; }
  void setNetworkEndpointRef(std::string reference) { networkEndpointRef_ = std::move(reference); }
  bool isDynamicallyAssigned() const { return dynamicallyAssigned_; }
  void setDynamicallyAssigned(bool assigned) { dynamicallyAssigned_ = assigned; }
  uint16_t getPortNumber() const { return portNumber_; }
  // The parameter is 16 bits wide: a caller's 65536 would arrive as 0, which reads as no port.
  void setPortNumber(uint16_t port) { portNumber_ = port; }
  int32_t getProtocol() const { return protocol_; }
  void setProtocol(int32_t protocol) { protocol_ = protocol; }

 private:
  std::string networkEndpointRef_;
  bool dynamicallyAssigned_ = false;
  uint16_t portNumber_ = 0;
  // Stays at 2 until set, so a missing protocol is not taken for kUdp, which is 0.
  int32_t protocol_ = kNoProtocol;
};

}  // namespace KRNXClientParser::Autosar
