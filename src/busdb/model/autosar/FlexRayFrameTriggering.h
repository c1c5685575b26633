#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CommConnectorPort.h"
#include "busdb/model/autosar/FlexRayAbsoluteScheduledTiming.h"
#include "busdb/model/autosar/Frame.h"

namespace KRNXClientParser::Autosar {

// A FLEXRAY-FRAME-TRIGGERING: a frame sent on a FlexRay channel at its timing. Its channel keeps
// it whatever its number of valid timings, so that the builder can name the frame it leaves out
// for none or several.
class FlexRayFrameTriggering : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FLEXRAY_FRAME_TRIGGERING;
  FlexRayFrameTriggering();
  ~FlexRayFrameTriggering() override;
  bool keepChild(IValidateable* child) override { return keepOwned(timings_, child); }

  // The frame FRAME-REF names, or none.
  Frame* getFrame(const ReferrableMap& map) const;
  const CommConnectorPort* getOutFramePort(const ReferrableMap& map) const;
  std::string getEcuName(const ReferrableMap& map) const;

  const std::string& getFrameRef() const { return frameRef_; }
  void setFrameRef(std::string reference) { frameRef_ = std::move(reference); }
  void addFramePortRef(std::string reference) { framePortRefs_.push_back(std::move(reference)); }
  std::vector<std::string> getFramePortRefs() const { return framePortRefs_; }
  const std::vector<std::string>& framePortRefs() const { return framePortRefs_; }
  std::vector<FlexRayAbsoluteScheduledTiming*> getFlexRayAbsoluteScheduledTimings() const {
    return pointersOf(timings_);
  }
  ChildView<FlexRayAbsoluteScheduledTiming> flexRayAbsoluteScheduledTimings() const {
    return ChildView<FlexRayAbsoluteScheduledTiming>(timings_);
  }

 private:
  std::string frameRef_;
  std::vector<std::string> framePortRefs_;
  std::vector<std::unique_ptr<FlexRayAbsoluteScheduledTiming>> timings_;
};

}  // namespace KRNXClientParser::Autosar
