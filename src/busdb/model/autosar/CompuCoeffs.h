#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KRNXClientParser::Autosar {

// The coefficients of a numerator or denominator in document order; a coefficient's index is its
// place (index 0 is the constant term).
class CompuCoeffs {
 public:
  void addCoefficient(double value);
  std::vector<double> getCoefficients() const;
  // Whether the index, taken as unsigned, is below the number of coefficients.
  bool hasCoefficient(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < count_; }
  // Present and not 0.0 (a NaN counts as non-zero).
  bool hasNonZeroCoefficient(int32_t index) const { return hasCoefficient(index) && !(getCoefficient(index) == 0.0); }
  // Callers test hasCoefficient first.
  double getCoefficient(int32_t index) const { return at(static_cast<size_t>(index)); }

 protected:
  // Whether a coefficient at the index or above is non-zero.
  bool hasNonZeroFrom(size_t index) const;

 private:
  double at(size_t index) const { return index < kInline ? first_[index] : more_[index - kInline]; }

  // A linear scale has two coefficients and a denominator one: those stay in the object, so
  // that each computation method of a large description costs no allocations for them.
  static constexpr size_t kInline = 2;
  std::array<double, kInline> first_{};
  size_t count_ = 0;
  std::vector<double> more_;
};

}  // namespace KRNXClientParser::Autosar
