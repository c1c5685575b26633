#pragma once

#include <cstdint>
#include <vector>

namespace KRNXClientParser::Autosar {

// The coefficients of a numerator or denominator in document order; a coefficient's index is its
// place (index 0 is the constant term).
class CompuCoeffs {
 public:
  void addCoefficient(double value) { coefficients_.push_back(value); }
  std::vector<double> getCoefficients() const { return coefficients_; }
  // Whether the index, taken as unsigned, is below the number of coefficients.
  bool hasCoefficient(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < coefficients_.size(); }
  // Present and not 0.0 (a NaN counts as non-zero).
  bool hasNonZeroCoefficient(int32_t index) const { return hasCoefficient(index) && !(getCoefficient(index) == 0.0); }
  // Callers test hasCoefficient first.
  double getCoefficient(int32_t index) const { return coefficients_[static_cast<size_t>(index)]; }

 protected:
  // Whether a coefficient at the index or above is non-zero.
  bool hasNonZeroFrom(size_t index) const;

 private:
  std::vector<double> coefficients_;
};

}  // namespace KRNXClientParser::Autosar
