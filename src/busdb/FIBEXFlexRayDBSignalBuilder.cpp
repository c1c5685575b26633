/*
 * Supplies the FlexRay side of signal building: the base class does the generic work and calls
 * these overrides to create a signal, give it a position and store it in the frame. They depend on
 * state set beforehand, namely the frame from setMessage and the triggering, cluster and PDU
 * instance kept by the base class. Methods handed a generic message or signal cast it down, and on
 * a mismatch log an error and change nothing.
 */
#include "busdb/FIBEXFlexRayDBSignalBuilder.h"

#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayPositionField.h"
#include "busdb/model/fibex/FlexRayCluster.h"

using namespace KRNXClientParser::FIBEX;

FIBEXFlexRayDBSignalBuilder::FIBEXFlexRayDBSignalBuilder(const KRNXClientParser::ReferrableMap& map)
    : FIBEXDBSignalBuilder(map) {}

// A null pointer fails the cast too. After a refusal the previous frame stays current, so a caller
// that ignores the result would go on adding to it.
bool FIBEXFlexRayDBSignalBuilder::setMessage(IDBMessage* message) {
  auto* frame = dynamic_cast<FlexRayDBFrame*>(message);
  if (frame == nullptr) {
    logError("FIBEXFlexRayDBSignalBuilder::setMessage", "FlexRay: invalid message");
    return false;
  }
  message_ = frame;
  return true;
}

std::shared_ptr<DBSignal> FIBEXFlexRayDBSignalBuilder::createSignal() {
  auto signal = std::make_shared<FlexRayDBSignal>();
  signal->setFactor(1.0);
  signal->setOffset(0.0);
  return signal;
}

void FIBEXFlexRayDBSignalBuilder::doBusSpecificSignalHandling(DBSignal& /*signal*/) {}

void FIBEXFlexRayDBSignalBuilder::addPositionFieldToSignal(DBSignal& signal, int32_t startBit) {
  static constexpr const char* kMethod = "FIBEXFlexRayDBSignalBuilder::addPositionFieldToSignal";
  auto* flexRay = dynamic_cast<FlexRayDBSignal*>(&signal);
  const AbsolutelyScheduledTiming* timing =
      getFrameTriggering() != nullptr ? getFrameTriggering()->getAbsolutelyScheduledTiming() : nullptr;
  // Without these three there is no schedule to record, so the signal is left without a position
  // field and its update bit flag is not touched.
  if (flexRay == nullptr || message_ == nullptr || timing == nullptr) {
    logError(kMethod, "FlexRay: Invalid signal for position handling");
    return;
  }
  // Static is the fallback: with a cluster of another type the error is logged for each signal
  // placed, but the position field is still added.
  bool dynamic = false;
  if (const auto* cluster = dynamic_cast<const FlexRayCluster*>(getCluster())) {
    dynamic = cluster->isDynamicSlot(timing->getSlotId());
  } else {
    logError(kMethod, "FlexRay: no flexray cluster instance, use default slot static");
  }
  const PduInstance* instance = getPduInstance();
  // Decides whether the position passed below means anything: without a PDU instance that position
  // is 0 and the flag false, so 0 must not be read as a real bit position.
  const bool updateBit = instance != nullptr && instance->hasPduUpdateBitPosition();
  flexRay->setHasPduUpdateBit(updateBit ? 1 : 0);
  // The frame builder refused base cycles beyond 8 bits.
  flexRay->addPositionField(std::make_unique<FlexRayPositionField>(
      startBit, messageNames(), static_cast<uint8_t>(timing->getBaseCycle()),
      timing->getCycleRepetition(), timing->getSlotId(), dynamic ? 1 : 0, updateBit,
      instance != nullptr ? instance->getPduUpdateBitPosition() : 0));
}

void FIBEXFlexRayDBSignalBuilder::reserveSignals(size_t more) {
  if (message_ != nullptr) message_->reserveSignals(more);
}

void FIBEXFlexRayDBSignalBuilder::addSignalToMessage(const std::shared_ptr<DBSignal>& signal) {
  // The cast pointer shares ownership with the caller's, so the signal stays valid for the caller
  // after the move.
  auto flexRay = std::dynamic_pointer_cast<FlexRayDBSignal>(signal);
  if (flexRay == nullptr || message_ == nullptr) {
    logError("FIBEXFlexRayDBSignalBuilder::addSignalToMessage", "FlexRay: Invalid signal to message");
    return;
  }
  message_->addSignal(std::move(flexRay));
}

// Empty, but needed: the base class declares it pure virtual, and the frame builder could not
// create this class without it.
void FIBEXFlexRayDBSignalBuilder::doBusSpecificMultiplexerHandlingOnMultiplexedSignal(DBSignal* /*signal*/,
                                                                                      DBSignal* /*multiplexer*/) {}

void FIBEXFlexRayDBSignalBuilder::doBusSpecificMultiplexerHandling(const Multiplexer& /*multiplexer*/,
                                                                   DBSignal* /*multiplexerSignal*/) {}
