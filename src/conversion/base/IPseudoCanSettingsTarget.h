#pragma once

struct CANPseudoMsgSettings;
class AnalogToCANPseudoSettings;

namespace ostrelin {

// A writer that adds CAN pseudo frames to its output: analog ports written as CAN frames
// through a CAN database per channel, and the time-stamp and trigger messages. Found with a
// dynamic_cast on the writer by whoever configures it (the message converter, the writer
// manager).
class IPseudoCanSettingsTarget {
 public:
  // The analog ports to write as CAN frames; the writer loads one CAN database per CAN channel
  // from their entries.
  virtual void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) = 0;
  // The time-stamp and trigger pseudo messages; the writer keeps a copy.
  virtual void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) = 0;

 protected:
  ~IPseudoCanSettingsTarget() = default;
};

}  // namespace ostrelin
