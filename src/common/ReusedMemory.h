#pragma once

#include <cstddef>
#include <vector>

// Memory for the large, short-lived working sets of a document load (the file's bytes, the DOM
// of a description, the ID map's store), taken in mappings made for them and kept, when a load
// gives them back, for the next load. Drawn from the heap, such a working set went back to the
// system whenever it happened to lie at the heap's top, so that the next load faulted every page
// in afresh: loads of the same file took from one to one and a half times as long, by where the
// allocator's top had come to lie. The reserve holds no more bytes than the most ever in use at
// once (what a heap that never gave back its top would hold); marking its pages as freeable for
// the system cost a sixth of a load on every load, and is not done.
class ReusedMemory {
 public:
  // The size of a region; a request of more than a quarter of it gets a mapping of its own,
  // kept as well, for any later request it holds.
  static constexpr size_t kRegionBytes = size_t{4} << 20;

  // Bytes handed out in order from the arena's regions, all given back at once when it goes.
  // Not for several threads at once.
  class Arena {
   public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Room for size bytes, aligned as memory from the heap; throws std::bad_alloc when none.
    void* allocate(size_t size);
    // The same without alignment, for texts.
    char* allocateBytes(size_t size);

   private:
    struct Region {
      char* bytes;
      size_t size;
    };
    // Room in a new region, or in a mapping of its own.
    char* fresh(size_t size);
    std::vector<Region> regions_;
    char* next_ = nullptr;
    char* end_ = nullptr;
  };

  // Bytes kept in reserve, and the most bytes in use at once so far.
  static size_t keptBytes();
  static size_t mostBytesInUse();

 private:
  // A mapping of at least size bytes (size becomes its own); throws std::bad_alloc when none.
  static void* take(size_t& size);
  static void give(void* region, size_t size);
};
