#include "busdb/model/autosar/CompuCoeffs.h"

namespace KRNXClientParser::Autosar {

bool CompuCoeffs::hasNonZeroFrom(size_t index) const {
  for (size_t i = index; i < coefficients_.size(); ++i) {
    if (!(coefficients_[i] == 0.0)) return true;
  }
  return false;
}

}  // namespace KRNXClientParser::Autosar
