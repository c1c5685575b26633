#pragma once

#include "busdb/CanPositionField.h"

// Placement in a PDU contained in a CAN FD frame. The carrier is still the frame: two
// placements in different PDUs of one frame at the same start bit count as the same.
class CanFDPositionField : public CanPositionField {
 public:
  CanFDPositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t messageId,
                     int32_t addressingMode, uint64_t pduId);

  uint64_t getPduId() const override { return pduId_; }
  std::unique_ptr<PositionField> clone() const override;

 private:
  uint64_t pduId_;  // header id of the contained PDU
};
