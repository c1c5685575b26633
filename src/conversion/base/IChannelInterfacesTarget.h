#pragma once

class Channel;

namespace ostrelin {

// A writer whose file describes each channel feeding it (an interface of a capture file), in
// the order the channels are given. Found with a dynamic_cast on the writer: the conversion's
// wrapper hands it every channel it is given, before the first message.
class IChannelInterfacesTarget {
 public:
  // The writer keeps a copy.
  virtual void addChannel(const Channel& channel) = 0;

 protected:
  ~IChannelInterfacesTarget() = default;
};

}  // namespace ostrelin
