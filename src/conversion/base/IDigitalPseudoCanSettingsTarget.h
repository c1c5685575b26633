#pragma once

class DigitalToCANPseudoSettings;

namespace ostrelin {

// A writer that writes digital input ports as CAN frames (one byte of the port's data word
// under the port's CAN identifier). Found with a dynamic_cast on the writer.
class IDigitalPseudoCanSettingsTarget {
 public:
  // The ports to write as CAN frames; the writer keeps a copy.
  virtual void setDigitalToCanPseudoSettings(const DigitalToCANPseudoSettings& settings) = 0;

 protected:
  ~IDigitalPseudoCanSettingsTarget() = default;
};

}  // namespace ostrelin
