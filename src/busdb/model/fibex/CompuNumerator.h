#pragma once

#include <cstdint>
#include <vector>

#include "busdb/model/IValidateable.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// The COMPU-NUMERATOR of a linear scale: its V values, offset first, then factor. No name, no
// ID; valid with exactly two values.
class CompuNumerator : public IValidateable {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_COMPU_NUMERATOR;
  CompuNumerator() = default;
  ~CompuNumerator() override;

  bool isValid() const override { return values_.size() == 2; }
  int32_t getTypeId() const override;
  bool isMapped() const override { return false; }
  bool hasChilds() const override { return false; }

  void addV(double value) {
    // A valid numerator has two values: one allocation of the smallest block takes them.
    if (values_.empty()) values_.reserve(2);
    values_.push_back(value);
  }
  const std::vector<double>& getValues() const { return values_; }
  // The first and the second value when there are exactly two, else 0.
  double getOffset() const { return isValid() ? values_[0] : 0.0; }
  double getFactor() const { return isValid() ? values_[1] : 0.0; }

 private:
  std::vector<double> values_;
};

}  // namespace KRNXClientParser::FIBEX
