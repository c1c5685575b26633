/*
 * Stores coefficients in document order, the first two in the object and the rest in a vector.
 */
#include "busdb/model/autosar/CompuCoeffs.h"

namespace KRNXClientParser::Autosar {

void CompuCoeffs::addCoefficient(double value) {
  if (count_ < kInline) {
    first_[count_] = value;
  } else {
    // Index 2 lands in more_[0], where at() looks for it as index - kInline.
    more_.push_back(value);
  }
  ++count_;
}

std::vector<double> CompuCoeffs::getCoefficients() const {
  std::vector<double> coefficients;
  coefficients.reserve(count_);
  for (size_t i = 0; i < count_; ++i) coefficients.push_back(at(i));
  return coefficients;
}

bool CompuCoeffs::hasNonZeroFrom(size_t index) const {
  for (size_t i = index; i < count_; ++i) {
    // Written as a negated equality so that a NaN counts as non-zero.
    if (!(at(i) == 0.0)) return true;
  }
  return false;
}

}  // namespace KRNXClientParser::Autosar
