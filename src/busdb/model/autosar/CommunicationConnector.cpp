/*
 * Indexes a connector's ports by ID, so that an ECU instance can test for a port without walking
 * through them.
 */
#include "busdb/model/autosar/CommunicationConnector.h"

#include "busdb/model/ChildList.h"

namespace KRNXClientParser::Autosar {

CommunicationConnector::CommunicationConnector()
    : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_COMMUNICATION_CONNECTOR) {}

CommunicationConnector::~CommunicationConnector() = default;

bool CommunicationConnector::keepChild(IValidateable* child) {
  auto* port = asModelClass<CommConnectorPort>(child);
  if (port == nullptr) return false;
  // emplace leaves an existing entry as it is; a later port with the same ID still gives true.
  ports_.emplace(port->getId(), port);
  return true;
}

CommConnectorPort* CommunicationConnector::getPort(const std::string& id) const {
  const auto found = ports_.find(id);
  return found == ports_.end() ? nullptr : found->second;
}

}  // namespace KRNXClientParser::Autosar
