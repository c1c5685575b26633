/*
 * Records the frames of one FlexRay database frame as an MDF data group. The constructor runs
 * setup, which takes channel byte and slot from the opening record; setupGroup then calls
 * setupSignals, which adds a channel for each signal position lying directly in the frame. addData
 * accepts a record by slot, channel and cycle and stores its whole payload.
 */
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingFlexRay_4_10.h"

#include "busdb/DBSignal.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayPositionField.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace mdf41 {
namespace siglogflexray {

// Whether the position places the signal in this frame itself.
bool placesInFrame(const FlexRayPositionField& position, const FlexRayDBFrame& frame) {
  // A PDU-based position counts from the start of its PDU, so using it here would point the
  // channel at wrong bytes of the frame.
  if (position.isPduBased() || position.getBaseCycle() != frame.getBaseCycle()) {
    return false;
  }
  // A negative slot means that none is given and fits every frame. It is tested before the cast,
  // which would turn -1 into 4294967295 and match no slot.
  return position.getSlotId() < 0 || static_cast<uint32_t>(position.getSlotId()) == frame.getSlotId();
}

} // namespace siglogflexray
} // namespace mdf41

MDFMsgDGBlockSignalLoggingFlexRay_4_10::MDFMsgDGBlockSignalLoggingFlexRay_4_10(
    const MessageBase& message, const IDBMessage* databaseMessage, uint32_t multiplexerValue,
    const LogInstance* creator, std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockSignalLoggingBase_4_10(databaseMessage, multiplexerValue, creator, sink, blockLimit) {
  MDFMsgDGBlockSignalLoggingFlexRay_4_10::setup(message);
}

bool MDFMsgDGBlockSignalLoggingFlexRay_4_10::setup(const MessageBase& message) {
  const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
  if (flexRay == nullptr || getDatabaseMessage() == nullptr) {
    logCannotCast("MDFMsgDGBlockSignalLoggingFlexRay_4_10::setup", message);
    usable_ = false;
    return false;
  }
  setupGroup(flexRay->getChannel(), flexRay->getFrameId(), mdf41::kSourceBusTypeFlexRay);
  usable_ = true;
  return true;
}

void MDFMsgDGBlockSignalLoggingFlexRay_4_10::setupSignals(uint8_t busType, const std::string& transmitter) {
  const auto* frame = dynamic_cast<const FlexRayDBFrame*>(getDatabaseMessage());
  if (frame == nullptr) {
    logError("MDFMsgDGBlockSignalLoggingFlexRay_4_10::setupSignals", "Wrong FlexRayDBFrame");
    return;
  }
  for (const auto& signal : frame->getSignals()) {
    if (!signal || !belongsToGroup(*signal)) {
      continue;
    }
    // A signal can have several positions that fit, and each becomes a channel of its own.
    for (const PositionField* field : signal->getPositionFields()) {
      const auto* position = dynamic_cast<const FlexRayPositionField*>(field);
      if (position != nullptr && mdf41::siglogflexray::placesInFrame(*position, *frame)) {
        // The update bit counts in the frame's bits, as the frame's payload is the record's.
        addSignalToContainer(*signal, position, busType, transmitter,
                             position->hasUpdateBit() ? position->getUpdateBitPosition() : -1);
      }
    }
  }
}

uint64_t MDFMsgDGBlockSignalLoggingFlexRay_4_10::addData(const MessageBase& message, uint64_t timeStamp) {
  const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&message);
  if (!usable_ || flexRay == nullptr || flexRay->getFrameId() != getIdentifier() ||
      flexRay->getChannel() != getChannel()) {
    logError("MDFMsgDGBlockSignalLoggingFlexRay_4_10::addData", "Wrong trace message");
    return 0;
  }
  const auto* frame = dynamic_cast<const FlexRayDBFrame*>(getDatabaseMessage());
  // Slot and channel do not settle which database frame a record is, since frames can share a slot
  // in different cycles. Without this test another frame's payload would be read with this frame's
  // signal layout.
  if (frame == nullptr || !frame->matchesCycle(flexRay->getCycle())) {
    logError("MDFMsgDGBlockSignalLoggingFlexRay_4_10::addData", "Wrong message for dbframe");
    return 0;
  }
  const std::vector<uint8_t>& payload = flexRay->getFrame().getPayloadBytes();
  return addRecord(timeStamp, payload.data(), payload.size());
}
