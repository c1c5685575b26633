/*
 * Builds, writes and prints the message that carries file data. The sending constructor draws a
 * message ID and hands over to the receiving one, where the copy switch decides whether the data
 * is copied or only pointed to. Serialising puts a header of fixed size first and the data
 * straight after it.
 */
#include "download/sfp/SFPCompletionChunksMessage.h"

#include <atomic>
#include <cstring>
#include <string>

#include "download/sfp/MessageIDManager.h"

namespace {
// Atomic because one thread may flip the switch while another builds messages.
std::atomic<bool> sfpCompletionChunksCopyData{true};
}  // namespace

void SFPCompletionChunksMessage::setCopyData(bool copy) { sfpCompletionChunksCopyData.store(copy); }
bool SFPCompletionChunksMessage::getCopyData() { return sfpCompletionChunksCopyData.load(); }

SFPCompletionChunksMessage::SFPCompletionChunksMessage(uint16_t rcMessageId, uint32_t fileId, uint32_t chunkNumber,
                                                       uint8_t chunkCounter, const uint8_t* data, uint64_t datasize)
    : SFPCompletionChunksMessage(MessageIDManager::getInstance().getNextId(), rcMessageId, fileId, chunkNumber,
                                 chunkCounter, data, datasize) {}

SFPCompletionChunksMessage::SFPCompletionChunksMessage(uint16_t messageId, uint16_t rcMessageId, uint32_t fileId,
                                                       uint32_t chunkNumber, uint8_t chunkCounter, const uint8_t* data,
                                                       uint64_t datasize)
    : SFPMessageBase(static_cast<int32_t>(SFPOpCode::CC), messageId),
      rcMessageId_(rcMessageId),
      fileId_(fileId),
      chunkNumber_(chunkNumber),
      chunkCounter_(chunkCounter),
      datasize_(data ? datasize : 0) {
  // Read once per message: a later flip leaves existing messages as they are. With null data the
  // size is already 0, so the copy is empty.
  if (getCopyData()) {
    ownData_.assign(data, data + datasize_);
    data_ = ownData_.data();
  } else {
    data_ = data;
  }
}

// The caller provides room for getSize() bytes at the cursor.
uint64_t SFPCompletionChunksMessage::serialise(uint8_t** cursor) const {
  const uint8_t* start = *cursor;
  SFPMessageBase::serialise(cursor);
  put16(cursor, rcMessageId_);
  put32(cursor, fileId_);
  put32(cursor, chunkNumber_);
  put8(cursor, chunkCounter_);
  zeroUpTo(cursor, start, kHeaderSize);
  // The test keeps a null data_ away from memcpy, which does not allow one even for zero bytes.
  if (datasize_ != 0) std::memcpy(*cursor, data_, datasize_);
  *cursor += datasize_;
  return getSize();
}

void SFPCompletionChunksMessage::print(std::ostream& os) const {
  printMessageHeader(os);
  os << " rcMessageId: " << std::to_string(rcMessageId_) << " | fileId: " << std::to_string(fileId_)
     << " | chunkNumber: " << std::to_string(chunkNumber_) << " | chunkCounter: " << std::to_string(chunkCounter_)
     << " | datasize: " << std::to_string(datasize_);
}
