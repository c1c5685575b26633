/*
 * Shares three stop and failure flags between two threads, all read and written under one mutex.
 * The two stop setters also notify the condition variable that pause waits on, while the
 * final-refresh flag is only stored, because no pause waits for it. reset clears all three, so a
 * stop set before it is lost.
 */
#include "clientops/LiveDownloadFlags.h"

void LiveDownloadFlags::reset() {
  const std::lock_guard<std::mutex> lock(mutex_);
  followStopped_ = terminated_ = finalRefreshFailed_ = false;
}

void LiveDownloadFlags::setFollowStopped() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    followStopped_ = true;
  }
  changed_.notify_all();
}

void LiveDownloadFlags::setTerminated() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    terminated_ = true;
  }
  changed_.notify_all();
}

void LiveDownloadFlags::setFinalRefreshFailed() {
  const std::lock_guard<std::mutex> lock(mutex_);
  finalRefreshFailed_ = true;
}

bool LiveDownloadFlags::isFollowStopped() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return followStopped_;
}

bool LiveDownloadFlags::isTerminated() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return terminated_;
}

bool LiveDownloadFlags::isFinalRefreshFailed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return finalRefreshFailed_;
}

void LiveDownloadFlags::pause(platform::Clock::Duration time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate ends the wait at once when a flag was already set before the call, and ignores
  // wakes without a flag.
  platform::waitFor(changed_, lock, time, [this] { return followStopped_ || terminated_; });
}
