#pragma once

#include "busdb/PositionField.h"

// Placement in a FlexRay frame; the slot identifies the carrier, so the same slot in other
// cycles is the same placement.
class FlexRayPositionField : public PositionField {
 public:
  FlexRayPositionField(int32_t startBit, std::string frameName, std::string transmitter, uint8_t baseCycle,
                       int32_t cycleRepetition, int32_t slotId, int32_t dynamic, bool updateBit,
                       int32_t updateBitPosition);
  // With names held by other fields too.
  FlexRayPositionField(int32_t startBit, SharedValue<Names> names, uint8_t baseCycle, int32_t cycleRepetition,
                       int32_t slotId, int32_t dynamic, bool updateBit, int32_t updateBitPosition);

  // The slot id as an unsigned 32-bit value.
  uint64_t getMessageId() const override;
  std::unique_ptr<PositionField> clone() const override;

  uint8_t getBaseCycle() const { return baseCycle_; }
  int32_t getCycleRepetition() const { return cycleRepetition_; }
  int32_t getSlotId() const { return slotId_; }
  int32_t isDynamic() const { return dynamic_; }
  bool hasUpdateBit() const { return updateBit_; }
  int32_t getUpdateBitPosition() const { return updateBitPosition_; }

 protected:
  // For the FlexRay PDU placement, which brings its own type.
  FlexRayPositionField(int32_t startBit, std::string frameName, std::string transmitter, int32_t type,
                       uint8_t baseCycle, int32_t cycleRepetition, int32_t slotId, int32_t dynamic,
                       bool updateBit, int32_t updateBitPosition);

 private:
  uint8_t baseCycle_;
  int32_t cycleRepetition_;
  int32_t slotId_;
  int32_t dynamic_;  // non-zero when the slot lies in the dynamic segment
  bool updateBit_;
  int32_t updateBitPosition_;
};
