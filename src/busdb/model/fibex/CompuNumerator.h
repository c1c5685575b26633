#pragma once

#include <cstddef>
#include <cstdint>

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

  bool isValid() const override { return count_ == 2; }
  int32_t getTypeId() const override;
  bool isMapped() const override { return false; }
  bool hasChilds() const override { return false; }
  // Only the first two values are ever used: a numerator keeps those in place and counts the
  // rest, so that one in each linear scale costs no list of its own.
  void addV(double value) {
    if (count_ < 2) values_[count_] = value;
    if (count_ < SIZE_MAX) ++count_;
  }
  size_t getValueCount() const { return count_; }
  // The first and the second value when there are exactly two, else 0.
  double getOffset() const { return isValid() ? values_[0] : 0.0; }
  double getFactor() const { return isValid() ? values_[1] : 0.0; }

 private:
  double values_[2] = {0.0, 0.0};
  size_t count_ = 0;
};

}  // namespace KRNXClientParser::FIBEX
