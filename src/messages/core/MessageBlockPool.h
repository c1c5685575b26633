#pragma once

// Memory of the small message objects that readers make and drop by the million (one per CAN
// frame): fixed-size blocks kept on a free list per thread, so that making a message and
// dropping it again costs no trip to the heap.
//
// A block may be given back on any thread, not only on the one that took it: it joins the
// freeing thread's list. A list that grows past its limit hands a batch to a shared list, from
// which threads that run dry take batches, so a reader thread that makes messages and a worker
// thread that drops them keep recycling the same blocks. A thread that ends hands its blocks to
// the shared list. Requests larger than a block go to the heap unchanged.
//
// A class uses it through its operator new and operator delete (the sized form, which gets the
// size of the object's own class when it is deleted through a virtual destructor).

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define KRNX_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRNX_POOL_POISON 1
#endif
#endif

namespace message_block_pool {

// Size of every pooled block; objects up to this size are pooled.
constexpr size_t kBlockSize = 128;
// Blocks a thread keeps before it hands a batch of them to the shared list.
constexpr uint32_t kThreadListLimit = 256;

struct FreeBlock {
  FreeBlock* next;
};

// The calling thread's free list. Plain data, so that the hot path reaches it without the
// initialisation check a thread-local with a destructor needs; the thread-exit hand-over is
// armed on the first slow-path call (limit 0 until then, and again once the thread has ended).
// Taking a block leaves the counter alone, so the common drop-then-make cycle carries one
// counter update, not two: the counter is an upper bound of the list's length, and the slow path
// measures the list when it reaches the limit.
struct ThreadList {
  FreeBlock* head;
  uint32_t pushed;  // at least the list's length
  uint32_t limit;
  bool ended;
};
inline thread_local ThreadList threadList{nullptr, 0, 0, false};

void* allocateSlow(size_t size);
void releaseSlow(void* block, size_t size) noexcept;

#if defined(KRNX_POOL_POISON)
// Blocks on a list are poisoned, so that a use after free still trips the sanitizer; all but
// their first words, which hold the list links (the leak checker does not follow pointers kept
// in poisoned memory).
void unpoison(FreeBlock* block) noexcept;
void poison(FreeBlock* block) noexcept;
#else
inline void unpoison(FreeBlock*) noexcept {}
inline void poison(FreeBlock*) noexcept {}
#endif

inline void* allocate(size_t size) {
  ThreadList& list = threadList;
  if (size <= kBlockSize && list.head != nullptr) {
    FreeBlock* block = list.head;
    unpoison(block);
    list.head = block->next;
    return block;
  }
  return allocateSlow(size);
}

inline void release(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  ThreadList& list = threadList;
  if (size <= kBlockSize && list.pushed < list.limit) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = list.head;
    poison(freed);
    list.head = freed;
    ++list.pushed;
    return;
  }
  releaseSlow(block, size);
}

// Blocks the pool has taken from the heap and not given back, for tests.
uint64_t blocksFromHeap();

}  // namespace message_block_pool
