/*
 * Sorts an ECU's children into connectors and controllers, and tells through the connectors
 * whether a port belongs to it, which CommConnectorPort uses to name its ECU.
 */
#include "busdb/model/autosar/EcuInstance.h"

namespace KRNXClientParser::Autosar {

EcuInstance::EcuInstance() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_ECU_INSTANCE) {}

EcuInstance::~EcuInstance() = default;

bool EcuInstance::keepChild(IValidateable* child) {
  if (auto* connector = asModelClass<CommunicationConnector>(child)) {
    connectors_.push_back(connector);
    return true;
  }
  // What is no connector is offered to the controllers, and keepOwned decides the result.
  return keepOwned(controllers_, child);
}

bool EcuInstance::hasCommConnectorPort(const std::string& portId) const {
  for (const CommunicationConnector* connector : connectors_) {
    if (connector->getPort(portId) != nullptr) return true;
  }
  return false;
}

}  // namespace KRNXClientParser::Autosar
