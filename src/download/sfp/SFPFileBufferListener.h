#pragma once

#include <cstdint>
#include <vector>

#include "download/sfp/SFPCodes.h"

// Receiver of what a download's file buffer learns (in practice its range scheduler). Called
// with the buffer's locks held: a listener must not call back into the buffer.
class SFPFileBufferListener {
 public:
  virtual ~SFPFileBufferListener() = default;
  // Chunks that a request should have delivered and did not.
  virtual void onMissingChunks(uint32_t firstChunk, uint32_t count) = 0;
  // A later request is answering: the IDs of the requests the listener now counts as finished.
  virtual std::vector<uint16_t> takeRequestsBefore(uint16_t rcMessageId) = 0;
  virtual void onRequestStatus(uint16_t messageId, SFPRequestStatus status) = 0;
};
