#include "messages/core/MemoryChunkPool.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/SystemMemory.h"

namespace {

// An eighth of MemAvailable, at most the default limit: enough for the files of a merge to
// reuse their memory, little enough not to starve the rest of the host when idle.
uint64_t memoryChunkPoolDefaultLimit() {
  const uint64_t available = platform::availableMemoryBytes();
  return available == 0 ? MemoryChunkPool::kDefaultLimit : std::min(MemoryChunkPool::kDefaultLimit, available / 8);
}

}  // namespace

MemoryChunkPool::MemoryChunkPool(uint64_t limitBytes) : limit_(limitBytes) {}

MemoryChunkPool& MemoryChunkPool::instance() {
  static MemoryChunkPool pool(memoryChunkPoolDefaultLimit());
  return pool;
}

std::unique_ptr<MemoryChunkPool::Chunk> MemoryChunkPool::take() {
  std::unique_ptr<Chunk> chunk;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunks_.empty()) return nullptr;
    chunk = std::move(chunks_.back());
    chunks_.pop_back();
    held_ -= chunk->capacity();
  }
  return chunk;
}

void MemoryChunkPool::give(std::unique_ptr<Chunk> chunk) noexcept {
  // Only full-size chunks come back: a smaller one was reserved while memory was short, and
  // is better returned to the system.
  if (!chunk || chunk->capacity() != MemoryCache::kChunkCapacity) return;
  chunk->clear();
  const uint64_t bytes = chunk->capacity();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ + bytes > limit_) return;  // the chunk is freed on return, after the lock
    try {
      chunks_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
      return;  // no room to list it: freed like one beyond the limit
    }
    held_ += bytes;
  }
}

void MemoryChunkPool::trim(uint64_t keepBytes) {
  std::vector<std::unique_ptr<Chunk>> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The oldest go first: the most recently given are the likeliest to be warm.
    size_t n = 0;
    while (n < chunks_.size() && held_ > keepBytes) held_ -= chunks_[n++]->capacity();
    released.assign(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.begin() + n));
    chunks_.erase(chunks_.begin(), chunks_.begin() + n);
  }
}

void MemoryChunkPool::setLimit(uint64_t limitBytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = limitBytes;
  }
  trim(limitBytes);
}

uint64_t MemoryChunkPool::getLimit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limit_;
}

uint64_t MemoryChunkPool::getHeldBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

size_t MemoryChunkPool::getChunkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chunks_.size();
}
