#include "download/sfp/SFPRangeDownloadScheduler.h"

#include <algorithm>

#include "download/sfp/SFPChunkRequester.h"
#include "download/sfp/SFPErrorState.h"
#include "download/sfp/SFPFileBuffer.h"

namespace {

constexpr const char* kSFPRangeDownloadSchedulerMethod = "SFPRangeDownloadScheduler::threadCode";

}  // namespace

SFPRangeDownloadScheduler::SFPRangeDownloadScheduler(SFPChunkRequester* client, SFPFileBuffer* buffer,
                                                     SFPErrorState* errorState, const LogInstance* logParent)
    : LogInstance(logParent), client_(client), buffer_(buffer), errorState_(errorState) {
  const auto missing = buffer_->getMissingRanges();
  pending_.assign(missing.begin(), missing.end());
}

SFPRangeDownloadScheduler::~SFPRangeDownloadScheduler() {
  stop();
  join();
}

void SFPRangeDownloadScheduler::start() {
  std::lock_guard<std::mutex> threadLock(threadMutex_);
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    threadEnded_ = false;
  }
  thread_ = std::thread([this] {
    SFPErrorState::runGuarded(*this, kSFPRangeDownloadSchedulerMethod, "SFPRangeDownloadScheduler thread", *errorState_,
                              [this] { threadCode(); });
    std::lock_guard<std::mutex> lock(mutex_);
    threadEnded_ = true;
    wake_.notify_all();
  });
}

void SFPRangeDownloadScheduler::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::join() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> threadLock(threadMutex_);
    thread.swap(thread_);
  }
  if (thread.joinable()) thread.join();
}

bool SFPRangeDownloadScheduler::isRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool SFPRangeDownloadScheduler::hasRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

bool SFPRangeDownloadScheduler::waitForFirstRequest(platform::Clock::Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  platform::waitFor(wake_, lock, timeout, [this] { return requested_ || !running_ || threadEnded_; });
  return requested_;
}

void SFPRangeDownloadScheduler::threadCode() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_) {
    while (running_ && canSend() && !heldOff(platform::clock().now())) {
      const Range range = pending_.front();
      pending_.pop_front();
      lock.unlock();
      // Only the first request of a download is logged by the client.
      const bool log = buffer_->getRequestCount() == 0;
      // In flight from before it goes out: its chunks or its status may come first.
      std::optional<uint16_t> noted;
      const int32_t id = client_->sendRequestChunksMessage(range.first, range.second, log, [&](uint16_t messageId) {
        std::lock_guard<std::mutex> noteLock(mutex_);
        inFlight_[messageId] = range;
        lastSent_ = platform::clock().now();
        noted = messageId;
      });
      lock.lock();
      requested_ = true;
      wake_.notify_all();
      // A failed send has set the buffer's status, which ends the download; the range is not
      // kept, a stall would ask for it again from the buffer's missing ranges.
      if (id < 0 && noted) inFlight_.erase(*noted);
    }
    if (!running_) break;
    const platform::Clock::TimePoint now = platform::clock().now();
    std::optional<platform::Clock::TimePoint> deadline;
    if (canSend()) {
      deadline = holdOffUntil_;  // a refusal holds the requests back
    } else if (const auto next = nextAskAgain()) {
      if (now >= next->first) {
        lock.unlock();
        if (next->second) askAgainWithProbe();
        else askAgainAfterQuiet();
        lock.lock();
        continue;
      }
      deadline = next->first;
    }
    if (deadline) {
      platform::waitFor(wake_, lock, *deadline - now,
                        [this] { return !running_ || (canSend() && !heldOff(platform::clock().now())); });
    } else {
      // Until there is something to send, or the first data makes the quiet limit run.
      wake_.wait(lock, [this] {
        return !running_ || canSend() || buffer_->getLastNewDataTime() != platform::Clock::TimePoint{};
      });
    }
  }
}

std::optional<std::pair<platform::Clock::TimePoint, bool>> SFPRangeDownloadScheduler::nextAskAgain() {
  // Atomic reads of the buffer: they take no lock of it.
  const platform::Clock::TimePoint lastData = buffer_->getLastNewDataTime();
  // Asked again and nothing new came since: what was asked for may have been lost as well.
  // (New data at the very moment of asking counts as coming after it.)
  if (lastAskedAgain_ != platform::Clock::TimePoint{} && lastAskedAgain_ > lastData)
    return std::pair{lastAskedAgain_ + kProbeInterval, true};
  // Before the first data the socket reader's stall report asks again.
  if (lastData == platform::Clock::TimePoint{}) return std::nullopt;
  const platform::Clock::Duration learned = 3 * buffer_->getLongestNaturalPause();
  if (learned > quietLimit_) quietLimit_ = std::min<platform::Clock::Duration>(learned, kMaxQuietLimit);
  buffer_->setNaturalPauseCeiling(quietLimit_);
  return std::pair{std::max(lastData, lastSent_) + quietLimit_, false};
}

