#include "busdb/EthernetPduPositionField.h"

#include <utility>

EthernetPduPositionField::EthernetPduPositionField(int32_t startBit, std::string messageName,
                                                   std::string transmitter, uint64_t pduId)
    : PositionField(startBit, std::move(messageName), std::move(transmitter), ETHERNET_PDU), pduId_(pduId) {}

std::unique_ptr<PositionField> EthernetPduPositionField::clone() const {
  return std::make_unique<EthernetPduPositionField>(getStartBit(), getMessageName(), getTransmitter(), pduId_);
}
