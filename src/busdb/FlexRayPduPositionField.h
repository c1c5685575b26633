#pragma once

#include "busdb/FlexRayPositionField.h"

// Placement in a PDU of a FlexRay frame; the slot stays the carrier's identity.
class FlexRayPduPositionField : public FlexRayPositionField {
 public:
  FlexRayPduPositionField(int32_t startBit, std::string frameName, std::string transmitter, uint8_t baseCycle,
                          int32_t cycleRepetition, int32_t slotId, int32_t dynamic, bool updateBit,
                          int32_t updateBitPosition, uint64_t pduId);

  uint64_t getPduId() const override { return pduId_; }
  std::unique_ptr<PositionField> clone() const override;

 private:
  uint64_t pduId_;  // header id of the PDU in the frame
};
