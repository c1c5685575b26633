/*
 * Keeps numerators as owned children and tells a linear scale from a text entry by whether a
 * numerator is present, which decides the rules isValid applies.
 */
#include "busdb/model/fibex/CompuScale.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

CompuScale::CompuScale() : AbstractReferrableWithChilds(TypeId::FIBEX_COMPU_SCALE) {}

CompuScale::CompuScale(std::unique_ptr<CompuNumerator> numerator) : CompuScale() {
  // A null numerator is not stored, so an empty list keeps meaning "not linear".
  if (numerator) compuNumerators_.push_back(std::move(numerator));
}

CompuScale::~CompuScale() = default;

bool CompuScale::isValid() const {
  // Comparisons with NaN are false, so a NaN limit gets past this line and does not by itself
  // invalidate a linear scale.
  if (lowerLimit_.getValue() > upperLimit_.getValue()) return false;
  if (!compuNumerators_.empty()) return compuConst_.empty();
  // A NaN limit fails this test.
  return lowerLimit_.getValue() == upperLimit_.getValue() && !compuConst_.empty();
}

bool CompuScale::keepChild(IValidateable* child) {
  if (child == nullptr || child->getTypeId() != TypeId::FIBEX_COMPU_NUMERATOR) return false;
  return keepOwned(compuNumerators_, child);
}

CompuNumerator* CompuScale::getCompuNumerator() const {
  return compuNumerators_.front().get();
}

}  // namespace KRNXClientParser::FIBEX
