#pragma once

#include <memory>
#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuDenominator.h"
#include "busdb/model/autosar/CompuNumerator.h"
#include "busdb/model/autosar/LimitRange.h"

namespace KRNXClientParser::Autosar {

// One COMPU-SCALE of a computation method: a rational linear function of the raw value (a
// numerator and a denominator), or a single raw value with its text (both limits "CLOSED" and
// equal), or both. Valid when it is one of them.
class CompuScale : public AbstractReferrableWithChilds, public LimitRange {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_COMPU_SCALE;
  CompuScale();
  ~CompuScale() override;
  bool isValid() const override { return isLinear() || isSingleValue(); }
  // A numerator or denominator replaces the one held so far.
  bool keepChild(IValidateable* child) override;

  // A numerator that is linear over a constant denominator.
  bool isLinear() const;
  // Both interval types exactly "CLOSED" and equal limits.
  bool isSingleValue() const;
  // N1 / D0 and N0 / D0 of a linear scale; 1 and 0 otherwise.
  double getFactor() const;
  double getOffset() const;

  const CompuNumerator* getNumerator() const { return numerator_.get(); }
  const CompuDenominator* getDenominator() const { return denominator_.get(); }
  const std::string& getShortLabel() const { return shortLabel_; }
  void setShortLabel(std::string label) { shortLabel_ = std::move(label); }
  // The text of COMPU-CONST, the scale's text where it has no short label.
  const std::string& getCompuConstText() const { return compuConstText_; }
  void setCompuConstText(std::string text) { compuConstText_ = std::move(text); }
  // The text of a single value: its short label, else its COMPU-CONST text.
  const std::string& getText() const { return shortLabel_.empty() ? compuConstText_ : shortLabel_; }

 private:
  std::unique_ptr<CompuNumerator> numerator_;
  std::unique_ptr<CompuDenominator> denominator_;
  std::string shortLabel_;
  std::string compuConstText_;
};

}  // namespace KRNXClientParser::Autosar
