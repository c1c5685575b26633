#pragma once

struct FlexRayPseudoMsgSettings;
struct MOSTPseudoMsgSettings;

namespace ostrelin {

// A writer that marks markers in its output with MOST or FlexRay pseudo messages. The CAN
// pseudo messages come through IPseudoCanSettingsTarget. A writer that has no use for one of
// the two kinds ignores it. Found with a dynamic_cast on the writer.
class IPseudoMessageSettingsTarget {
 public:
  // Each setting is kept as a copy.
  virtual void setMostPseudoMsgSettings(const MOSTPseudoMsgSettings& settings) = 0;
  virtual void setFlexRayPseudoMsgSettings(const FlexRayPseudoMsgSettings& settings) = 0;

 protected:
  ~IPseudoMessageSettingsTarget() = default;
};

}  // namespace ostrelin
