#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "download/sfp/SFPCodes.h"

class MemoryCache;
class SFPCompletionChunksMessage;
class SFPFileBufferListener;

// The state of one SFP file download: places chunk data at its offset in the caller's cache,
// knows which chunks have arrived, reassembles chunks sent in parts, keeps one record per
// chunk request (RC) that is out and reports the chunks a request should have delivered but
// did not to its listeners (the range scheduler). It also keeps the download's request status.
//
// Chunk n is bytes n * 4096 .. n * 4096 + 4095 of the file; the cache is made to hold whole
// chunks. Everything that comes from the network (chunk numbers, part sizes) is checked
// against the file before it is used: what does not fit is counted as stale and dropped, so
// it can neither write outside the file nor report gaps outside it.
//
// One lock guards the tables and the listener list; listeners are called with it held, so a
// listener must not call back into the buffer. Counters are readable without it.
class SFPFileBuffer {
 public:
  static constexpr uint32_t kChunkSize = 4096;
  // Chunk numbers are 32 bits on the wire, so a file may have at most this many chunks
  // (the count itself must fit in a request's 32-bit length).
  static constexpr uint64_t kMaxChunks = 0xFFFFFFFFu;

  // One RC that is out: the requested range and the chunk last received for it. lastReceived
  // starts at firstChunk - 1 (modulo 2^32), so the first chunk expected is firstChunk.
  struct RangeAndLastReceived {
    uint32_t firstChunk = 0;
    uint32_t count = 0;
    uint32_t lastReceived = 0;
  };

  // What a CC did to the buffer. Only NewChunk and NewPart brought new data.
  enum class ChunkResult {
    NewChunk,   // a chunk became complete
    NewPart,    // a part was kept; its chunk is not complete yet
    Duplicate,  // the chunk or part was already there (counted as redundant)
    Stale,      // refused: another file, outside the file, an impossible size (counted as stale)
  };

  using Range = std::pair<uint32_t, uint32_t>;  // (first chunk, count)

  // Resizes the cache to the chunk count * 4096 bytes (new bytes zero). A file of more than
  // kMaxChunks chunks raises std::length_error and leaves the cache untouched.
  SFPFileBuffer(MemoryCache* cache, uint64_t fileSize, uint32_t fileId);
  SFPFileBuffer(const SFPFileBuffer&) = delete;
  SFPFileBuffer& operator=(const SFPFileBuffer&) = delete;

  // A CC of exactly 4096 data bytes is a whole chunk whatever its chunkCounter; anything
  // shorter is one part of a chunk.
  ChunkResult addCompletionChunk(const SFPCompletionChunksMessage& cc);
  // Records an RC that the client has just sent; a record with the same ID is replaced.
  void addRequest(uint16_t messageId, uint32_t firstChunk, uint32_t count);
  // Every run of chunks not yet received, ascending.
  std::vector<Range> getMissingRanges() const;

  SFPRequestStatus getStatus() const;
  void setStatus(SFPRequestStatus status);
  // Sets the status and passes it on to every listener.
  void setRequestStatus(uint16_t messageId, SFPRequestStatus status);
  // ERROR, INVALID_FILE, SOCKET_ERROR or SOCKET_SELECT_HANGUP: the download cannot go on.
  bool hasFailed() const;
  bool isComplete() const { return getReceivedChunkCount() == numChunks_; }

  void addListener(SFPFileBufferListener* listener);
  // Removes the first entry equal to the listener, if any.
  void removeListener(SFPFileBufferListener* listener);

  uint32_t getFileId() const { return fileId_; }
  uint64_t getFileSize() const { return fileSize_; }
  uint32_t getNumChunks() const { return numChunks_; }
  uint16_t getFirstRequestMessageId() const { return firstRequestMessageId_.load(); }
  uint64_t getReceivedChunkCount() const { return receivedCount_.load(); }
  uint64_t getRequestedChunkCount() const { return requestedChunkCount_.load(); }
  uint64_t getRequestCount() const { return requestCount_.load(); }
  // CCs or parts that arrived a second time.
  uint64_t getRedundantChunkCount() const { return redundantCount_.load(); }
  // CCs and parts refused as not fitting the file, and part tables dropped as overfull.
  uint64_t getStaleChunkCount() const { return staleCount_.load(); }
  // The record of an RC that is out, for tests and statistics; false when there is none.
  bool getRequest(uint16_t messageId, RangeAndLastReceived& out) const;

  // Order of 16-bit message IDs, which wrap: true when `a` was drawn after `b` (serial-number
  // arithmetic, so 2 comes after 65530). IDs exactly half the circle apart are not ordered.
  static bool isLaterMessageId(uint16_t a, uint16_t b) {
    const uint16_t distance = static_cast<uint16_t>(a - b);
    return distance != 0 && distance < 0x8000;
  }

 private:
  struct PartTable {
    std::map<uint8_t, std::vector<uint8_t>> parts;
    uint32_t total = 0;
  };

  bool isReceived(uint32_t chunk) const { return (received_[chunk >> 6] >> (chunk & 63)) & 1u; }
  void markReceived(uint32_t chunk);
  ChunkResult storeChunk(const SFPCompletionChunksMessage& cc);
  ChunkResult storeChunkPart(const SFPCompletionChunksMessage& cc);
  void assembleChunk(uint32_t chunk, PartTable& table);
  void updateRequestRange(uint16_t rcMessageId, uint32_t chunk);
  void closeOlderRequests(uint16_t rcMessageId);
  void reportMissing(uint64_t first, uint64_t end);

  MemoryCache* cache_;
  const uint64_t fileSize_;
  const uint32_t fileId_;
  const uint32_t numChunks_;

  mutable std::mutex mutex_;
  // One bit per chunk: set when the chunk is stored completely.
  std::vector<uint64_t> received_;
  std::map<uint32_t, PartTable> partialChunks_;
  std::map<uint16_t, RangeAndLastReceived> requests_;
  std::vector<SFPFileBufferListener*> listeners_;
  bool hasLastRequestMessageId_ = false;
  uint16_t lastRequestMessageId_ = 0;
  SFPRequestStatus status_ = SFPRequestStatus::UNDEFINED;

  std::atomic<uint16_t> firstRequestMessageId_{0};
  std::atomic<uint64_t> receivedCount_{0};
  std::atomic<uint64_t> requestCount_{0};
  std::atomic<uint64_t> requestedChunkCount_{0};
  std::atomic<uint64_t> redundantCount_{0};
  std::atomic<uint64_t> staleCount_{0};
};
