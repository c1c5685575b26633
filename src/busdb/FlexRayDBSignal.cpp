#include "busdb/FlexRayDBSignal.h"

#include <string>

#include "busdb/FlexRayPositionField.h"

bool FlexRayDBSignal::addPositionField(std::unique_ptr<PositionField> field) {
  if (!field || (field->getType() != PositionField::FLEXRAY && field->getType() != PositionField::FLEXRAY_PDU)) {
    return false;
  }
  return insertPositionField(std::move(field));
}

std::unique_ptr<PositionField> FlexRayDBSignal::createDefaultPositionField() const {
  return std::make_unique<FlexRayPositionField>(-1, std::string(), std::string(), 255, 1, -1, 0, false, 0);
}

std::unique_ptr<DBSignal> FlexRayDBSignal::createEmpty() const {
  auto signal = std::make_unique<FlexRayDBSignal>();
  signal->setHasPduUpdateBit(pduUpdateBit_);
  return signal;
}
