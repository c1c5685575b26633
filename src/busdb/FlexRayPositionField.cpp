#include "busdb/FlexRayPositionField.h"

#include <utility>

FlexRayPositionField::FlexRayPositionField(int32_t startBit, std::string frameName, std::string transmitter,
                                           uint8_t baseCycle, int32_t cycleRepetition, int32_t slotId,
                                           int32_t dynamic, bool updateBit, int32_t updateBitPosition)
    : FlexRayPositionField(startBit, std::move(frameName), std::move(transmitter), FLEXRAY, baseCycle,
                           cycleRepetition, slotId, dynamic, updateBit, updateBitPosition) {}

FlexRayPositionField::FlexRayPositionField(int32_t startBit, std::string frameName, std::string transmitter,
                                           int32_t type, uint8_t baseCycle, int32_t cycleRepetition,
                                           int32_t slotId, int32_t dynamic, bool updateBit,
                                           int32_t updateBitPosition)
    : PositionField(startBit, std::move(frameName), std::move(transmitter), type),
      baseCycle_(baseCycle),
      cycleRepetition_(cycleRepetition),
      slotId_(slotId),
      dynamic_(dynamic),
      updateBit_(updateBit),
      updateBitPosition_(updateBitPosition) {}

FlexRayPositionField::FlexRayPositionField(int32_t startBit, SharedValue<Names> names, uint8_t baseCycle,
                                           int32_t cycleRepetition, int32_t slotId, int32_t dynamic, bool updateBit,
                                           int32_t updateBitPosition)
    : PositionField(startBit, std::move(names), FLEXRAY),
      baseCycle_(baseCycle),
      cycleRepetition_(cycleRepetition),
      slotId_(slotId),
      dynamic_(dynamic),
      updateBit_(updateBit),
      updateBitPosition_(updateBitPosition) {}

uint64_t FlexRayPositionField::getMessageId() const { return static_cast<uint32_t>(slotId_); }

std::unique_ptr<PositionField> FlexRayPositionField::clone() const {
  return std::make_unique<FlexRayPositionField>(getStartBit(), getMessageName(), getTransmitter(), baseCycle_,
                                                cycleRepetition_, slotId_, dynamic_, updateBit_,
                                                updateBitPosition_);
}
