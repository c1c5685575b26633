#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/StdMutex.h"
#include "messages/core/MemoryCache.h"

// Process-wide store of spare MemoryCache chunks. Loading a file into freshly reserved memory
// makes the kernel clear every new page first; a cache that is cleared or destroyed gives its
// full-size chunks here, and the next cache that needs a chunk takes one before reserving new
// memory, so repeated loads reuse pages that are already mapped.
//
// Bounded by a byte limit: a chunk that would take the held bytes past it is freed at once.
// Thread-safe; the lock covers only the list itself, never a copy or a release of memory.
// A taken chunk is empty, but its capacity holds whatever the last owner wrote: MemoryCache
// never shows bytes it has not written (grow leaves them to the caller, resize zero-fills).
class MemoryChunkPool {
 public:
  using Chunk = MemoryCache::Chunk;

  // The limit of the process-wide pool when no one has set one: an eighth of the memory the
  // system reports available at first use, at most kDefaultLimit (also the value when the
  // system reports nothing).
  static constexpr uint64_t kDefaultLimit = uint64_t{256} << 20;

  explicit MemoryChunkPool(uint64_t limitBytes);
  MemoryChunkPool(const MemoryChunkPool&) = delete;
  MemoryChunkPool& operator=(const MemoryChunkPool&) = delete;

  // The pool every MemoryCache uses.
  static MemoryChunkPool& instance();

  // A spare chunk, emptied; null when none is held.
  std::unique_ptr<Chunk> take();
  // Keeps a chunk of kChunkCapacity for the next take while the limit allows; frees it (and
  // any chunk of another capacity) otherwise. Null is ignored.
  void give(std::unique_ptr<Chunk> chunk) noexcept;
  // Frees held chunks until at most keepBytes remain.
  void trim(uint64_t keepBytes = 0);
  // Sets the limit and frees what lies beyond it.
  void setLimit(uint64_t limitBytes);
  uint64_t getLimit() const;
  uint64_t getHeldBytes() const;
  size_t getChunkCount() const;

 private:
  mutable StdMutex mutex_;
  uint64_t limit_;
  uint64_t held_ = 0;
  std::vector<std::unique_ptr<Chunk>> chunks_;
};
