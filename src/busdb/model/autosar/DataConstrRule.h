#pragma once

#include <string>
#include <utility>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// The raw-value limits of one rule of a data constraint, each with its interval type.
class DataConstrRule : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_DATA_CONSTR_RULE;
  DataConstrRule();
  ~DataConstrRule() override;

  // The bounds the limits set (LimitBounds.h).
  double getMinimum() const;
  double getMaximum() const;

  double getLowerLimit() const { return lowerLimit_; }
  void setLowerLimit(double value) { lowerLimit_ = value; }
  const std::string& getLowerLimitIntervalType() const { return lowerLimitIntervalType_; }
  void setLowerLimitIntervalType(std::string type) { lowerLimitIntervalType_ = std::move(type); }
  double getUpperLimit() const { return upperLimit_; }
  void setUpperLimit(double value) { upperLimit_ = value; }
  const std::string& getUpperLimitIntervalType() const { return upperLimitIntervalType_; }
  void setUpperLimitIntervalType(std::string type) { upperLimitIntervalType_ = std::move(type); }

 private:
  double lowerLimit_ = 0.0;
  std::string lowerLimitIntervalType_;
  double upperLimit_ = 0.0;
  std::string upperLimitIntervalType_;
};

}  // namespace KRNXClientParser::Autosar
