#pragma once

#include <cstdint>

namespace ostrelin {

// A writer whose file header carries the UTC offset of the recording's time zone in whole
// hours; the conversion tells it whenever the zone of the data changes. Found with a
// dynamic_cast on the writer.
class IUtcHourOffsetTarget {
 public:
  virtual void setUtcHourOffset(int16_t hours) = 0;

 protected:
  ~IUtcHourOffsetTarget() = default;
};

}  // namespace ostrelin
