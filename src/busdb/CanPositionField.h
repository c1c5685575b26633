#pragma once

#include "busdb/PositionField.h"

// Placement in a CAN frame. The identifier keeps bit 31 as the extended-frame mark, so a
// standard and an extended frame with the same 29 low bits are different carriers.
class CanPositionField : public PositionField {
 public:
  CanPositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t messageId,
                   int32_t addressingMode);
  // With names held by other fields too.
  CanPositionField(int32_t startBit, SharedValue<Names> names, int32_t messageId, int32_t addressingMode);

  // The identifier as an unsigned 32-bit value: the default identifier -1 gives 0xFFFFFFFF.
  uint64_t getMessageId() const override;
  std::unique_ptr<PositionField> clone() const override;

  // The identifier as stored, bit 31 marking an extended frame.
  int32_t getCanId() const { return messageId_; }
  int32_t getAddressingMode() const { return addressingMode_; }
  void setMessageId(int32_t messageId) { messageId_ = messageId; }
  void setAddressingMode(int32_t addressingMode) { addressingMode_ = addressingMode; }

 protected:
  // For the CAN FD placement, which brings its own type.
  CanPositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t type,
                   int32_t messageId, int32_t addressingMode);

 private:
  int32_t messageId_;
  int32_t addressingMode_;  // 1 standard, 2 extended
};

// A new CAN placement; the caller hands it to a signal, which then owns it.
std::unique_ptr<CanPositionField> createCanPositionField(int32_t startBit, std::string messageName,
                                                         std::string transmitter, int32_t messageId,
                                                         int32_t addressingMode);
