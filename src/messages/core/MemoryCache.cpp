#include "messages/core/MemoryCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "common/ClientLogHandler.h"
#include "messages/core/MemoryChunkPool.h"
#include "messages/core/QdSimpleException.h"
#include "platform/LargeListMemory.h"

namespace {

std::atomic<MemoryCache::ReserveHook> g_reserveHook{nullptr};

constexpr const char* kMemoryCacheMethod = "MemoryCache::appendNextVector";

// Chunks of at least one huge page start on a huge-page boundary, so every 2 MiB of them can
// be backed by one huge page: a file read into fresh memory then costs a few page faults
// instead of one per 4 KiB.
constexpr size_t kMemoryCacheHugePage = size_t{1} << 21;

}  // namespace

template <typename T>
T* MemoryCache::ChunkAllocator<T>::allocate(size_t n) {
  if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  const size_t bytes = n * sizeof(T);
  if (bytes < kMemoryCacheHugePage) return static_cast<T*>(::operator new(bytes));
  void* p = ::operator new(bytes, std::align_val_t{kMemoryCacheHugePage});
  platform::adviseLargeList(p, bytes);
  return static_cast<T*>(p);
}

template <typename T>
void MemoryCache::ChunkAllocator<T>::deallocate(T* p, size_t n) noexcept {
  if (n * sizeof(T) < kMemoryCacheHugePage) {
    ::operator delete(p);
  } else {
    ::operator delete(p, std::align_val_t{kMemoryCacheHugePage});
  }
}

template struct MemoryCache::ChunkAllocator<uint8_t>;

void MemoryCache::setReserveHook(ReserveHook hook) { g_reserveHook.store(hook); }

MemoryCache::MemoryCache() { appendNextVector(); }

MemoryCache::~MemoryCache() { releaseChunks(); }

MemoryCache::MemoryCache(MemoryCache&& other) noexcept = default;

MemoryCache& MemoryCache::operator=(MemoryCache&& other) noexcept {
  if (this != &other) {
    releaseChunks();
    chunks_ = std::move(other.chunks_);
    spare_ = std::move(other.spare_);
  }
  return *this;
}

void MemoryCache::releaseChunks() noexcept {
  MemoryChunkPool& pool = MemoryChunkPool::instance();
  for (auto& c : chunks_) pool.give(std::move(c));
  for (auto& c : spare_) pool.give(std::move(c));
  chunks_.clear();
  spare_.clear();
}

void MemoryCache::appendNextVector() {
  if (!spare_.empty()) {
    chunks_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    return;
  }
  ReserveHook hookNow = g_reserveHook.load();
  if (!hookNow) {
    if (auto pooled = MemoryChunkPool::instance().take()) {
      chunks_.push_back(std::move(pooled));
      return;
    }
  }
  auto chunk = std::make_unique<Chunk>();
  uint64_t capacity = kChunkCapacity;
  bool decreased = false;
  for (;;) {
    std::string failure;
    try {
      if (ReserveHook hook = g_reserveHook.load()) hook(capacity);
      chunk->reserve(capacity);
      break;
    } catch (const std::bad_alloc& e) {
      failure = std::string("std::bad_alloc: ") + e.what();
    } catch (const std::exception& e) {
      failure = std::string("std::exception: ") + e.what();
    } catch (...) {
      failure = "Exception(...): ";
    }
    // Fragmented or short memory: try the next smaller chunk, down to 1 MiB.
    if (capacity > kMinChunkCapacity) {
      capacity -= kMinChunkCapacity;
      decreased = true;
      continue;
    }
    const std::string detail = "Failed to reserve vector capacity of " + std::to_string(capacity) + " bytes";
    if (failure.starts_with("Exception(...)")) {
      ClientLogHandler::log(LogLevel::Error, kMemoryCacheMethod, failure + detail);
    } else {
      ClientLogHandler::log(LogLevel::Error, kMemoryCacheMethod, failure);
      ClientLogHandler::log(LogLevel::Error, kMemoryCacheMethod, detail);
    }
    throw QdSimpleException("BadAllocInMemoryCache");
  }
  if (decreased)
    ClientLogHandler::log(LogLevel::Warning, kMemoryCacheMethod, "Decreased capacity reserved: " + std::to_string(capacity));
  chunks_.push_back(std::move(chunk));
}

MemoryCache::Chunk& MemoryCache::lastChunk() {
  if (chunks_.empty()) appendNextVector();
  return *chunks_.back();
}

void MemoryCache::clear() {
  releaseChunks();
  appendNextVector();
}

void MemoryCache::clearKeepingChunks() {
  // Kept so that the first chunk is taken again first: the next content lies where the last
  // one began.
  while (!chunks_.empty()) {
    chunks_.back()->clear();
    spare_.push_back(std::move(chunks_.back()));
    chunks_.pop_back();
  }
  appendNextVector();
}

bool MemoryCache::isEmpty() const {
  return std::all_of(chunks_.begin(), chunks_.end(), [](const auto& c) { return c->empty(); });
}

