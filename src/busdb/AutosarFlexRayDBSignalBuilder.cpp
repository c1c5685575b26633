/*
 * Gives each signal its place on the FlexRay bus by combining the state set beforehand (cluster,
 * timing, frame) with the current PDU-to-frame mapping. The start bit is computed first from the
 * position alone, and the position field then joins it with slot, cycles and update bit.
 */
#include "busdb/AutosarFlexRayDBSignalBuilder.h"

#include <memory>

#include "busdb/FlexRayPduPositionField.h"
#include "busdb/FlexRayPositionField.h"

AutosarFlexRayDBSignalBuilder::AutosarFlexRayDBSignalBuilder(const KRNXClientParser::ReferrableMap& map)
    : AutosarDBSignalBuilder(map) {}

// The header id does not shift the start bit; it matters only for the kind of position field.
int64_t AutosarFlexRayDBSignalBuilder::startBitOf(int64_t position, bool littleEndian,
                                                  AutosarHeaderId /*headerId*/) const {
  return computeStartBit(position, littleEndian);
}

void AutosarFlexRayDBSignalBuilder::prepareSignal(FlexRayDBSignal& signal) {
  signal.setHasPduUpdateBit(pduToFrameMapping_ != nullptr && pduToFrameMapping_->hasUpdateIndicationBitPosition() ? 1
                                                                                                                  : 0);
}

void AutosarFlexRayDBSignalBuilder::addPositionField(FlexRayDBSignal& signal, int32_t startBit,
                                                     AutosarHeaderId headerId) {
  // Without a timing the signal gets no position field. With one, a frame must be set as well,
  // since message_ is read unchecked below.
  if (timing_ == nullptr) return;
  const int32_t slot = timing_->getSlotId();
  const int32_t dynamic = cluster_ != nullptr && cluster_->isDynamicSlot(slot) ? 1 : 0;
  const bool updateBit = pduToFrameMapping_ != nullptr && pduToFrameMapping_->hasUpdateIndicationBitPosition();
  // -1 stands for the absence of a mapping.
  const int32_t updateBitPosition =
      pduToFrameMapping_ != nullptr ? pduToFrameMapping_->getUpdateIndicationBitPosition() : -1;
  // The frame builder leaves out timings whose base cycle does not fit 8 bits.
  const auto baseCycle = static_cast<uint8_t>(timing_->getBaseCycle());
  // Tests whether an id is present, not its value, so a header id of 0 still gives a PDU position.
  if (headerId) {
    signal.addPositionField(std::make_unique<FlexRayPduPositionField>(
        startBit, message_->getName(), message_->getTransmitter(), baseCycle, timing_->getCycleRepetition(), slot,
        dynamic, updateBit, updateBitPosition, *headerId));
  } else {
    signal.addPositionField(std::make_unique<FlexRayPositionField>(
        startBit, message_->getName(), message_->getTransmitter(), baseCycle, timing_->getCycleRepetition(), slot,
        dynamic, updateBit, updateBitPosition));
  }
}
