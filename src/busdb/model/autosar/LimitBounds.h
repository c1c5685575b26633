#pragma once

#include <limits>
#include <string_view>

#include "busdb/model/CommonNames.h"

namespace KRNXClientParser::Autosar {

// The bound a limit with its INTERVAL-TYPE sets: "INFINITE" none (an infinity), "OPEN" the next
// whole value inside, anything else ("CLOSED", or no limit read) the limit itself.
inline double lowerBound(double limit, std::string_view intervalType) {
  if (intervalType == CommonNames::INFINITE) return -std::numeric_limits<double>::infinity();
  if (intervalType == CommonNames::OPEN) return limit + 1.0;
  return limit;
}

inline double upperBound(double limit, std::string_view intervalType) {
  if (intervalType == CommonNames::INFINITE) return std::numeric_limits<double>::infinity();
  if (intervalType == CommonNames::OPEN) return limit - 1.0;
  return limit;
}

}  // namespace KRNXClientParser::Autosar
