#pragma once

#include <string>
#include <utility>

namespace KRNXClientParser::Autosar {

// A LOWER-LIMIT and an UPPER-LIMIT, each with its INTERVAL-TYPE, as computation scales, data
// constraint rules and release 3 integer types hold them; 0 and no interval type where a limit
// was not read.
class LimitRange {
 public:
  double getLowerLimit() const { return lowerLimit_; }
  void setLowerLimit(double value) { lowerLimit_ = value; }
  const std::string& getLowerLimitIntervalType() const { return lowerLimitIntervalType_; }
  void setLowerLimitIntervalType(std::string type) { lowerLimitIntervalType_ = std::move(type); }
  double getUpperLimit() const { return upperLimit_; }
  void setUpperLimit(double value) { upperLimit_ = value; }
  const std::string& getUpperLimitIntervalType() const { return upperLimitIntervalType_; }
  void setUpperLimitIntervalType(std::string type) { upperLimitIntervalType_ = std::move(type); }

 protected:
  LimitRange() = default;
  ~LimitRange() = default;
  LimitRange(const LimitRange&) = default;
  LimitRange& operator=(const LimitRange&) = default;

  // The bounds the limits set: "INFINITE" none (an infinity), "OPEN" the next whole value
  // inside, anything else ("CLOSED", or no interval type) the limit itself.
  double lowerBound() const;
  double upperBound() const;

 private:
  double lowerLimit_ = 0.0;
  std::string lowerLimitIntervalType_;
  double upperLimit_ = 0.0;
  std::string upperLimitIntervalType_;
};

}  // namespace KRNXClientParser::Autosar
