#pragma once

#include "download/sfp/SFPMessageBase.h"

// RC: the client asks for `length` chunks of a file from `startChunk` on (chunks count from 0).
class SFPRequestChunksMessage : public SFPMessageBase {
 public:
  // Sending form: takes the next message ID of the process.
  SFPRequestChunksMessage(uint32_t fileId, uint32_t startChunk, uint32_t length);
  // Receiving form.
  SFPRequestChunksMessage(uint16_t messageId, uint32_t fileId, uint32_t startChunk, uint32_t length);

  uint64_t serialise(uint8_t** cursor) const override;
  void print(std::ostream& os) const override;

  uint32_t getFileId() const { return fileId_; }
  uint32_t getStartChunk() const { return startChunk_; }
  uint32_t getLength() const { return length_; }

 private:
  uint32_t fileId_;
  uint32_t startChunk_;
  uint32_t length_;
};
