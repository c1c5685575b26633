#include "device/Channel.h"

uint8_t Channel::getEffectiveNumber(bool zeroBased) const {
  if (zeroBased) return static_cast<uint8_t>(mappingActive_ ? mappedIndex_ : index_ + offset_ - 1);
  return static_cast<uint8_t>(mappingActive_ ? mappedIndex_ + 1 : index_ + offset_);
}
