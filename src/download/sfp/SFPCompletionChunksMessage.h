#pragma once

#include <span>
#include <vector>

#include "download/sfp/SFPMessageBase.h"

// CC: data of one chunk, or of one part of a chunk (chunkCounter numbers the parts), in answer
// to the request chunks message rcMessageId.
//
// A CC either owns a copy of its data or only points into the bytes it was built from. A
// process-wide switch, read at construction, decides; it is on at start. Socket readers turn
// it off, so the chunks they decode point into their receive buffer and are valid only while
// they are handed to listeners: a listener that needs the data later copies it.
class SFPCompletionChunksMessage : public SFPMessageBase {
 public:
  // Sending form: takes the next message ID of the process.
  SFPCompletionChunksMessage(uint16_t rcMessageId, uint32_t fileId, uint32_t chunkNumber, uint8_t chunkCounter,
                             const uint8_t* data, uint64_t datasize);
  // Receiving form.
  SFPCompletionChunksMessage(uint16_t messageId, uint16_t rcMessageId, uint32_t fileId, uint32_t chunkNumber,
                             uint8_t chunkCounter, const uint8_t* data, uint64_t datasize);
  // The data pointer may point into the object itself.
  SFPCompletionChunksMessage(const SFPCompletionChunksMessage&) = delete;
  SFPCompletionChunksMessage& operator=(const SFPCompletionChunksMessage&) = delete;

  static void setCopyData(bool copy);
  static bool getCopyData();

  uint64_t getSize() const override { return kHeaderSize + datasize_; }
  uint64_t serialise(uint8_t** cursor) const override;
  void print(std::ostream& os) const override;

  uint16_t getRcMessageId() const { return rcMessageId_; }
  uint32_t getFileId() const { return fileId_; }
  uint32_t getChunkNumber() const { return chunkNumber_; }
  uint8_t getChunkCounter() const { return chunkCounter_; }
  const uint8_t* getData() const { return data_; }
  uint64_t getDataSize() const { return datasize_; }
  std::span<const uint8_t> getDataSpan() const { return {data_, static_cast<size_t>(datasize_)}; }

 private:
  uint16_t rcMessageId_;
  uint32_t fileId_;
  uint32_t chunkNumber_;
  uint8_t chunkCounter_;
  std::vector<uint8_t> ownData_;
  const uint8_t* data_ = nullptr;
  uint64_t datasize_;
};
