/*
 * Works off queued request IDs on one thread: add appends under the mutex, threadCode takes the
 * oldest first, and stopping_, once set, ends both for good.
 */
#include "download/sfp/SFPUnexpectedChunkAborter.h"

#include <utility>

SFPUnexpectedChunkAborter::SFPUnexpectedChunkAborter(Handler handler) : handler_(std::move(handler)) {}

SFPUnexpectedChunkAborter::~SFPUnexpectedChunkAborter() { stopAndJoin(); }

void SFPUnexpectedChunkAborter::add(uint16_t rcMessageId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(rcMessageId);
  }
  changed_.notify_all();
  if (!isStarted()) start();
}

void SFPUnexpectedChunkAborter::stopAndJoin() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  join();
}

void SFPUnexpectedChunkAborter::threadCode() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const uint16_t id = queue_.front();
    queue_.pop_front();
    // Unlocked while the handler runs, so that add and stopAndJoin can take the mutex during a
    // long abort.
    lock.unlock();
    handler_(id);
    lock.lock();
  }
}
