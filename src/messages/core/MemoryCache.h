#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/ChunkedByteBuffer.h"

// Growable byte store that never moves bytes once written. The content is the concatenation of
// a list of chunks; each chunk's capacity is reserved once, when it is made (10 MiB, stepping
// down to 1 MiB when memory is short), and no operation but grow lets a chunk outgrow it. So
// pointers into the content stay valid while more is appended.
//
// Adding one record of n <= 1 MiB bytes in place:
//   reserve(n); uint8_t* p = getWritePointer(); grow(n); /* write n bytes at p */
//
// When not even 1 MiB can be reserved, QdSimpleException "BadAllocInMemoryCache" is raised
// and the content stays as it was. No lock: one owner uses a cache from one thread at a time.
//
// Bytes added by grow are left unset (every writer writes them at once, and a fill first would
// touch each page twice); resize still extends with zero bytes. An owner that fills the cache
// file after file empties it with clearKeepingChunks, so the next file goes into memory that
// is already mapped instead of fresh pages. Across caches the same holds through
// MemoryChunkPool: chunks released by clear, resize or destruction go there, and a new chunk
// is taken from it before any memory is reserved.
class MemoryCache : public ChunkedByteBuffer {
 public:
  static constexpr uint64_t kChunkCapacity = 0xA00000;     // 10 MiB
  static constexpr uint64_t kMinChunkCapacity = 0x100000;  // 1 MiB, also the step down

  // Holds one empty chunk.
  MemoryCache();
  ~MemoryCache() override;
  MemoryCache(const MemoryCache&) = delete;
  MemoryCache& operator=(const MemoryCache&) = delete;
  MemoryCache(MemoryCache&& other) noexcept;
  // The target's own chunks go to the chunk pool first.
  MemoryCache& operator=(MemoryCache&& other) noexcept;

  // Appends one new empty chunk with its capacity reserved.
  void appendNextVector();

  // Releases every chunk (to the process's chunk pool, as far as it takes them) and starts one
  // empty chunk.
  void clear() override;
  // Empties the content but keeps every chunk's memory: the next chunks needed are taken from
  // these before any new one is reserved. The cache never holds more than it held at its
  // fullest.
  void clearKeepingChunks();
  // Chunks kept by clearKeepingChunks and not yet taken again.
  size_t getSpareChunkCount() const { return spare_.size(); }
  bool isEmpty() const override;
  uint64_t getSize() const;
  // Unused capacity of the last chunk; 0 without chunks.
  uint64_t getFreeSpace() const;

  // Chunk storage: sized without a fill, and placed and advised for huge pages when large.
  template <typename T>
  struct ChunkAllocator {
    using value_type = T;
    ChunkAllocator() = default;
    template <typename U>
    ChunkAllocator(const ChunkAllocator<U>&) noexcept {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n) noexcept;
    template <typename U>
    void construct(U* where) noexcept {
      ::new (static_cast<void*>(where)) U;
    }
    template <typename U, typename... Args>
    void construct(U* where, Args&&... args) {
      ::new (static_cast<void*>(where)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ChunkAllocator<U>&) const noexcept {
      return true;
    }
  };
  using Chunk = std::vector<uint8_t, ChunkAllocator<uint8_t>>;

  // The last chunk (one is started when there is none). Inline: writers ask for it per record.
  Chunk& getLastVector() { return chunks_.empty() ? lastChunk() : *chunks_.back(); }
  uint64_t getLastCapacity() override;
  // First byte of the last chunk; null when there is no chunk or the last one is empty.
  uint8_t* getLastData() override;
  // Just past the last byte of the last chunk (one is started when there is none).
  uint8_t* getWritePointer();

  // Starts a new chunk unless the last one has room for n more bytes.
  void reserve(uint64_t n) override;
  // Enlarges the last chunk by n bytes left unset, for the caller to write; only a preceding
  // reserve(n) keeps it in place.
  void grow(uint64_t n) override;
  void appendByte(uint8_t byte);
  // Copies n bytes to the end, filling the last chunk and continuing in new ones.
  void append(const void* data, uint64_t n);

  // The byte at a logical position; std::out_of_range at or past getSize.
  uint8_t& operator[](uint64_t index);
  const uint8_t& operator[](uint64_t index) const;
  // Copies up to n bytes from a logical offset; returns the count copied (0 at or past the end).
  uint64_t read(uint64_t offset, void* destination, uint64_t n) const;
  // Overwrites up to n bytes from a logical offset, across chunk borders; never grows the
  // content, so a count that reaches past the end is cut and an offset at or past it writes
  // nothing. Returns the count written.
  uint64_t writeAt(uint64_t offset, const void* source, uint64_t n);
  // Copies the first min(n, getSize) bytes.
  void copyTo(void* destination, uint64_t n) const;
  // Cuts or extends (with zero bytes) the content to exactly the given size. Cutting to 0
  // leaves no chunk; the next operation that needs one starts it.
  void resize(uint64_t size);

  size_t getChunkCount() const override { return chunks_.size(); }
  const uint8_t* getChunkData(size_t index) const override { return chunks_.at(index)->data(); }
  size_t getChunkSize(size_t index) const override { return chunks_.at(index)->size(); }

  // Test seam: called with the capacity before each reservation attempt of a new chunk; an
  // exception it throws counts as a failed reservation. While one is set, spare chunks of other
  // caches are not taken either, so the hook decides every new chunk. Null (the default) for
  // none.
  using ReserveHook = void (*)(uint64_t capacity);
  static void setReserveHook(ReserveHook hook);

 private:
  Chunk& lastChunk();
  // Hands every chunk, kept ones too, to the chunk pool; leaves no chunk.
  void releaseChunks() noexcept;
  // The chunk with the byte at a logical index (index made relative to it); null past the end.
  const Chunk* findChunk(uint64_t& index) const;

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<std::unique_ptr<Chunk>> spare_;  // empty, capacity kept
};
