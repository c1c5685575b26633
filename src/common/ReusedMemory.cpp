#include "common/ReusedMemory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace {

struct Mapping {
  void* bytes;
  size_t size;
};

struct Reserve {
  std::mutex mutex;
  std::vector<Mapping> kept;
  size_t keptBytes = 0;
  size_t inUse = 0;  // bytes
  size_t mostInUse = 0;
};

Reserve& reserve() {
  // Never destroyed: arenas of other static objects may give regions back after exit begins.
  static Reserve* const instance = new Reserve;
  return *instance;
}

// Under the address sanitizer, memory of a mapping that the arena has not handed out is marked
// unusable, so that a use after the arena went is reported as it would be for the heap.
void* mapRegion(size_t size) {
  void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  ASAN_POISON_MEMORY_REGION(region, size);
  return region;
}

void unmapRegion(void* region, size_t size) {
  // The address range may be mapped again by anyone.
  ASAN_UNPOISON_MEMORY_REGION(region, size);
  ::munmap(region, size);
}

constexpr size_t kAlignment = alignof(std::max_align_t);

}  // namespace

void* ReusedMemory::take(size_t& size) {
  Reserve& r = reserve();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The smallest kept mapping that holds size (a larger one is used whole by a region's arena;
    // a file's bytes leave the rest untouched); of equal ones the last given back, whose pages
    // are the likeliest to be in the caches still.
    size_t best = r.kept.size();
    for (size_t i = 0; i < r.kept.size(); ++i) {
      const size_t s = r.kept[i].size;
      if (s >= size && (best == r.kept.size() || s <= r.kept[best].size)) best = i;
    }
    if (best != r.kept.size()) {
      const Mapping found = r.kept[best];
      r.kept.erase(r.kept.begin() + std::ptrdiff_t(best));
      r.keptBytes -= found.size;
      size = found.size;
      r.inUse += size;
      r.mostInUse = std::max(r.mostInUse, r.inUse);
      return found.bytes;
    }
    r.inUse += size;
    r.mostInUse = std::max(r.mostInUse, r.inUse);
  }
  try {
    return mapRegion(size);
  } catch (...) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.inUse -= size;
    throw;
  }
}

void ReusedMemory::give(void* region, size_t size) {
  Reserve& r = reserve();
  std::vector<Mapping> dropped;
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.inUse -= size;
    // Kept while the reserve stays within the most ever in use at once. To make room, the
    // mappings given back longest ago go first, of those no larger than this one: a larger
    // mapping serves the requests of smaller ones as well, so that loads of a small and of a
    // large file come to share the large file's mapping.
    size_t droppable = 0;
    for (const Mapping& m : r.kept) droppable += m.size <= size ? m.size : 0;
    const bool fits = r.keptBytes - droppable + size <= r.mostInUse;
    for (size_t i = 0; fits && i < r.kept.size() && r.keptBytes + size > r.mostInUse;) {
      if (r.kept[i].size > size) {
        ++i;
        continue;
      }
      dropped.push_back(r.kept[i]);
      r.keptBytes -= r.kept[i].size;
      r.kept.erase(r.kept.begin() + std::ptrdiff_t(i));
    }
    if (fits) {
      ASAN_POISON_MEMORY_REGION(region, size);
      r.kept.push_back(Mapping{region, size});
      r.keptBytes += size;
      kept = true;
    }
  }
  for (const Mapping& m : dropped) unmapRegion(m.bytes, m.size);
  if (!kept) unmapRegion(region, size);
}

size_t ReusedMemory::keptBytes() {
  Reserve& r = reserve();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.keptBytes;
}

size_t ReusedMemory::mostBytesInUse() {
  Reserve& r = reserve();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.mostInUse;
}

ReusedMemory::Arena::~Arena() {
  // The newest first, so that the reserve hands out the oldest, most used, next.
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) give(it->bytes, it->size);
}

char* ReusedMemory::Arena::allocateBytes(size_t size) {
  if (size == 0) size = 1;
  if (size_t(end_ - next_) >= size) {
    char* space = next_;
    next_ += size;
    ASAN_UNPOISON_MEMORY_REGION(space, size);
    return space;
  }
  return fresh(size);
}

void* ReusedMemory::Arena::allocate(size_t size) {
  if (size == 0) size = 1;
  const size_t padding = (kAlignment - reinterpret_cast<uintptr_t>(next_) % kAlignment) % kAlignment;
  if (size_t(end_ - next_) >= padding + size) {
    char* space = next_ + padding;
    next_ = space + size;
    ASAN_UNPOISON_MEMORY_REGION(space, size);
    return space;
  }
  return fresh(size);
}

char* ReusedMemory::Arena::fresh(size_t size) {
  regions_.reserve(regions_.size() + 1);
  // A request of more than a quarter of a region gets a mapping of its own: the current region
  // goes on serving the small ones. Regions and mappings start page-aligned.
  if (size > kRegionBytes / 4) {
    if (size > SIZE_MAX - kRegionBytes) throw std::bad_alloc();
    size_t mapped = (size + 4095) & ~size_t{4095};
    char* own = static_cast<char*>(take(mapped));
    regions_.push_back(Region{own, mapped});
    ASAN_UNPOISON_MEMORY_REGION(own, size);
    return own;
  }
  size_t mapped = kRegionBytes;
  char* region = static_cast<char*>(take(mapped));
  regions_.push_back(Region{region, mapped});
  next_ = region + size;
  end_ = region + mapped;
  ASAN_UNPOISON_MEMORY_REGION(region, size);
  return region;
}
