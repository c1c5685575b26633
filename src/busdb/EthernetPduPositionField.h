#pragma once

#include "busdb/PositionField.h"

// Placement in a PDU carried over Ethernet; the PDU itself is the carrier.
class EthernetPduPositionField : public PositionField {
 public:
  EthernetPduPositionField(int32_t startBit, std::string messageName, std::string transmitter, uint64_t pduId);

  uint64_t getMessageId() const override { return getPduId(); }
  uint64_t getPduId() const override { return pduId_; }
  std::unique_ptr<PositionField> clone() const override;

 private:
  uint64_t pduId_;
};
