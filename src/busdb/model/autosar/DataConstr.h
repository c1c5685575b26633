#pragma once

#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/DataConstrRule.h"

namespace KRNXClientParser::Autosar {

// A DATA-CONSTR: the union of its rules' ranges, from the smallest minimum to the largest
// maximum; 0 and positive infinity without rules.
class DataConstr : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_DATA_CONSTR;
  DataConstr();
  ~DataConstr() override;
  bool keepChild(IValidateable* child) override { return keepOwned(rules_, child); }

  std::vector<DataConstrRule*> getRules() const { return pointersOf(rules_); }
  double getMinimum() const;
  double getMaximum() const;

 private:
  OwnedChildren<DataConstrRule> rules_;
};

}  // namespace KRNXClientParser::Autosar
