/*
 * Fills in the CAN side of the shared signal placement: which origin a start bit counts from, the
 * CAN FD mark and the kind of position field. prepareSignal and addPositionField read message_
 * without a check, relying on placeSignal having returned early when no message is set.
 */
#include "busdb/AutosarCanDBSignalBuilder.h"

#include <memory>

#include "busdb/CanFDPositionField.h"
#include "busdb/CanPositionField.h"

AutosarCanDBSignalBuilder::AutosarCanDBSignalBuilder(const KRNXClientParser::ReferrableMap& map)
    : AutosarDBSignalBuilder(map) {}

int64_t AutosarCanDBSignalBuilder::startBitOf(int64_t position, bool littleEndian, AutosarHeaderId headerId) const {
  // The test is for presence, not value: a header id of 0 also keeps the position relative to its
  // PDU.
  return headerId ? position : computeStartBit(position, littleEndian);
}

void AutosarCanDBSignalBuilder::prepareSignal(CanDBSignal& signal) { signal.setCanFd(message_->isCanFd()); }

void AutosarCanDBSignalBuilder::addPositionField(CanDBSignal& signal, int32_t startBit, AutosarHeaderId headerId) {
  // The identifier with bit 31 for an extended frame, as the database keys its messages.
  const auto id = static_cast<int32_t>(message_->getId());
  // A header id under a message without the CAN FD mark is not stored; that signal gets the plain
  // CAN position.
  if (message_->isCanFd() && headerId) {
    signal.addPositionField(std::make_unique<CanFDPositionField>(
        startBit, message_->getName(), message_->getTransmitter(), id, message_->getAddressingMode(), *headerId));
  } else {
    signal.addPositionField(createCanPositionField(startBit, message_->getName(), message_->getTransmitter(), id,
                                                   message_->getAddressingMode()));
  }
}
