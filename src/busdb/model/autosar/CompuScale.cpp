/*
 * Owns the numerator and denominator of one scale, derives factor and offset from them, and
 * recognises a scale that covers a single raw value.
 */
#include "busdb/model/autosar/CompuScale.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/CommonNames.h"

namespace KRNXClientParser::Autosar {

CompuScale::CompuScale() : AbstractReferrableWithChilds(TypeId::AUTOSAR_COMPU_SCALE) {}

CompuScale::~CompuScale() = default;

bool CompuScale::keepChild(IValidateable* child) {
  if (auto* numerator = asModelClass<CompuNumerator>(child)) {
    numerator_.reset(numerator);
    return true;
  }
  if (auto* denominator = asModelClass<CompuDenominator>(child)) {
    denominator_.reset(denominator);
    return true;
  }
  return false;
}

bool CompuScale::isLinear() const {
  // isConstant requires a non-zero D0, which keeps the divisions in getFactor and getOffset from
  // dividing by zero.
  return numerator_ && denominator_ && numerator_->isLinear() && denominator_->isConstant();
}

bool CompuScale::isSingleValue() const {
  // The limits are compared without a tolerance: 3 to 3 is a single value, 3 to 4 is not.
  return getLowerLimitIntervalType() == CommonNames::CLOSED && getUpperLimitIntervalType() == CommonNames::CLOSED &&
         getLowerLimit() == getUpperLimit();
}

double CompuScale::getFactor() const {
  // With N0 = -80, N1 = 1 and D0 = 2, the factor is 0.5 and the offset -40.
  return isLinear() ? numerator_->getCoefficient(1) / denominator_->getCoefficient(0) : 1.0;
}

double CompuScale::getOffset() const {
  return isLinear() ? numerator_->getCoefficient(0) / denominator_->getCoefficient(0) : 0.0;
}

}  // namespace KRNXClientParser::Autosar
