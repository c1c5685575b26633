#pragma once

#include <cstdint>
#include <vector>

#include "download/sfp/SFPCodes.h"

// Receiver of what a download's file buffer learns (in practice its range scheduler). Called
// with the buffer's lock held: a listener must not call back into the buffer.
class SFPFileBufferListener {
 public:
  virtual ~SFPFileBufferListener() = default;
  // Chunks that a request should have delivered and did not; only chunks not yet received.
  virtual void onMissingChunks(uint32_t firstChunk, uint32_t count) = 0;
  // Every chunk of the request is accounted for (received, or reported missing): the logger
  // is done with it.
  virtual void onRequestFinished(uint16_t rcMessageId) = 0;
  virtual void onRequestStatus(uint16_t messageId, SFPRequestStatus status) = 0;
  // The first new data of the download arrived (from now on the data stream can go quiet).
  virtual void onFirstData() {}
};
