#pragma once

#include <cstdint>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::Autosar {

// The absolutely scheduled timing of a FlexRay frame triggering: slot, base cycle and cycle
// repetition (1, 2, 4 ... 64, or -1 for none, which makes the timing invalid).
class FlexRayAbsoluteScheduledTiming : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FLEXRAY_ABSOLUTE_SCHEDULED_TIMING;
  FlexRayAbsoluteScheduledTiming();
  ~FlexRayAbsoluteScheduledTiming() override;
  bool isValid() const override { return cycleRepetition_ != -1; }

  int32_t getSlotId() const { return slotId_; }
  void setSlotId(int32_t slotId) { slotId_ = slotId; }
  int32_t getBaseCycle() const { return baseCycle_; }
  void setBaseCycle(int32_t baseCycle) { baseCycle_ = baseCycle; }
  int32_t getCycleRepetition() const { return cycleRepetition_; }
  // Any value but the allowed ones is kept as -1.
  void setCycleRepetition(int32_t repetition);

 private:
  int32_t baseCycle_ = 0;
  int32_t cycleRepetition_ = -1;
  int32_t slotId_ = 0;
};

}  // namespace KRNXClientParser::Autosar
