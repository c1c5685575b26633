#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/StdMutex.h"
#include "download/sfp/SFPCodes.h"
#include "platform/Clock.h"

class MemoryCache;
class SFPCompletionChunksMessage;
class SFPFileBufferListener;

// The state of one SFP file download: places chunk data at its offset in the caller's cache,
// knows which chunks have arrived, reassembles chunks sent in parts, keeps one record per
// chunk request (RC) that is out and reports the chunks a request should have delivered but
// did not to its listeners (the range scheduler). It also keeps the download's request status.
//
// Chunk n is bytes n * 4096 .. n * 4096 + 4095 of the file; the cache is made to hold whole
// chunks. The last chunk of a file whose size is no multiple of 4096 may come padded to 4096
// bytes or carrying exactly the bytes left. Everything that comes from the network (chunk
// numbers, part sizes) is checked against the file before it is used: what does not fit is
// counted as stale and dropped, so it can neither write outside the file nor report gaps
// outside it.
//
// Gaps are told only from evidence, so that a logger that serves several requests at once
// (interleaving them) is not asked again for what it is still sending:
// - a chunk of a request beyond the next one expected from it: the chunks between are lost
//   (a logger sends each request's chunks in ascending order);
// - a chunk of a request: every request sent before it has been started by the logger, so
//   the first chunk of one that has delivered nothing yet is lost;
// - chunks of later requests while an older request, once started, stays silent: a logger that
//   serves its requests in turn (or one after another) serves the older one meanwhile, so when
//   later requests have delivered more than kBurstChunks per request the logger may be serving
//   since the older request's last chunk, the rest of the older request is lost. Told only of
//   a rest of at most kMaxProbeChunks: a wrong call on a long rest would ask for much again.
// Copies of chunks that came already count as a request's chunks here: they show the logger
// serving it.
// Chunks at the end of the newest requests that never arrive leave no evidence; the scheduler
// asks for them once the data stream has gone quiet.
//
// One lock guards the tables and the listener list; listeners are called with it held, so a
// listener must not call back into the buffer. Counters are readable without it.
class SFPFileBuffer {
 public:
  static constexpr uint32_t kChunkSize = 4096;
  // Chunk numbers are 32 bits on the wire, so a file may have at most this many chunks
  // (the count itself must fit in a request's 32-bit length).
  static constexpr uint64_t kMaxChunks = 0xFFFFFFFFu;
  // Chunks a logger may send for one request in a row before it serves the next one, and the
  // requests of one download it may be serving at a time (the scheduler's limit).
  static constexpr uint64_t kBurstChunks = 4;
  static constexpr uint64_t kServedRequests = 16;
  // The most chunks of one request that are asked for again without proof that they are lost.
  static constexpr uint32_t kMaxProbeChunks = 64;

  // One RC that is out: the requested range and the last of its chunks accounted for
  // (received or reported missing). lastReceived starts at firstChunk - 1 (modulo 2^32), so
  // the first chunk expected is firstChunk; it never moves back.
  struct RangeAndLastReceived {
    uint32_t firstChunk = 0;
    uint32_t count = 0;
    uint32_t lastReceived = 0;
    uint64_t laterChunks = 0;  // new chunks of later requests since the last of this one
    bool probed = false;       // its next chunks were asked for at the last quiet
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
  // shorter is one part of a chunk, numbered by its chunkCounter from 0. Parts may be of any
  // sizes; a chunk completes when its parts 0 .. n (n the highest counter seen) add up to
  // exactly the chunk's size: 4096 bytes, or for the last chunk of a file that ends inside it
  // either the bytes left or 4096 (padded). A copy of a part of another size than the part
  // (cut short, or running on) is kept beside it, never in its place: the chunk is assembled
  // from the one choice of copies whose sizes add up. Tables that can no longer add up (parts
  // of two different splits), or that add up in two ways, are dropped, so that the chunk's
  // next transmission starts afresh. Once a whole chunk has come in one copy of each part, its
  // sizes are the split: a part is then taken only with the size the split gives it (or from
  // a split of another number of parts that comes clean), never from copies whose sizes merely
  // add up.
  ChunkResult addCompletionChunk(const SFPCompletionChunksMessage& cc);
  // Records an RC that the client has just sent; a record with the same ID is replaced.
  void addRequest(uint16_t messageId, uint32_t firstChunk, uint32_t count);
  // Drops every request record: after everything missing was asked for again, chunks of the
  // older requests are still stored but tell nothing about gaps.
  void forgetRequests();
  // The data stream went quiet: a request with at most kMaxProbeChunks chunks unaccounted for
  // is done and those chunks are reported missing; of a request with more left only the next
  // kMaxProbeChunks are reported, and it is returned: it stays open, and chunks of it that
  // still come show that the logger had only paused.
  std::vector<uint16_t> closeQuietRequests();
  // True when the logger no longer serves the request: each of its chunks is accounted for, or
  // it was refused.
  bool isRequestDone(uint16_t messageId) const;
  // Every run of chunks not yet received, ascending.
  std::vector<Range> getMissingRanges() const;
  // The runs of chunks not yet received within [firstChunk, firstChunk + count), ascending.
  std::vector<Range> getMissingWithin(uint32_t firstChunk, uint32_t count) const;

