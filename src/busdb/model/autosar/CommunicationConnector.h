#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CommConnectorPort.h"

namespace KRNXClientParser::Autosar {

// A communication connector of an ECU instance (plain, CAN, Ethernet or FlexRay): its ports by
// ID, the first port of an ID staying, and the network endpoint it uses. The ports are
// registered objects; the connector only finds them.
class CommunicationConnector : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMMUNICATION_CONNECTOR;
  CommunicationConnector();
  ~CommunicationConnector() override;
  bool keepChild(IValidateable* child) override;

  // The port of the ID, or none.
  CommConnectorPort* getPort(const std::string& id) const;
  std::unordered_map<std::string, CommConnectorPort*> getPorts() const { return ports_; }
  const std::unordered_map<std::string, CommConnectorPort*>& ports() const { return ports_; }
  const std::string& getNetworkEndpointRef() const { return networkEndpointRef_; }
  void setNetworkEndpointRef(std::string reference) { networkEndpointRef_ = std::move(reference); }

 private:
  std::unordered_map<std::string, CommConnectorPort*> ports_;  // held by the ID map
  std::string networkEndpointRef_;
};

}  // namespace KRNXClientParser::Autosar
