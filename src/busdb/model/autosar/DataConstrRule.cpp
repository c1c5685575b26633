#include "busdb/model/autosar/DataConstrRule.h"

#include "busdb/model/autosar/LimitBounds.h"

namespace KRNXClientParser::Autosar {

DataConstrRule::DataConstrRule() : AbstractReferrableNoChilds(TypeId::AUTOSAR_DATA_CONSTR_RULE) {}

DataConstrRule::~DataConstrRule() = default;

double DataConstrRule::getMinimum() const { return lowerBound(lowerLimit_, lowerLimitIntervalType_); }

double DataConstrRule::getMaximum() const { return upperBound(upperLimit_, upperLimitIntervalType_); }

}  // namespace KRNXClientParser::Autosar