void SFPRangeDownloadScheduler::askAgainAfterQuiet() {
  // The buffer without our lock: it calls into us (gaps, finished requests) with its own lock.
  const uint64_t late = buffer_->getLateChunkCount();
  const std::vector<uint16_t> probed = buffer_->closeQuietRequests();
  {
    // Their slots go to the probes: the logger is not serving them now.
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint16_t id : probed) inFlight_.erase(id);
  }
  noteAskedAgain(late);
}

void SFPRangeDownloadScheduler::askAgainForEverything() {
  const uint64_t late = buffer_->getLateChunkCount();
  buffer_->forgetRequests();
  const auto missing = buffer_->getMissingRanges();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.assign(missing.begin(), missing.end());
    inFlight_.clear();
  }
  noteAskedAgain(late);
}

void SFPRangeDownloadScheduler::askAgainWithProbe() {
  // The first missing chunks, before everything else: few enough that a logger that only
  // paused is not flooded, and all of them when what is lost is the end of a file.
  std::vector<Range> probe;
  uint64_t chunks = 0;
  for (const Range& range : buffer_->getMissingRanges()) {
    if (chunks >= SFPFileBuffer::kMaxProbeChunks) break;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(range.second, SFPFileBuffer::kMaxProbeChunks - chunks));
    probe.emplace_back(range.first, count);
    chunks += count;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The requests out have brought nothing since the last time: their slots go to the probe.
  inFlight_.clear();
  pending_.insert(pending_.begin(), probe.begin(), probe.end());
  lastAskedAgain_ = lastSent_ = platform::clock().now();
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::noteAskedAgain(uint64_t lateChunks) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Chunks of the requests given up last time still came: that was too early.
  if (lateChunks > lateChunksSeen_) quietLimit_ = std::min<platform::Clock::Duration>(2 * quietLimit_, kMaxQuietLimit);
  lateChunksSeen_ = lateChunks;
  buffer_->setNaturalPauseCeiling(quietLimit_);
  lastAskedAgain_ = lastSent_ = platform::clock().now();
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::onMissingChunks(uint32_t firstChunk, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.emplace_back(firstChunk, count);
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::onRequestFinished(uint16_t rcMessageId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inFlight_.erase(rcMessageId) != 0) wake_.notify_all();
}

void SFPRangeDownloadScheduler::onRequestStatus(uint16_t messageId, SFPRequestStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = inFlight_.find(messageId);
  if (it == inFlight_.end()) return;
  switch (status) {
    case SFPRequestStatus::NACK:
      // Refused for now: asked again before everything else, after a pause that grows while
      // the refusals go on, so that a busy logger is not flooded with requests.
      pending_.push_front(it->second);
      inFlight_.erase(it);
      refusalPause_ = refusalPause_ == platform::Clock::Duration{}
                          ? platform::Clock::Duration(kFirstRefusalPause)
                          : std::min<platform::Clock::Duration>(2 * refusalPause_, kMaxRefusalPause);
      holdOffUntil_ = platform::clock().now() + refusalPause_;
      break;
    case SFPRequestStatus::ERROR:
    case SFPRequestStatus::INVALID_FILE:
      inFlight_.erase(it);
      break;
    case SFPRequestStatus::ACK:
      refusalPause_ = {};
      return;
    default:
      return;
  }
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::onFirstData() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::onMessageReceived(const SFPMessageBase&) {}

void SFPRangeDownloadScheduler::onDataTimeOut(const uint64_t*) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked again already since the last new data (by the quiet limit or earlier in this
    // stall): asking once more would only queue the same requests at a stalled logger.
    if (lastAskedAgain_ != platform::Clock::TimePoint{} && lastAskedAgain_ >= buffer_->getLastNewDataTime()) return;
  }
  askAgainForEverything();
}

platform::Clock::Duration SFPRangeDownloadScheduler::getQuietLimit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quietLimit_;
}

std::vector<SFPRangeDownloadScheduler::Range> SFPRangeDownloadScheduler::getPendingRanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {pending_.begin(), pending_.end()};
}

std::map<uint16_t, SFPRangeDownloadScheduler::Range> SFPRangeDownloadScheduler::getInFlightRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_;
}
