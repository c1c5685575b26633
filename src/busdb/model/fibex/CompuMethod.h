#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/CompuScale.h"

namespace KRNXClientParser::FIBEX {

// A COMPU-METHOD of a coding: its CATEGORY, its scales and the unit it names. Valid for a known
// category whose first scale is valid.
class CompuMethod : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_COMPU_METHOD;
  static constexpr int32_t kLinear = 0;
  static constexpr int32_t kIdentical = 1;
  static constexpr int32_t kTextTable = 2;
  static constexpr int32_t kUnsupported = 3;

  CompuMethod();
  ~CompuMethod() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  int32_t getCategory() const { return category_; }
  // Stores the category; IDENTICAL (1) also appends a scale of offset 0 and factor 1. While the
  // method is IDENTICAL with no other scale, that scale is one shared by all such methods (none
  // may change it): a description has thousands of them. Anything added after it (a scale,
  // another category) makes it the method's own first, in its place.
  void setCategory(int32_t category);
  // In document order; the pointers stay owned by this object (or are the shared scale).
  std::vector<CompuScale*> getCompuScales() const;
  // The same without a copy, valid while the object lives.
  ChildView<CompuScale> compuScales() const;
  const std::string& getUnitRef() const { return unitRef_; }
  void setUnitRef(const std::string& unitRef) { unitRef_ = unitRef; }

 private:
  int32_t category_ = kUnsupported;
  // One for a linear method, a handful for a table of texts.
  OwnedChildren<CompuScale> compuScales_;
  std::string unitRef_;
};

}  // namespace KRNXClientParser::FIBEX
