#pragma once

#include <cstdint>

namespace ostrelin {

// A text writer whose time stamps show a chosen number of fraction digits of the second.
// Found with a dynamic_cast on the writer.
class ITimeStampDigitsTarget {
 public:
  // 6 (microseconds) or 4.
  virtual void setTimeStampFractionDigits(int32_t digits) = 0;

 protected:
  ~ITimeStampDigitsTarget() = default;
};

}  // namespace ostrelin
