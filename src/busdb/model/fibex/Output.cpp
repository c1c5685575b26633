#include "busdb/model/fibex/Output.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Output::Output() : AbstractReferrableWithChilds(TypeId::FIBEX_OUTPUT) {}

Output::~Output() = default;

bool Output::isValid() const { return !outputPorts_.empty(); }

bool Output::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_OUTPUT_PORT:
      return keepOwned(outputPorts_, child);
    default:
      return false;
  }
}

std::vector<OutputPort*> Output::getOutputPorts() const { return pointersOf(outputPorts_); }

}  // namespace KRNXClientParser::FIBEX
