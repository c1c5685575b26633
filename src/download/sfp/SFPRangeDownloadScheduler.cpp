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
    while (running_ && canSend()) {
      const Range range = pending_.front();
      pending_.pop_front();
      lock.unlock();
      // Only the first request of a download is logged by the client.
      const bool log = buffer_->getRequestCount() == 0;
      const int32_t id = client_->sendRequestChunksMessage(range.first, range.second, log);
      lock.lock();
      requested_ = true;
      wake_.notify_all();
      // A failed send has set the buffer's status, which ends the download; the range is not
      // kept, a stall would ask for it again from the buffer's missing ranges.
      if (id >= 0) inFlight_[static_cast<uint16_t>(id)] = range;
    }
    wake_.wait(lock, [this] { return !running_ || canSend(); });
  }
}

void SFPRangeDownloadScheduler::onMissingChunks(uint32_t firstChunk, uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.emplace_back(firstChunk, count);
  wake_.notify_all();
}

std::vector<uint16_t> SFPRangeDownloadScheduler::takeRequestsBefore(uint16_t rcMessageId) {
  std::vector<uint16_t> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inFlight_.contains(rcMessageId)) return taken;
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (SFPFileBuffer::isLaterMessageId(rcMessageId, it->first)) {
      taken.push_back(it->first);
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
  // Oldest first: by distance back from the answering ID, largest first.
  std::sort(taken.begin(), taken.end(), [rcMessageId](uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(rcMessageId - a) > static_cast<uint16_t>(rcMessageId - b);
  });
  if (!taken.empty()) wake_.notify_all();
  return taken;
}

void SFPRangeDownloadScheduler::onRequestStatus(uint16_t messageId, SFPRequestStatus status) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = inFlight_.find(messageId);
  if (it == inFlight_.end()) return;
  switch (status) {
    case SFPRequestStatus::NACK:
      // Refused for now: asked again before everything else.
      pending_.push_front(it->second);
      inFlight_.erase(it);
      break;
    case SFPRequestStatus::ERROR:
    case SFPRequestStatus::INVALID_FILE:
      inFlight_.erase(it);
      break;
    default:
      return;
  }
  wake_.notify_all();
}

void SFPRangeDownloadScheduler::onMessageReceived(const SFPMessageBase&) {}

void SFPRangeDownloadScheduler::onDataTimeOut(const uint64_t*) {
  // Read before taking our lock: the buffer calls into us with its own lock held.
  const auto missing = buffer_->getMissingRanges();
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.assign(missing.begin(), missing.end());
  inFlight_.clear();
  wake_.notify_all();
}

std::vector<SFPRangeDownloadScheduler::Range> SFPRangeDownloadScheduler::getPendingRanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {pending_.begin(), pending_.end()};
}

std::map<uint16_t, SFPRangeDownloadScheduler::Range> SFPRangeDownloadScheduler::getInFlightRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_;
}
