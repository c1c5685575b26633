#pragma once

class Channel;

namespace ostrelin {

// A writer whose files hold a limited number of serial and Ethernet channels, each under an
// identifier of its own. Found with a dynamic_cast on the writer.
class ISerialChannelLimitedWriter {
 public:
  // Takes a channel that feeds the file. False, and nothing taken, when the file holds as many
  // channels of that kind as the format allows; channels of other kinds are taken without
  // effect.
  virtual bool registerChannel(const Channel& channel) = 0;

 protected:
  ~ISerialChannelLimitedWriter() = default;
};

}  // namespace ostrelin
