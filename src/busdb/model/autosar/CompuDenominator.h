#pragma once

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuCoeffs.h"

namespace KRNXClientParser::Autosar {

// The denominator of a rational scale: valid as a non-zero constant D0 without further terms.
class CompuDenominator : public CompuCoeffs, public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMPU_DENOMINATOR;
  CompuDenominator();
  ~CompuDenominator() override;

  // A non-zero coefficient of index 1 or more.
  bool hasHigherOrderTerms() const { return hasNonZeroFrom(1); }
  bool isConstant() const { return hasNonZeroCoefficient(0) && !hasHigherOrderTerms(); }
  bool isValid() const override { return isConstant(); }
};

}  // namespace KRNXClientParser::Autosar
