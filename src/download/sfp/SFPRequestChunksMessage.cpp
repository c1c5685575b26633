/*
 * Builds, writes and prints the RC message; the sending constructor draws a message ID and
 * delegates to the receiving one, so both forms fill the same fields.
 */
#include "download/sfp/SFPRequestChunksMessage.h"

#include <string>

#include "download/sfp/MessageIDManager.h"

SFPRequestChunksMessage::SFPRequestChunksMessage(uint32_t fileId, uint32_t startChunk, uint32_t length)
    : SFPRequestChunksMessage(MessageIDManager::getInstance().getNextId(), fileId, startChunk, length) {}

SFPRequestChunksMessage::SFPRequestChunksMessage(uint16_t messageId, uint32_t fileId, uint32_t startChunk,
                                                 uint32_t length)
    : SFPMessageBase(static_cast<int32_t>(SFPOpCode::RC), messageId),
      fileId_(fileId),
      startChunk_(startChunk),
      length_(length) {}

uint64_t SFPRequestChunksMessage::serialise(uint8_t** cursor) const {
  // The writers move the cursor, so the start is kept to measure the padding: the three fields
  // take 12 of the 16 bytes, and zeroUpTo clears whatever the base part leaves.
  const uint8_t* start = *cursor;
  SFPMessageBase::serialise(cursor);
  put32(cursor, fileId_);
  put32(cursor, startChunk_);
  put32(cursor, length_);
  zeroUpTo(cursor, start, kHeaderSize);
  return getSize();
}

void SFPRequestChunksMessage::print(std::ostream& os) const {
  printMessageHeader(os);
  os << " fileId: " << std::to_string(fileId_) << " | startChunk: " << std::to_string(startChunk_)
     << " | length: " << std::to_string(length_);
}
