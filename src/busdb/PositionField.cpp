#include "busdb/PositionField.h"

#include <utility>

PositionField::PositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t type)
    : startBit_(startBit), messageName_(std::move(messageName)), transmitter_(std::move(transmitter)), type_(type) {}

uint64_t PositionField::getPduId() const { return UINT64_MAX; }

bool PositionField::operator==(const PositionField& other) const {
  return startBit_ == other.startBit_ && getMessageId() == other.getMessageId();
}
