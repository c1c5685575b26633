#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CommunicationConnector.h"
#include "busdb/model/autosar/EthernetCommunicationController.h"

namespace KRNXClientParser::Autosar {

// An ECU-INSTANCE: its communication connectors (registered objects it lists) and its Ethernet
// communication controllers (its own).
class EcuInstance : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_ECU_INSTANCE;
  EcuInstance();
  ~EcuInstance() override;
  bool keepChild(IValidateable* child) override;

  // One of its connectors holds a port of the ID.
  bool hasCommConnectorPort(const std::string& portId) const;
  std::vector<CommunicationConnector*> getCommunicationConnectors() const { return connectors_; }
  const std::vector<CommunicationConnector*>& communicationConnectors() const { return connectors_; }
  std::vector<EthernetCommunicationController*> getEthernetCommunicationControllers() const {
    return pointersOf(controllers_);
  }

 private:
  std::vector<CommunicationConnector*> connectors_;  // held by the ID map
  std::vector<std::unique_ptr<EthernetCommunicationController>> controllers_;
};

}  // namespace KRNXClientParser::Autosar
