/*
 * Joins the ranges of a constraint's rules into one, computed anew at each call. Gaps between
 * rules are lost: 0 to 10 and 20 to 50 give 0 to 50.
 */
#include "busdb/model/autosar/DataConstr.h"

#include <limits>

namespace KRNXClientParser::Autosar {

DataConstr::DataConstr() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_DATA_CONSTR) {}

DataConstr::~DataConstr() = default;

// A NaN bound changes nothing: the comparisons with it are false.
double DataConstr::getMinimum() const {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double minimum = kInfinity;
  for (const auto& rule : rules_) {
    const double bound = rule->getMinimum();
    if (bound < minimum) minimum = bound;
  }
  // Infinity left over means that no rule lowered the start value, so 0 stands in for it.
  return minimum == kInfinity ? 0.0 : minimum;
}

double DataConstr::getMaximum() const {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double maximum = -kInfinity;
  for (const auto& rule : rules_) {
    const double bound = rule->getMaximum();
    if (bound > maximum) maximum = bound;
  }
  // Here the fallback is no upper limit, also when each bound is NaN.
  return maximum == -kInfinity ? kInfinity : maximum;
}

}  // namespace KRNXClientParser::Autosar
