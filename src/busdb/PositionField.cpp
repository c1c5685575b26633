#include "busdb/PositionField.h"

#include <utility>

namespace positionfield {

const std::string& noName() {
  static const std::string* const none = new std::string();
  return *none;
}

}  // namespace positionfield

PositionField::PositionField(int32_t startBit, std::string messageName, std::string transmitter, int32_t type)
    : startBit_(startBit), type_(type) {
  if (!messageName.empty() || !transmitter.empty())
    names_ = SharedValue<Names>(Names{std::move(messageName), std::move(transmitter)});
}

PositionField::PositionField(int32_t startBit, SharedValue<Names> names, int32_t type)
    : startBit_(startBit), type_(type), names_(std::move(names)) {}

PositionField::PositionField(const PositionField& other) = default;

PositionField& PositionField::operator=(const PositionField& other) = default;

const std::string& PositionField::getMessageName() const {
  return names_ ? names_->messageName : positionfield::noName();
}

const std::string& PositionField::getTransmitter() const {
  return names_ ? names_->transmitter : positionfield::noName();
}

uint64_t PositionField::getPduId() const { return UINT64_MAX; }

bool PositionField::operator==(const PositionField& other) const {
  return startBit_ == other.startBit_ && getMessageId() == other.getMessageId();
}
