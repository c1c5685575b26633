#pragma once

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuCoeffs.h"

namespace KRNXClientParser::Autosar {

// The numerator of a rational scale, phys = (N0 + N1 * raw) / D0. Linear (and valid) with a non-zero
// N1 and no non-zero coefficient beyond it.
class CompuNumerator : public CompuCoeffs, public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMPU_NUMERATOR;
  CompuNumerator();
  ~CompuNumerator() override;

  // A non-zero coefficient of index 2 or more.
  bool hasHigherOrderTerms() const { return hasNonZeroFrom(2); }
  bool isLinear() const { return hasNonZeroCoefficient(1) && !hasHigherOrderTerms(); }
  bool isValid() const override { return isLinear(); }
};

}  // namespace KRNXClientParser::Autosar
