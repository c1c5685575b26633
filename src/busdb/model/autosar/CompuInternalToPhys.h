#pragma once

#include <memory>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuScale.h"

namespace KRNXClientParser::Autosar {

// The COMPU-INTERNAL-TO-PHYS of a computation method: its scales in document order. Valid with
// at least one scale. The first linear scale gives factor and offset.
class CompuInternalToPhys : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMPU_INTERNAL_TO_PHYS;
  CompuInternalToPhys();
  ~CompuInternalToPhys() override;
  bool isValid() const override { return !compuScales_.empty(); }
  bool keepChild(IValidateable* child) override { return keepOwned(compuScales_, child); }
  // Room for the scales a document announces, taken once for an empty list only: growing it
  // again for each further COMPU-SCALES would copy the list each time.
  void reserveScales(size_t count) { compuScales_.reserve(count); }

  // In document order; the pointers stay owned by this object.
  std::vector<CompuScale*> getCompuScales() const { return pointersOf(compuScales_); }
  ChildView<CompuScale> compuScales() const { return ChildView<CompuScale>(compuScales_); }
  // The first linear scale, or none.
  const CompuScale* getLinearScale() const;
  double getFactor() const;
  double getOffset() const;

 private:
  OwnedChildren<CompuScale> compuScales_;
};

}  // namespace KRNXClientParser::Autosar
