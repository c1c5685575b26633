#pragma once

#include <cstdint>
#include <functional>

// What a range scheduler needs of its client: sending one chunk request of the running
// download. The client implements it; tests put a recorder in its place.
class SFPChunkRequester {
 public:
  virtual ~SFPChunkRequester() = default;
  // Builds, records and sends a request for amountChunks chunks from startChunk on. Returns
  // its message ID (0 to 65535), or -1 when there is no download or the send failed. `onId`
  // gets the message ID before the request goes out: its answer and its chunks can come before
  // this call returns, so the caller notes the request there.
  using IdNote = std::function<void(uint16_t messageId)>;
  virtual int32_t sendRequestChunksMessage(uint32_t startChunk, uint32_t amountChunks, bool log,
                                           const IdNote& onId) = 0;
};
