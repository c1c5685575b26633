/*
 * Collects the outputs of a connector through keepChild; whether one was kept decides its
 * validity.
 */
#include "busdb/model/fibex/Connector.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Connector::Connector() : AbstractReferrableWithChilds(TypeId::FIBEX_CONNECTOR) {}

Connector::~Connector() = default;

// Only the presence of an output counts here; the outputs' own isValid is not called.
bool Connector::isValid() const { return !outputs_.empty(); }

bool Connector::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  // Other child types are refused with false and leave the list unchanged.
  switch (child->getTypeId()) {
    case TypeId::FIBEX_OUTPUT:
      return keepOwned(outputs_, child);
    default:
      return false;
  }
}

std::vector<Output*> Connector::getOutputs() const { return pointersOf(outputs_); }

}  // namespace KRNXClientParser::FIBEX
