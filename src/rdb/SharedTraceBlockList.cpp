/*
 * Moves trace blocks from a pending queue into a table of handed-out blocks and keeps a byte sum
 * in step with the queue. Adding and waking change the state under the mutex and notify after
 * releasing it. A waiter checks both the queue and a wake counter, so it can tell a real wake from
 * a spurious one.
 */
#include "rdb/SharedTraceBlockList.h"

#include <stdexcept>

SharedTraceBlockList::SharedTraceBlockList(const RdbTraceBlockTbl& blocks) : pending_(blocks.begin(), blocks.end()) {
  // No lock is needed, because no other thread can know the object during construction.
  for (const RdbTraceBlock& block : pending_) pendingBytes_ += block.DataFileSize;
}

void SharedTraceBlockList::addBlock(const RdbTraceBlock& block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(block);
    pendingBytes_ += block.DataFileSize;
  }
  blockAdded_.notify_all();
}

RdbTraceBlock SharedTraceBlockList::takeNext() {
  std::optional<RdbTraceBlock> block = tryTakeNext();
  if (!block) throw std::out_of_range("SharedTraceBlockList: no pending block to take");
  return std::move(*block);
}

std::optional<RdbTraceBlock> SharedTraceBlockList::tryTakeNext() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return std::nullopt;
  // Copy into the handed-out table first: if that allocation fails the queue is unchanged.
  handedOut_.push_back(pending_.front());
  // Moving is fine here, since the handed-out table already has its own copy.
  RdbTraceBlock block = std::move(pending_.front());
  pending_.pop_front();
  pendingBytes_ -= block.DataFileSize;
  return block;
}

bool SharedTraceBlockList::isEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.empty();
}

uint64_t SharedTraceBlockList::getPendingBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pendingBytes_;
}

size_t SharedTraceBlockList::getPendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

RdbTraceBlockTbl SharedTraceBlockList::getAllBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RdbTraceBlockTbl all;
  all.reserve(handedOut_.size() + pending_.size());
  all.insert(all.end(), handedOut_.begin(), handedOut_.end());
  all.insert(all.end(), pending_.begin(), pending_.end());
  return all;
}

bool SharedTraceBlockList::waitForBlock(platform::Clock::Duration timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The counter is read and raised under the same mutex, so a wake cannot be lost between this
  // line and the start of the wait.
  const uint64_t wakeAtStart = wakeCount_;
  platform::waitFor(blockAdded_, lock, timeout, [&] { return !pending_.empty() || wakeCount_ != wakeAtStart; });
  // A wake-up call and an elapsed time both return false if the queue is still empty.
  return !pending_.empty();
}

void SharedTraceBlockList::wakeWaiters() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakeCount_;
  }
  blockAdded_.notify_all();
}
