#include "busdb/CanFDPositionField.h"

#include <utility>

CanFDPositionField::CanFDPositionField(int32_t startBit, std::string messageName, std::string transmitter,
                                       int32_t messageId, int32_t addressingMode, uint64_t pduId)
    : CanPositionField(startBit, std::move(messageName), std::move(transmitter), CANFD, messageId, addressingMode),
      pduId_(pduId) {}

std::unique_ptr<PositionField> CanFDPositionField::clone() const {
  return std::make_unique<CanFDPositionField>(getStartBit(), getMessageName(), getTransmitter(),
                                              static_cast<int32_t>(CanPositionField::getMessageId()),
                                              getAddressingMode(), pduId_);
}