uint64_t MemoryCache::getSize() const {
  uint64_t size = 0;
  for (const auto& c : chunks_) size += c->size();
  return size;
}

uint64_t MemoryCache::getFreeSpace() const {
  if (chunks_.empty()) return 0;
  const Chunk& last = *chunks_.back();
  return last.capacity() - last.size();
}

uint64_t MemoryCache::getLastCapacity() { return lastChunk().capacity(); }

uint8_t* MemoryCache::getLastData() {
  if (chunks_.empty() || chunks_.back()->empty()) return nullptr;
  return chunks_.back()->data();
}

uint8_t* MemoryCache::getWritePointer() {
  Chunk& last = lastChunk();
  return last.data() + last.size();
}

void MemoryCache::reserve(uint64_t n) {
  if (!chunks_.empty() && getFreeSpace() >= n) return;
  appendNextVector();
}

void MemoryCache::grow(uint64_t n) {
  Chunk& last = lastChunk();
  last.resize(last.size() + n);
}

void MemoryCache::appendByte(uint8_t byte) {
  if (chunks_.empty() || chunks_.back()->size() >= chunks_.back()->capacity()) appendNextVector();
  chunks_.back()->push_back(byte);
}

void MemoryCache::append(const void* data, uint64_t n) {
  if (n == 0) return;
  const auto* source = static_cast<const uint8_t*>(data);
  if (getFreeSpace() >= n) {
    Chunk& last = lastChunk();
    last.insert(last.end(), source, source + n);
    return;
  }
  while (n > 0) {
    if (chunks_.empty() || chunks_.back()->size() >= chunks_.back()->capacity()) appendNextVector();
    Chunk& last = *chunks_.back();
    const uint64_t k = std::min<uint64_t>(n, last.capacity() - last.size());
    last.insert(last.end(), source, source + k);
    source += k;
    n -= k;
  }
}

const MemoryCache::Chunk* MemoryCache::findChunk(uint64_t& index) const {
  for (const auto& c : chunks_) {
    if (index < c->size()) return c.get();
    index -= c->size();
  }
  return nullptr;
}

uint8_t& MemoryCache::operator[](uint64_t index) {
  return const_cast<uint8_t&>(static_cast<const MemoryCache&>(*this)[index]);
}

const uint8_t& MemoryCache::operator[](uint64_t index) const {
  const uint64_t logical = index;
  const Chunk* chunk = findChunk(index);
  if (!chunk) throw std::out_of_range("MemoryCache index " + std::to_string(logical) + " past the end");
  return (*chunk)[index];
}

uint64_t MemoryCache::read(uint64_t offset, void* destination, uint64_t n) const {
  const uint64_t size = getSize();
  if (offset >= size) return 0;
  n = std::min(n, size - offset);
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t copied = 0;
  size_t i = 0;
  while (i < chunks_.size() && offset >= chunks_[i]->size()) offset -= chunks_[i++]->size();
  for (; i < chunks_.size() && copied < n; ++i, offset = 0) {
    const Chunk& c = *chunks_[i];
    const uint64_t k = std::min<uint64_t>(n - copied, c.size() - offset);
    if (k > 0) std::memcpy(out + copied, c.data() + offset, k);
    copied += k;
  }
  return n;
}

uint64_t MemoryCache::writeAt(uint64_t offset, const void* source, uint64_t n) {
  const auto* in = static_cast<const uint8_t*>(source);
  uint64_t written = 0;
  size_t i = 0;
  while (i < chunks_.size() && offset >= chunks_[i]->size()) offset -= chunks_[i++]->size();
  for (; i < chunks_.size() && written < n; ++i, offset = 0) {
    Chunk& c = *chunks_[i];
    const uint64_t k = std::min<uint64_t>(n - written, c.size() - offset);
    if (k > 0) std::memcpy(c.data() + offset, in + written, k);
    written += k;
  }
  return written;
}

void MemoryCache::copyTo(void* destination, uint64_t n) const {
  auto* out = static_cast<uint8_t*>(destination);
  for (const auto& c : chunks_) {
    if (n == 0) break;
    const uint64_t k = std::min<uint64_t>(n, c->size());
    if (k > 0) std::memcpy(out, c->data(), k);
    out += k;
    n -= k;
  }
}

void MemoryCache::resize(uint64_t size) {
  uint64_t current = getSize();
  while (current != size) {
    if (size < current) {
      const uint64_t cut = current - size;
      Chunk& last = *chunks_.back();
      if (cut < last.size()) {
        last.resize(last.size() - cut);
        current = size;
      } else {
        current -= last.size();
        MemoryChunkPool::instance().give(std::move(chunks_.back()));
        chunks_.pop_back();
      }
    } else {
      Chunk& last = lastChunk();
      const uint64_t missing = size - current;
      const uint64_t free = last.capacity() - last.size();
      const uint64_t added = std::min(missing, free);
      const size_t from = last.size();
      last.resize(from + added);
      // Chunks size without a fill; what resize adds reads as zero.
      if (added > 0) std::memset(last.data() + from, 0, added);
      current += added;
      if (missing > free) appendNextVector();
    }
  }
}
