#include "busdb/model/autosar/LimitRange.h"

#include <limits>

#include "busdb/model/CommonNames.h"

namespace KRNXClientParser::Autosar {

double LimitRange::lowerBound() const {
  if (lowerLimitIntervalType_ == CommonNames::INFINITE) return -std::numeric_limits<double>::infinity();
  if (lowerLimitIntervalType_ == CommonNames::OPEN) return lowerLimit_ + 1.0;
  return lowerLimit_;
}

double LimitRange::upperBound() const {
  if (upperLimitIntervalType_ == CommonNames::INFINITE) return std::numeric_limits<double>::infinity();
  if (upperLimitIntervalType_ == CommonNames::OPEN) return upperLimit_ - 1.0;
  return upperLimit_;
}

}  // namespace KRNXClientParser::Autosar
