#pragma once

#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/FlexRayFrameTriggering.h"

namespace KRNXClientParser::Autosar {

// A FLEXRAY-PHYSICAL-CHANNEL with its frame triggerings; its PDU and signal triggerings are read
// but not kept here.
class FlexRayChannel : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FLEXRAY_CHANNEL;
  FlexRayChannel();
  ~FlexRayChannel() override;
  bool keepChild(IValidateable* child) override { return keepOwned(frameTriggerings_, child); }

  std::vector<FlexRayFrameTriggering*> getFlexRayFrameTriggerings() const { return pointersOf(frameTriggerings_); }
  ChildView<FlexRayFrameTriggering> flexRayFrameTriggerings() const {
    return ChildView<FlexRayFrameTriggering>(frameTriggerings_);
  }

 private:
  std::vector<std::unique_ptr<FlexRayFrameTriggering>> frameTriggerings_;
};

}  // namespace KRNXClientParser::Autosar
