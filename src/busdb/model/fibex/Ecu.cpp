/*
 * Gathers the connectors of an ECU through keepChild; whether one was kept decides its validity.
 */
#include "busdb/model/fibex/Ecu.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Ecu::Ecu() : MappedAbstractReferrableWithChilds(TypeId::FIBEX_ECU) {}

Ecu::~Ecu() = default;

// Counts connectors without calling their isValid, so connectors without outputs have to be held
// back before keepChild is called.
bool Ecu::isValid() const { return !connectors_.empty(); }

bool Ecu::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_CONNECTOR:
      return keepOwned(connectors_, child);
    default:
      return false;
  }
}

std::vector<Connector*> Ecu::getConnectors() const { return pointersOf(connectors_); }

}  // namespace KRNXClientParser::FIBEX
