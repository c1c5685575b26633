#pragma once

#include <cstdint>

#include "busdb/model/IValidateable.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

// The ABSOLUTELY-SCHEDULED-TIMING of a FlexRay frame triggering: its slot, first cycle and
// cycle repetition. No name, no ID; valid for a slot from 1 to 2046 and a defined repetition.
class AbsolutelyScheduledTiming : public IValidateable {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_ABSOLUTELY_SCHEDULED_TIMING;
  static constexpr int32_t kHighestSlot = 2046;

  AbsolutelyScheduledTiming() = default;
  ~AbsolutelyScheduledTiming() override;

  bool isValid() const override;
  int32_t getTypeId() const override;
  bool isMapped() const override { return false; }
  bool hasChilds() const override { return false; }

  int32_t getSlotId() const { return slotId_; }
  void setSlotId(int32_t slotId) { slotId_ = slotId; }
  int32_t getBaseCycle() const { return baseCycle_; }
  void setBaseCycle(int32_t baseCycle) { baseCycle_ = baseCycle; }
  // 1, 2, 4, 8, 16, 32 or 64; any other value is kept as -1 (undefined).
  int32_t getCycleRepetition() const { return cycleRepetition_; }
  void setCycleRepetition(int32_t repetition);

 private:
  int32_t slotId_ = 0;
  int32_t baseCycle_ = 0;
  int32_t cycleRepetition_ = -1;
};

}  // namespace KRNXClientParser::FIBEX
