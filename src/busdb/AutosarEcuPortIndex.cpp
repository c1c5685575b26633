#include "busdb/AutosarEcuPortIndex.h"

#include "busdb/model/autosar/CommConnectorPort.h"

using namespace KRNXClientParser;
using namespace KRNXClientParser::Autosar;

AutosarEcuPortIndex::AutosarEcuPortIndex(const ReferrableMap& map) : map_(map) {
  for (const EcuInstance* ecu : map.getReferrablesByType<EcuInstance>(TypeId::AUTOSAR_ECU_INSTANCE)) {
    for (const CommunicationConnector* connector : ecu->communicationConnectors()) {
      // The keys view the ports' IDs in the connectors' own maps, which outlive the index.
      for (const auto& [id, port] : connector->ports()) ecuByPort_.emplace(id, ecu);
    }
  }
}

const EcuInstance* AutosarEcuPortIndex::ecuOf(std::string_view portId) const {
  const auto found = ecuByPort_.find(portId);
  return found == ecuByPort_.end() ? nullptr : found->second;
}

std::string AutosarEcuPortIndex::transmitterOf(const std::vector<std::string>& portRefs) const {
  const CommConnectorPort* port = findOutPort(map_, portRefs);
  const EcuInstance* ecu = port != nullptr ? ecuOf(port->id()) : nullptr;
  return ecu != nullptr ? ecu->getShortName() : std::string();
}
