/*
 * Decides whether a FlexRay timing is usable and normalises its cycle repetition on the way in, so
 * that isValid need only compare with the undefined value.
 */
#include "busdb/model/fibex/AbsolutelyScheduledTiming.h"

#include "busdb/model/CycleRepetition.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

AbsolutelyScheduledTiming::~AbsolutelyScheduledTiming() = default;

bool AbsolutelyScheduledTiming::isValid() const {
  // Slot 2046 passes and 2047 fails. A fresh object fails through its slot 0; the base cycle plays
  // no part.
  return slotId_ >= 1 && slotId_ <= kHighestSlot && cycleRepetition_ != kUndefinedCycleRepetition;
}

int32_t AbsolutelyScheduledTiming::getTypeId() const { return TypeId::FIBEX_ABSOLUTELY_SCHEDULED_TIMING; }

void AbsolutelyScheduledTiming::setCycleRepetition(int32_t repetition) {
  cycleRepetition_ = normalizeCycleRepetition(repetition);
}

}  // namespace KRNXClientParser::FIBEX
