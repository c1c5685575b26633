#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "download/sfp/SFPFileBufferListener.h"
#include "download/sfp/SFPSocketReaderListener.h"
#include "platform/Clock.h"

class SFPChunkRequester;
class SFPErrorState;
class SFPFileBuffer;

// Decides, during one SFP file download, which chunk ranges to request and when. It starts
// with every chunk the buffer still misses, sends requests (RC) from a thread of its own with
// at most 16 in flight, queues the gaps the buffer reports, asks again first for a range the
// logger refused (NACK), drops a range whose request failed for good (ERROR, INVALID_FILE),
// and after a stall in the chunk data starts over with everything still missing.
//
// The thread sleeps on a condition variable until there is a range to send and a free slot,
// or until stop. Listener calls come from the socket reader's thread, some with the buffer's
// lock held; the scheduler therefore never calls into the buffer or the client while holding
// its own lock.
class SFPRangeDownloadScheduler : public SFPFileBufferListener, public SFPSocketReaderListener, public LogInstance {
 public:
  static constexpr size_t kMaxInFlight = 16;
  using Range = std::pair<uint32_t, uint32_t>;  // (first chunk, count)

  // Pending ranges start as the buffer's missing ranges: the whole file for a new buffer,
  // nothing for an empty file (then no request is ever sent). Nothing is owned; the log
  // identity is taken from logParent when given.
  SFPRangeDownloadScheduler(SFPChunkRequester* client, SFPFileBuffer* buffer, SFPErrorState* errorState,
                            const LogInstance* logParent = nullptr);
  // Stops and joins the thread.
  ~SFPRangeDownloadScheduler() override;
  SFPRangeDownloadScheduler(const SFPRangeDownloadScheduler&) = delete;
  SFPRangeDownloadScheduler& operator=(const SFPRangeDownloadScheduler&) = delete;

  // Starts the thread; a second start while a thread exists does nothing.
  void start();
  // Asks the thread to end; it ends after the request it is sending, if any.
  void stop();
  // Waits for the thread, when there is one.
  void join();
  // Set by start, cleared by stop; a thread that failed leaves it set.
  bool isRunning() const;

  // True once the first request has been sent (or its send was tried and failed).
  bool hasRequested() const;
  // Waits up to `timeout` (of the injectable clock) for the first request; returns early, with
  // false, when the thread is stopped or has ended. Returns hasRequested().
  bool waitForFirstRequest(platform::Clock::Duration timeout);

  // SFPFileBufferListener
  void onMissingChunks(uint32_t firstChunk, uint32_t count) override;
  // When rcMessageId is in flight: removes and returns every request in flight drawn before
  // it (message-ID order with wrap-around), oldest first. Otherwise nothing.
  std::vector<uint16_t> takeRequestsBefore(uint16_t rcMessageId) override;
  void onRequestStatus(uint16_t messageId, SFPRequestStatus status) override;

  // SFPSocketReaderListener
  void onMessageReceived(const SFPMessageBase& message) override;
  void onDataTimeOut(const uint64_t* milliseconds) override;

  // Snapshots, for tests and statistics.
  std::vector<Range> getPendingRanges() const;
  std::map<uint16_t, Range> getInFlightRequests() const;

 private:
  void threadCode();
  bool canSend() const { return !pending_.empty() && inFlight_.size() < kMaxInFlight; }

  SFPChunkRequester* client_;
  SFPFileBuffer* buffer_;
  SFPErrorState* errorState_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Range> pending_;
  std::map<uint16_t, Range> inFlight_;
  bool requested_ = false;
  bool running_ = false;
  bool threadEnded_ = false;

  std::mutex threadMutex_;
  std::thread thread_;
};
