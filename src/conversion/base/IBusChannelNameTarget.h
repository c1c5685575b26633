#pragma once

#include <cstdint>
#include <string>

namespace ostrelin {

// A writer that names the bus channels in its output by the names configured for them.
// Found with a dynamic_cast on the writer.
class IBusChannelNameTarget {
 public:
  // The channel's name under its channel key (makeChannelKey); a later name for the same key
  // replaces the earlier one.
  virtual void addBusChannelName(int64_t channelKey, const std::string& name) = 0;

 protected:
  ~IBusChannelNameTarget() = default;
};

}  // namespace ostrelin
