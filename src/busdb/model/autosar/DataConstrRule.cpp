/*
 * Hands on the bounds that LimitRange works out, under the names DataConstr calls when it joins
 * its rules' ranges.
 */
#include "busdb/model/autosar/DataConstrRule.h"

namespace KRNXClientParser::Autosar {

DataConstrRule::DataConstrRule() : AbstractReferrableNoChilds(TypeId::AUTOSAR_DATA_CONSTR_RULE) {}

DataConstrRule::~DataConstrRule() = default;

double DataConstrRule::getMinimum() const { return lowerBound(); }

double DataConstrRule::getMaximum() const { return upperBound(); }

}  // namespace KRNXClientParser::Autosar
