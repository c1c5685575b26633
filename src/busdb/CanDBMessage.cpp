/*
 * Joins a CAN identifier and its extended mark into one id, and writes the message with its
 * signals as DBC text.
 */
#include "busdb/CanDBMessage.h"

uint64_t CanDBMessage::getId() const { return uint64_t{canId_} | (extended_ ? kExtendedFlag : 0u); }

void CanDBMessage::setId(uint32_t id) {
  if ((id & kExtendedFlag) != 0) extended_ = true;
  canId_ = id & kIdMask;
}

std::string CanDBMessage::toDbcString() {
  std::string block = "BO_ ";
  // Includes the extended mark: an extended message with canId_ 1 is written as 2147483649.
  block += std::to_string(getId());
  block += ' ';
  block += getName();
  block += ": ";
  block += std::to_string(getLength());
  block += ' ';
  block += getTransmitter().empty() ? std::string("Vector__XXX") : getTransmitter();
  block += '\n';
  for (const auto& signal : getSignals()) {
    if (!signal) continue;
    block += signal->toDbcString();
    block += '\n';
  }
  return block;
}
