#include "busdb/FlexRayDBFrame.h"

bool FlexRayDBFrame::matchesCycle(uint8_t cycle) const {
  if (cycle == baseCycle_) return true;
  const auto repetition = static_cast<uint8_t>(cycleRepetition_);
  // No description gives such a repetition; the frame is then taken as sent in its base cycle.
  if (repetition == 0) return false;
  return cycle % repetition == baseCycle_;
}
