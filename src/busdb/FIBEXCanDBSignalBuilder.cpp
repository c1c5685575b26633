#include "busdb/FIBEXCanDBSignalBuilder.h"

#include "busdb/CanDBSignal.h"
#include "busdb/CanPositionField.h"

FIBEXCanDBSignalBuilder::FIBEXCanDBSignalBuilder(const KRNXClientParser::ReferrableMap& map)
    : FIBEXDBSignalBuilder(map) {}

bool FIBEXCanDBSignalBuilder::setMessage(IDBMessage* message) {
  auto* can = dynamic_cast<CanDBMessage*>(message);
  if (can == nullptr) {
    logError("FIBEXCanDBSignalBuilder::setMessage", "CAN: invalid message");
    return false;
  }
  message_ = can;
  return true;
}

std::shared_ptr<DBSignal> FIBEXCanDBSignalBuilder::createSignal() {
  auto signal = std::make_shared<CanDBSignal>();
  signal->setFactor(1.0);
  signal->setOffset(0.0);
  return signal;
}

void FIBEXCanDBSignalBuilder::doBusSpecificSignalHandling(DBSignal& /*signal*/) {}

void FIBEXCanDBSignalBuilder::addPositionFieldToSignal(DBSignal& signal, int32_t startBit) {
  if (message_ == nullptr) return;
  // The identifier with bit 31 for an extended frame, as the database keys its messages.
  if (auto* can = dynamic_cast<CanDBSignal*>(&signal)) {
    can->addCanPositionField(startBit, messageNames(), static_cast<int32_t>(message_->getId()),
                             message_->getAddressingMode());
    return;
  }
  signal.addPositionField(createCanPositionField(startBit, message_->getName(), message_->getTransmitter(),
                                                 static_cast<int32_t>(message_->getId()),
                                                 message_->getAddressingMode()));
}

void FIBEXCanDBSignalBuilder::reserveSignals(size_t more) {
  if (message_ != nullptr) message_->reserveSignals(more);
}

void FIBEXCanDBSignalBuilder::addSignalToMessage(const std::shared_ptr<DBSignal>& signal) {
  auto can = std::dynamic_pointer_cast<CanDBSignal>(signal);
  if (can == nullptr || message_ == nullptr) {
    logError("FIBEXCanDBSignalBuilder::addSignalToMessage", "CAN: Invalid signal to message");
    return;
  }
  message_->addSignal(std::move(can));
}

void FIBEXCanDBSignalBuilder::doBusSpecificMultiplexerHandling(const KRNXClientParser::FIBEX::Multiplexer& multiplexer,
                                                               DBSignal* multiplexerSignal) {
  if (multiplexerSignal == nullptr) {
    logError("FIBEXCanDBSignalBuilder::doBusSpecificMultiplexerHandling",
             "CAN: Invalid signals for multiplexeR handling");
    return;
  }
  if (auto* position = dynamic_cast<CanPositionField*>(multiplexerSignal->getPositionField())) {
    position->setAddressingMode(multiplexer.getExtendedAddressing() ? CanDBMessage::kExtendedAddressing
                                                                    : CanDBMessage::kStandardAddressing);
  }
}

void FIBEXCanDBSignalBuilder::doBusSpecificMultiplexerHandlingOnMultiplexedSignal(DBSignal* signal,
                                                                                  DBSignal* multiplexerSignal) {
  if (signal == nullptr || multiplexerSignal == nullptr) {
    logError("FIBEXCanDBSignalBuilder::doBusSpecificMultiplexerHandlingOnMultiplexedSignal",
             "CAN: Invalid signals for multiplexeD handling");
    return;
  }
  const auto* switchPosition = dynamic_cast<const CanPositionField*>(multiplexerSignal->firstPositionField());
  if (switchPosition == nullptr || switchPosition->getAddressingMode() != CanDBMessage::kExtendedAddressing ||
      message_ == nullptr) {
    return;
  }
  message_->setAddressingMode(CanDBMessage::kExtendedAddressing);
  auto extend = [](DBSignal& held) {
    if (auto* position = dynamic_cast<CanPositionField*>(held.getPositionField())) {
      position->setAddressingMode(CanDBMessage::kExtendedAddressing);
    }
  };
  for (const auto& held : message_->getSignals()) {
    if (held) extend(*held);
  }
  extend(*signal);
}
