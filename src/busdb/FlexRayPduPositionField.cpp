#include "busdb/FlexRayPduPositionField.h"

#include <utility>

FlexRayPduPositionField::FlexRayPduPositionField(int32_t startBit, std::string frameName, std::string transmitter,
                                                 uint8_t baseCycle, int32_t cycleRepetition, int32_t slotId,
                                                 int32_t dynamic, bool updateBit, int32_t updateBitPosition,
                                                 uint64_t pduId)
    : FlexRayPositionField(startBit, std::move(frameName), std::move(transmitter), FLEXRAY_PDU, baseCycle,
                           cycleRepetition, slotId, dynamic, updateBit, updateBitPosition),
      pduId_(pduId) {}

std::unique_ptr<PositionField> FlexRayPduPositionField::clone() const {
  return std::make_unique<FlexRayPduPositionField>(getStartBit(), getMessageName(), getTransmitter(),
                                                   getBaseCycle(), getCycleRepetition(), getSlotId(), isDynamic(),
                                                   hasUpdateBit(), getUpdateBitPosition(), pduId_);
}
