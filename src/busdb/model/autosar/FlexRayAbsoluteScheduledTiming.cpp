#include "busdb/model/autosar/FlexRayAbsoluteScheduledTiming.h"

#include "busdb/model/CycleRepetition.h"

namespace KRNXClientParser::Autosar {

FlexRayAbsoluteScheduledTiming::FlexRayAbsoluteScheduledTiming()
    : AbstractReferrableNoChilds(TypeId::AUTOSAR_FLEXRAY_ABSOLUTE_SCHEDULED_TIMING) {}

FlexRayAbsoluteScheduledTiming::~FlexRayAbsoluteScheduledTiming() = default;

void FlexRayAbsoluteScheduledTiming::setCycleRepetition(int32_t repetition) {
  cycleRepetition_ = normalizeCycleRepetition(repetition);
}

}  // namespace KRNXClientParser::Autosar
