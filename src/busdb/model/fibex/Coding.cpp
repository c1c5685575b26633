/*
 * Takes ownership of computation methods through keepChild and derives its own validity from
 * theirs.
 */
#include "busdb/model/fibex/Coding.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Coding::Coding() : MappedAbstractReferrableWithChilds(TypeId::FIBEX_CODING) {}

Coding::~Coding() = default;

bool Coding::isValid() const {
  // One invalid method is enough to make the whole coding invalid; with an empty list the loop
  // does not run and the result is true.
  for (const CompuMethod* method : ChildView<CompuMethod>(compuMethods_)) {
    if (!method->isValid()) return false;
  }
  return true;
}

bool Coding::keepChild(IValidateable* child) {
  // The null test must come first, as the type id is read through the pointer.
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_COMPU_METHOD:
      return keepOwned(compuMethods_, child);
    default:
      return false;
  }
}

std::vector<CompuMethod*> Coding::getCompuMethods() const { return pointersOf(compuMethods_); }

}  // namespace KRNXClientParser::FIBEX
