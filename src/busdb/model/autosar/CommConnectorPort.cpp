/*
 * Tells a port's direction and finds the ECU it belongs to by searching, since the port itself
 * keeps no link back to its owner.
 */
#include "busdb/model/autosar/CommConnectorPort.h"

#include "busdb/model/CommonNames.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/EcuInstance.h"

namespace KRNXClientParser::Autosar {

CommConnectorPort::CommConnectorPort() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR_COMM_CONNECTOR_PORT) {}

CommConnectorPort::~CommConnectorPort() = default;

bool CommConnectorPort::isOut() const { return communicationDirection_ == CommonNames::OUT; }

std::string CommConnectorPort::getEcuName(const ReferrableMap& map) const {
  const std::string portId = getId();
  for (const EcuInstance* ecu : map.getReferrablesByType<EcuInstance>(TypeId::AUTOSAR_ECU_INSTANCE)) {
    // Each ECU asks its connectors in turn, so one call may visit the connectors of the whole
    // description.
    if (ecu->hasCommConnectorPort(portId)) return ecu->getShortName();
  }
  return std::string();
}

const CommConnectorPort* findOutPort(const ReferrableMap& map, const std::vector<std::string>& portRefs) {
  for (const std::string& reference : portRefs) {
    const auto* port = map.getReferrableById<CommConnectorPort>(reference);
    // A port of another direction is passed over like an unresolved reference, so an "OUT" port
    // later in the list is still found.
    if (port != nullptr && port->isOut()) return port;
  }
  return nullptr;
}

}  // namespace KRNXClientParser::Autosar
