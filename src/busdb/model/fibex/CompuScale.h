#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/CompuNumerator.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/fibex/Limit.h"

namespace KRNXClientParser::FIBEX {

// A COMPU-SCALE: a linear scale (a numerator, no constant) or a text-table entry (equal limits
// and a COMPU-CONST text, no numerator). A scale whose lower limit lies above its upper one is
// never valid.
class CompuScale : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_COMPU_SCALE;
  CompuScale();
  // A scale holding the numerator (none: an empty scale).
  explicit CompuScale(std::unique_ptr<CompuNumerator> numerator);
  ~CompuScale() override;
  bool isValid() const override;
  bool keepChild(IValidateable* child) override;

  // The first numerator kept, or none.
  CompuNumerator* getCompuNumerator() const;
  const std::string& getCompuConst() const { return compuConst_; }
  void setCompuConst(const std::string& text) { compuConst_ = text; }
  double getLowerLimit() const { return lowerLimit_.getValue(); }
  void setLowerLimit(double value) { lowerLimit_.setValue(value); }
  double getUpperLimit() const { return upperLimit_.getValue(); }
  void setUpperLimit(double value) { upperLimit_.setValue(value); }
  int32_t getLowerLimitIntervalType() const { return lowerLimit_.getIntervalType(); }
  void setLowerLimitIntervalType(int32_t type) { lowerLimit_.setIntervalType(type); }
  int32_t getUpperLimitIntervalType() const { return upperLimit_.getIntervalType(); }
  void setUpperLimitIntervalType(int32_t type) { upperLimit_.setIntervalType(type); }

 private:
  // A linear scale has one.
  OwnedChildren<CompuNumerator> compuNumerators_;
  Limit lowerLimit_;
  Limit upperLimit_;
  std::string compuConst_;
};

}  // namespace KRNXClientParser::FIBEX
