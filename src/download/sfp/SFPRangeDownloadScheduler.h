#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "download/sfp/SFPFileBufferListener.h"
#include "download/sfp/SFPSocketReaderListener.h"
#include "platform/Clock.h"

class SFPChunkRequester;
class SFPErrorState;
class SFPFileBuffer;

// Decides, during one SFP file download, which chunk ranges to request and when. It starts
// with every chunk the buffer still misses, sends requests (RC) from a thread of its own with
// at most 16 in flight, queues the gaps the buffer reports, asks again first for a range the
// logger refused (NACK) after a pause that doubles while refusals go on, drops a range whose
// request failed for good (ERROR, INVALID_FILE), and asks again for what is missing when the
// data stream goes quiet, for the ends of the newest requests leave no other trace when they
// are lost:
// - quiet for the quiet limit, once per silence after new data: the requests with little left
//   are closed and their rest asked for, the others probed with their next chunks (the buffer's
//   closeQuietRequests) and no longer counted in flight, so that a logger that only paused is
//   not asked for a file's remainder;
// - a stall in the chunk data (the socket reader's report), once per stall: everything still
//   missing, the open requests forgotten;
// - and after either, while still nothing new comes, every kProbeInterval: the first
//   kMaxProbeChunks chunks still missing, for re-requests can be lost as well. The download's
//   data time-out ends the asking.
//
// The quiet limit starts at kMinQuietLimit and learns the logger's own pauses: it stays above
// three times the longest pause after which the logger went on by itself, and doubles when
// chunks of requests closed or probed at the last quiet still came. It never exceeds
// kMaxQuietLimit.
//
// The thread sleeps on a condition variable until there is a range to send and a free slot,
// the quiet limit runs out, or stop. Listener calls come from the socket reader's thread, some
// with the buffer's lock held; the scheduler therefore never calls into the buffer or the
// client while holding its own lock.
class SFPRangeDownloadScheduler : public SFPFileBufferListener, public SFPSocketReaderListener, public LogInstance {
 public:
  static constexpr size_t kMaxInFlight = 16;
  static constexpr std::chrono::milliseconds kMinQuietLimit{20};
  static constexpr std::chrono::milliseconds kMaxQuietLimit{100};
  static constexpr std::chrono::milliseconds kProbeInterval{10};
  // Pause before a refused range is asked for again; doubled per refusal up to the maximum,
  // and back to the first after an acknowledgement.
  static constexpr std::chrono::milliseconds kFirstRefusalPause{5};
  static constexpr std::chrono::milliseconds kMaxRefusalPause{80};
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
  // The request leaves the in-flight map: its slot is free.
  void onRequestFinished(uint16_t rcMessageId) override;
  void onRequestStatus(uint16_t messageId, SFPRequestStatus status) override;
  // Wakes the thread: from now on the quiet limit runs.
  void onFirstData() override;

  // SFPSocketReaderListener
  void onMessageReceived(const SFPMessageBase& message) override;
  // A stall: everything still missing is asked for again, once per stall and only when no
  // quiet limit already did so since the last new data.
  void onDataTimeOut(const uint64_t* milliseconds) override;

  // The quiet limit in force, for tests and statistics.
  platform::Clock::Duration getQuietLimit() const;

  // Snapshots, for tests and statistics.
  std::vector<Range> getPendingRanges() const;
  std::map<uint16_t, Range> getInFlightRequests() const;

 private:
  void threadCode();
  bool canSend() const { return !pending_.empty() && inFlight_.size() < kMaxInFlight; }
  bool heldOff(platform::Clock::TimePoint now) const { return now < holdOffUntil_; }
  // When to ask again, and whether as a probe: after something was asked for again and no new
  // data came since, kProbeInterval later (a probe); otherwise when the quiet limit runs out,
  // the later of the last new data and the last request plus the limit (none before the first
  // new data).
  std::optional<std::pair<platform::Clock::TimePoint, bool>> nextAskAgain();
  // The quiet action, the stall action and the probe; called without the lock.
  void askAgainAfterQuiet();
  void askAgainForEverything();
  void askAgainWithProbe();
  // After either: learns from late chunks, notes the time.
  void noteAskedAgain(uint64_t lateChunks);

  SFPChunkRequester* client_;
  SFPFileBuffer* buffer_;
  SFPErrorState* errorState_;

  mutable StdMutex mutex_;
  std::condition_variable wake_;
  std::deque<Range> pending_;
  std::map<uint16_t, Range> inFlight_;
  bool requested_ = false;
  bool running_ = false;
  bool threadEnded_ = false;
  platform::Clock::TimePoint holdOffUntil_{};
  platform::Clock::Duration refusalPause_{};
  platform::Clock::TimePoint lastSent_{};
  platform::Clock::TimePoint lastAskedAgain_{};
  platform::Clock::Duration quietLimit_{kMinQuietLimit};
  uint64_t lateChunksSeen_ = 0;

  StdMutex threadMutex_;
  std::thread thread_;
};
