#pragma once

#include <cstdint>

namespace KRNXClientParser::FIBEX {

// A LOWER-LIMIT or UPPER-LIMIT of a computation scale: its value and INTERVAL-TYPE.
class Limit {
 public:
  static constexpr int32_t kOpen = 0;
  static constexpr int32_t kClosed = 1;
  static constexpr int32_t kInfinite = 2;
  static constexpr int32_t kOther = 3;  // any other text, and no attribute

  double getValue() const { return value_; }
  void setValue(double value) { value_ = value; }
  int32_t getIntervalType() const { return intervalType_; }
  void setIntervalType(int32_t intervalType) { intervalType_ = intervalType; }

 private:
  double value_ = 0.0;
  int32_t intervalType_ = kOther;
};

}  // namespace KRNXClientParser::FIBEX
