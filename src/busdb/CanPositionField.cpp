#include "busdb/CanPositionField.h"

#include <utility>

CanPositionField::CanPositionField(int32_t startBit, std::string messageName, std::string transmitter,
                                   int32_t messageId, int32_t addressingMode)
    : CanPositionField(startBit, std::move(messageName), std::move(transmitter), CAN, messageId, addressingMode) {}

CanPositionField::CanPositionField(int32_t startBit, std::string messageName, std::string transmitter,
                                   int32_t type, int32_t messageId, int32_t addressingMode)
    : PositionField(startBit, std::move(messageName), std::move(transmitter), type),
      messageId_(messageId),
      addressingMode_(addressingMode) {}

CanPositionField::CanPositionField(int32_t startBit, SharedValue<Names> names, int32_t messageId,
                                   int32_t addressingMode)
    : PositionField(startBit, std::move(names), CAN), messageId_(messageId), addressingMode_(addressingMode) {}

uint64_t CanPositionField::getMessageId() const { return static_cast<uint32_t>(messageId_); }

std::unique_ptr<PositionField> CanPositionField::clone() const {
  return std::make_unique<CanPositionField>(getStartBit(), getMessageName(), getTransmitter(), messageId_,
                                            addressingMode_);
}

std::unique_ptr<CanPositionField> createCanPositionField(int32_t startBit, std::string messageName,
                                                         std::string transmitter, int32_t messageId,
                                                         int32_t addressingMode) {
  return std::make_unique<CanPositionField>(startBit, std::move(messageName), std::move(transmitter), messageId,
                                            addressingMode);
}
