#pragma once

#include <string>

namespace ostrelin {

// A writer of MOST150 streaming data that needs to know which channel widths carry packet
// streams. Found with a dynamic_cast on the writer.
class IIsochronousChannelsTarget {
 public:
  // The client's isochronous MOST150 channel widths: decimal numbers separated by ",".
  virtual void setIsochronousChannels(const std::string& widths) = 0;

 protected:
  ~IIsochronousChannelsTarget() = default;
};

}  // namespace ostrelin
