#pragma once

#include <cstdint>

#include "busdb/DBMessage.h"
#include "busdb/FlexRayDBSignal.h"

// A frame of a FlexRay cluster with its schedule: the slot it is sent in, the first cycle
// (base cycle) and every how many cycles it repeats. Frames of one slot may differ only in
// their cycles (cycle multiplexing), so a recorded frame is matched by slot and cycle.
class FlexRayDBFrame : public DBMessage<FlexRayDBSignal> {
 public:
  // The slot of a frame that has none.
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  // The most payload bytes a FlexRay frame carries (127 words).
  static constexpr int32_t kMaxLength = 254;

  FlexRayDBFrame() = default;

  // The slot id widened without sign: 0xFFFFFFFF when unset.
  uint64_t getId() const override { return slotId_; }

  // Stored as its 32 bits, so -1 is kNoSlot.
  void setSlotId(int32_t slotId) { slotId_ = static_cast<uint32_t>(slotId); }
  uint32_t getSlotId() const { return slotId_; }
  void setBaseCycle(uint8_t baseCycle) { baseCycle_ = baseCycle; }
  uint8_t getBaseCycle() const { return baseCycle_; }
  // 1, 2, 4, ... 64 as the descriptions give them; -1 where they name no valid repetition.
  void setCycleRepetition(int32_t repetition) { cycleRepetition_ = repetition; }
  int32_t getCycleRepetition() const { return cycleRepetition_; }

  // Whether the frame is sent in this cycle: the base cycle itself, or a cycle whose remainder
  // by the repetition (its low 8 bits, so -1 counts as 255) is the base cycle. A repetition
  // whose low 8 bits are 0 sends the frame in its base cycle only.
  bool matchesCycle(uint8_t cycle) const;

 private:
  uint8_t baseCycle_ = 0;
  int32_t cycleRepetition_ = 1;
  uint32_t slotId_ = kNoSlot;
};