  // When new data (a new chunk or part) last arrived; a default time point before the first.
  platform::Clock::TimePoint getLastNewDataTime() const;
  // The longest pause between two arrivals of new data that was shorter than `ceiling` (the
  // scheduler's quiet limit), that is a pause the logger made on its own.
  platform::Clock::Duration getLongestNaturalPause() const;
  void setNaturalPauseCeiling(platform::Clock::Duration ceiling);
  // New chunks of requests dropped by forgetRequests or closed or probed by closeQuietRequests:
  // the logger was still serving them.
  uint64_t getLateChunkCount() const { return lateCount_.load(); }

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
  // CCs or parts that arrived a second time (a copy of a part of another size included, unless
  // it completed the chunk).
  uint64_t getRedundantChunkCount() const { return redundantCount_.load(); }
  // CCs and parts refused as not fitting the file, and part tables dropped because their parts
  // can no longer add up to the chunk (two different splits) or add up in two ways.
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
  // Copies of a chunk's parts that came, per counter one of each size.
  struct PartTable {
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> parts;
    size_t bytes = 0;  // held in all copies
  };
  // The copy taken for each counter 0 .. n, or why there is none.
  struct PartChoice {
    enum class Kind { Waiting, Unique, Dropped } kind = Kind::Waiting;
    std::vector<size_t> copies;  // index into the counter's copies, per counter
    bool clean = false;          // one copy of each part came, nothing was chosen
  };
  // Copies of one counter beyond which, or bytes held for one chunk beyond which, a table is
  // taken for damage and dropped.
  static constexpr size_t kMaxPartCopies = 4;
  static constexpr size_t kMaxPartTableBytes = 4 * kChunkSize;

  bool isReceived(uint32_t chunk) const { return (received_[chunk >> 6] >> (chunk & 63)) & 1u; }
  void markReceived(uint32_t chunk);
  ChunkResult storeChunk(const SFPCompletionChunksMessage& cc);
  ChunkResult storeChunkPart(const SFPCompletionChunksMessage& cc);
  // Bytes of the file in the chunk: 4096, less for the last chunk of a file that ends inside it.
  size_t chunkBytes(uint32_t chunk) const;
  PartChoice chooseParts(uint32_t chunk, const PartTable& table) const;
  void assembleChunk(uint32_t chunk, PartTable& table, const std::vector<size_t>& copies);
  void noteNewData();
  void updateRequestRange(uint16_t rcMessageId, uint32_t chunk);
  void finishRequest(std::map<uint16_t, RangeAndLastReceived>::iterator it);
  // Reports the chunks not yet received in [first, end) to the listeners, run by run.
  void reportMissing(uint64_t first, uint64_t end);
  std::vector<Range> missingWithinLocked(uint64_t first, uint64_t end) const;

  MemoryCache* cache_;
  const uint64_t fileSize_;
  const uint32_t fileId_;
  const uint32_t numChunks_;

  mutable StdMutex mutex_;
  // One bit per chunk: set when the chunk is stored completely.
  std::vector<uint64_t> received_;
  std::map<uint32_t, PartTable> partialChunks_;
  // Part sizes of the last whole chunk that came in one copy of each part; empty before.
  std::vector<size_t> split_;
  std::map<uint16_t, RangeAndLastReceived> requests_;
  // Requests the logger no longer serves, requests whose records were forgotten, and requests
  // closed because the data stream went quiet.
  std::set<uint16_t> doneRequests_;
  std::set<uint16_t> forgottenRequests_;
  std::set<uint16_t> closedByQuiet_;
  std::vector<SFPFileBufferListener*> listeners_;
  SFPRequestStatus status_ = SFPRequestStatus::UNDEFINED;

  std::atomic<uint16_t> firstRequestMessageId_{0};
  std::atomic<uint64_t> receivedCount_{0};
  std::atomic<uint64_t> requestCount_{0};
  std::atomic<uint64_t> requestedChunkCount_{0};
  std::atomic<uint64_t> redundantCount_{0};
  std::atomic<uint64_t> staleCount_{0};
  std::atomic<uint64_t> lateCount_{0};
  std::atomic<platform::Clock::Duration::rep> lastNewData_{0};
  std::atomic<platform::Clock::Duration::rep> longestNaturalPause_{0};
  std::atomic<platform::Clock::Duration::rep> naturalPauseCeiling_{0};
};
