#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/EcuInstance.h"

// The ECU instance of every port of an AUTOSAR document, made once for a build: the builders ask
// for the sender of every frame and PDU, and a search over all ECU instances and their connectors
// each time would grow with the square of the document. Gives what the model's own searches give:
// for a port held by several ECU instances, the one whose ID sorts first.
class AutosarEcuPortIndex {
 public:
  explicit AutosarEcuPortIndex(const KRNXClientParser::ReferrableMap& map);

  // The ECU instance that holds the port of the ID, or none.
  const KRNXClientParser::Autosar::EcuInstance* ecuOf(std::string_view portId) const;
  // The short name of the ECU instance of the first port, in reference order, that exists and is
  // of direction "OUT"; empty when that port has no ECU instance or there is no such port.
  std::string transmitterOf(const std::vector<std::string>& portRefs) const;

 private:
  const KRNXClientParser::ReferrableMap& map_;
  std::unordered_map<std::string_view, const KRNXClientParser::Autosar::EcuInstance*> ecuByPort_;
};
