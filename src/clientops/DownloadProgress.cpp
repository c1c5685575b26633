/*
 * Turns byte counts from several threads into one ordered series of calls to the host's listener.
 * start makes the first report and launches the ticker, update and waiting bring news, and finish
 * or stop ends the ticker. stateMutex_ guards the counters and flags and is released before the
 * listener runs; reportMutex_ is held across the listener call. Where both are needed,
 * reportMutex_ is taken first.
 */
#include "clientops/DownloadProgress.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"

DownloadProgress::DownloadProgress(Report report, uint64_t total) : report_(std::move(report)), total_(total) {}

DownloadProgress::~DownloadProgress() { stop(); }

int DownloadProgress::start(uint64_t done) {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    // A second start must not reach the thread assignment below: assigning over a running
    // std::thread terminates the program.
    if (started_ || ended_) return cancelled_ ? 0 : 1;
    started_ = true;
    done_ = std::min(done, total_);
  }
  const int answer = emit(0, false);
  ticker_ = std::thread([this] { tick(); });
  return answer;
}

int DownloadProgress::update(uint64_t done) {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (cancelled_) return 0;
    const uint64_t before = done_;
    // A late, smaller count from another thread changes nothing, and a count beyond the total is
    // cut to it.
    done_ = std::max(done_, std::min(done, total_));
    // New bytes end a wait at once: the transfers go on.
    const bool resumed = waiting_ && done_ > before;
    if (!started_ || ended_ || (!resumed && platform::clock().now() - lastReport_ < kPeriod)) return 1;
  }
  return emit(0, false);
}

int DownloadProgress::waiting() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (cancelled_) return 0;
    if (ended_) return 1;
  }
  return emit(-1, true);
}

bool DownloadProgress::cancelRequested() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (cancelled_) return true;
    if (!started_ || ended_ || platform::clock().now() - lastReport_ < kPeriod) return false;
  }
  return waiting() == 0;
}

int DownloadProgress::finish() {
  bool report = false;
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    report = started_ && !ended_ && !cancelled_;
    ended_ = true;
  }
  wake_.notify_all();
  // The listener may end the download from inside a report on the ticker's own thread, which
  // cannot join itself.
  if (ticker_.joinable() && ticker_.get_id() != std::this_thread::get_id()) ticker_.join();
  if (!report) return 1;
  const std::lock_guard<std::recursive_mutex> reporting(reportMutex_);
  lastPercent_ = 100;
  return report_(100, total_, total_);
}

void DownloadProgress::stop() {
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    ended_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable() && ticker_.get_id() != std::this_thread::get_id()) ticker_.join();
}

uint64_t DownloadProgress::done() const {
  const std::lock_guard<std::mutex> lock(stateMutex_);
  return done_;
}

int DownloadProgress::emit(int percent, bool wait) {
  const std::lock_guard<std::recursive_mutex> reporting(reportMutex_);
  uint64_t done = 0;
  {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (ended_ && !wait) return cancelled_ ? 0 : 1;
    done = done_;
    lastReport_ = platform::clock().now();
    waiting_ = wait;
  }
  if (!wait) {
    // Below 100 until the end, whatever the bytes say; never below what was shown.
    const uint64_t share = total_ == 0 ? 0 : std::min<uint64_t>(99, done * 100 / total_);
    // The percent passed in is replaced here. With 1000 bytes in all, 250 done give 25, while 999
    // and 1000 both give 99.
    percent = std::max(lastPercent_, static_cast<int>(share));
    lastPercent_ = percent;
  }
  const int answer = report_(percent, done, total_);
  if (answer == 0) {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    cancelled_ = true;
  }
  return answer;
}

void DownloadProgress::tick() {
  std::unique_lock<std::mutex> lock(stateMutex_);
  while (!ended_ && !cancelled_) {
    const auto since = platform::clock().now() - lastReport_;
    if (since < kPeriod) {
      platform::waitFor(wake_, lock, kPeriod - since, [this] { return ended_ || cancelled_; });
      continue;
    }
    const bool wait = waiting_;
    // emit locks stateMutex_ itself, and that mutex is not recursive.
    lock.unlock();
    emit(wait ? -1 : 0, wait);
    lock.lock();
  }
}
