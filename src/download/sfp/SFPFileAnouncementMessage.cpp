/*
 * Builds, writes and prints the announcement of a file. The sending constructor draws a message ID
 * and delegates to the receiving one, which only stores the fields. Serialising writes them in a
 * fixed order behind the common header part.
 */
#include "download/sfp/SFPFileAnouncementMessage.h"

#include <string>

#include "download/sfp/MessageIDManager.h"

SFPFileAnouncementMessage::SFPFileAnouncementMessage(uint16_t cmMessageId, int32_t localFileId, uint8_t value8,
                                                     uint32_t value32)
    : SFPFileAnouncementMessage(MessageIDManager::getInstance().getNextId(), cmMessageId, localFileId, value8,
                                value32) {}

SFPFileAnouncementMessage::SFPFileAnouncementMessage(uint16_t messageId, uint16_t cmMessageId, int32_t localFileId,
                                                     uint8_t value8, uint32_t value32)
    : SFPMessageBase(static_cast<int32_t>(SFPOpCode::FA), messageId),
      cmMessageId_(cmMessageId),
      localFileId_(localFileId),
      value8_(value8),
      value32_(value32) {}

uint64_t SFPFileAnouncementMessage::serialise(uint8_t** cursor) const {
  const uint8_t* start = *cursor;
  SFPMessageBase::serialise(cursor);
  put16(cursor, cmMessageId_);
  // The cast keeps the bits, so an ID of -1 goes out as FF FF FF FF.
  put32(cursor, static_cast<uint32_t>(localFileId_));
  put8(cursor, value8_);
  put32(cursor, value32_);
  // Fills the rest of the header, so the bytes written match getSize().
  zeroUpTo(cursor, start, kHeaderSize);
  return getSize();
}

// value8 and value32 are left out of the text.
void SFPFileAnouncementMessage::print(std::ostream& os) const {
  printMessageHeader(os);
  os << " cmMessageId: " << std::to_string(cmMessageId_) << " | localFileId: " << std::to_string(localFileId_);
}
