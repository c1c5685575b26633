#include "busdb/model/fibex/FrameTriggering.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

FrameTriggering::FrameTriggering() : AbstractReferrableWithChilds(TypeId::FIBEX_FRAME_TRIGGERING) {}

FrameTriggering::~FrameTriggering() = default;

bool FrameTriggering::isValid() const {
  for (const auto& timing : absolutelyScheduledTimings_) {
    if (!timing->isValid()) return false;
  }
  return true;
}

bool FrameTriggering::keepChild(IValidateable* child) {
  if (child == nullptr || child->getTypeId() != TypeId::FIBEX_ABSOLUTELY_SCHEDULED_TIMING) return false;
  return keepOwned(absolutelyScheduledTimings_, child);
}

std::vector<AbsolutelyScheduledTiming*> FrameTriggering::getAbsolutelyScheduledTimings() const {
  return pointersOf(absolutelyScheduledTimings_);
}

AbsolutelyScheduledTiming* FrameTriggering::getAbsolutelyScheduledTiming() const {
  return absolutelyScheduledTimings_.empty() ? nullptr : absolutelyScheduledTimings_.front().get();
}

}  // namespace KRNXClientParser::FIBEX
