#pragma once

#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/LimitRange.h"

namespace KRNXClientParser::Autosar {

// The raw-value limits of one rule of a data constraint, each with its interval type.
class DataConstrRule : public AbstractReferrableNoChilds, public LimitRange {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_DATA_CONSTR_RULE;
  DataConstrRule();
  ~DataConstrRule() override;

  // The bounds the limits set (LimitRange).
  double getMinimum() const;
  double getMaximum() const;

 private:
};

}  // namespace KRNXClientParser::Autosar
