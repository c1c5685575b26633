/*
 * Encodes the status answer to a received message: the base class writes its part first, both
 * 16-bit fields follow, and zeros fill what is left of the header.
 */
#include "download/sfp/SFPStatusMessage.h"

#include <string>

#include "download/sfp/MessageIDManager.h"

SFPStatusMessage::SFPStatusMessage(uint16_t receivedMessageId, SFPStatusCode status)
    : SFPStatusMessage(MessageIDManager::getInstance().getNextId(), receivedMessageId, status) {}

SFPStatusMessage::SFPStatusMessage(uint16_t messageId, uint16_t receivedMessageId, SFPStatusCode status)
    : SFPMessageBase(static_cast<int32_t>(SFPOpCode::SM), messageId),
      receivedMessageId_(receivedMessageId),
      status_(status) {}

uint64_t SFPStatusMessage::serialise(uint8_t** cursor) const {
  // Taken before the base class writes, because the header length counts from here and not from
  // the moving cursor.
  const uint8_t* start = *cursor;
  SFPMessageBase::serialise(cursor);
  put16(cursor, receivedMessageId_);
  put16(cursor, static_cast<uint16_t>(status_));
  zeroUpTo(cursor, start, kHeaderSize);
  return getSize();
}

void SFPStatusMessage::print(std::ostream& os) const {
  printMessageHeader(os);
  os << " receivedMessageId: " << std::to_string(receivedMessageId_) << " | Status: ";
  printStatusCode(os, status_);
}
