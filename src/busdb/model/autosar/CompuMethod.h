#pragma once

#include <memory>
#include <string>
#include <utility>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuInternalToPhys.h"
#include "busdb/model/autosar/TextTable.h"
#include "busdb/model/autosar/Unit.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// A COMPU-METHOD: how raw values become physical ones, told by the shape of its scales (its
// CATEGORY is not read). The first linear scale gives factor and offset, every single-value scale
// a text of the text table; a method can be both. Nothing is cached.
class CompuMethod : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMPU_METHOD;
  CompuMethod();
  ~CompuMethod() override;
  // A COMPU-INTERNAL-TO-PHYS replaces the one held so far.
  bool keepChild(IValidateable* child) override;

  const CompuInternalToPhys* getCompuInternalToPhys() const { return compuInternalToPhys_.get(); }
  const std::string& getUnitRef() const { return unitRef_; }
  void setUnitRef(std::string reference) { unitRef_ = std::move(reference); }

  // 1 and 0 without a COMPU-INTERNAL-TO-PHYS.
  double getFactor() const;
  double getOffset() const;
  // Lower limit to text of each single-value scale, the first scale of a value winning.
  TextTable getTextTable() const;
  // add(lower limit, text) for each single-value scale in document order, repeated values
  // included: a caller that keeps the first of a value has the text table without a copy.
  template <class Add>
  void forEachValueText(Add add) const {
    if (!compuInternalToPhys_) return;
    for (const CompuScale* scale : compuInternalToPhys_->compuScales()) {
      if (scale->isSingleValue()) add(scale->getLowerLimit(), scale->getText());
    }
  }
  // The unit the unit reference names, or none (also for an object of another class).
  const Unit* getUnit(const ReferrableMap& map) const;
  // Its display name, or empty.
  std::string getUnitName(const ReferrableMap& map) const;

 private:
  std::unique_ptr<CompuInternalToPhys> compuInternalToPhys_;
  std::string unitRef_;
};

}  // namespace KRNXClientParser::Autosar
