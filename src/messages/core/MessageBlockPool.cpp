#include "messages/core/MessageBlockPool.h"

#include <atomic>
#include <new>

#include "common/Mutex.h"

#if defined(KRNX_POOL_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace message_block_pool {

namespace {

// A batch of blocks on the shared list: its first block holds the link to the rest of the batch
// and to the next batch, so the shared list needs no memory of its own.
struct Batch {
  FreeBlock* next;  // the batch's second block, as on a thread's list
  Batch* nextBatch;
  uint32_t count;
};
static_assert(sizeof(Batch) <= kBlockSize);

// Blocks the shared list keeps at most; beyond that, handed-over batches go back to the heap.
constexpr uint64_t kSharedLimit = 64 * kThreadListLimit;

std::atomic<uint64_t> heapBlocks{0};

struct SharedList {
  Mutex mutex;
  Batch* head = nullptr;
  uint64_t blocks = 0;
};

// Never destroyed: messages may still be dropped while the process ends.
SharedList& shared() {
  static SharedList* list = new SharedList;
  return *list;
}

void freeChain(FreeBlock* block) noexcept {
  while (block != nullptr) {
    unpoison(block);
    FreeBlock* next = block->next;
    ::operator delete(block);
    heapBlocks.fetch_sub(1, std::memory_order_relaxed);
    block = next;
  }
}

// Blocks on a chain, counted up to limit.
uint32_t chainLength(FreeBlock* block, uint32_t limit) noexcept {
  uint32_t length = 0;
  for (; block != nullptr && length < limit; ++length) block = block->next;
  return length;
}

// Gives a chain of poisoned blocks to the shared list, or to the heap when that list is full.
void handOver(FreeBlock* head, uint32_t count) noexcept {
  if (head == nullptr) return;
  SharedList& list = shared();
  {
    MutexLocker lock(list.mutex);
    if (list.blocks + count <= kSharedLimit) {
      Batch* batch = reinterpret_cast<Batch*>(head);
      unpoison(head);
      batch->nextBatch = list.head;
      batch->count = count;
      poison(head);
      list.head = batch;
      list.blocks += count;
      return;
    }
  }
  freeChain(head);
}

// A batch from the shared list onto the (empty) thread list; false when there is none.
bool takeBatch(ThreadList& thread) noexcept {
  SharedList& list = shared();
  MutexLocker lock(list.mutex);
  Batch* batch = list.head;
  if (batch == nullptr) return false;
  FreeBlock* head = reinterpret_cast<FreeBlock*>(batch);
  unpoison(head);
  list.head = batch->nextBatch;
  list.blocks -= batch->count;
  thread.head = head;
  thread.pushed = batch->count;
  poison(head);
  return true;
}

// Hands the thread's blocks over when the thread ends. Made on the thread's first slow-path
// call only, since a thread-local with a destructor costs a check on every access.
struct ThreadExit {
  ~ThreadExit() {
    ThreadList& list = threadList;
    handOver(list.head, chainLength(list.head, UINT32_MAX));
    list = ThreadList{nullptr, 0, 0, true};
  }
};

// Arms the thread-exit hand-over; false once the thread is ending (no list may be kept then).
bool arm(ThreadList& list) {
  if (list.ended) return false;
  if (list.limit == 0) {
    static thread_local ThreadExit exit;
    (void)exit;
    list.limit = kThreadListLimit;
  }
  return true;
}

}  // namespace

#if defined(KRNX_POOL_POISON)
namespace {
constexpr size_t kLinkBytes = (sizeof(Batch) + 7) / 8 * 8;
}  // namespace
void unpoison(FreeBlock* block) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<uint8_t*>(block) + kLinkBytes, kBlockSize - kLinkBytes);
}
void poison(FreeBlock* block) noexcept {
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<uint8_t*>(block) + kLinkBytes, kBlockSize - kLinkBytes);
}
#endif

void* allocateSlow(size_t size) {
  if (size > kBlockSize) return ::operator new(size);
  ThreadList& list = threadList;
  if (arm(list) && takeBatch(list)) return allocate(size);
  void* block = ::operator new(kBlockSize);
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void releaseSlow(void* block, size_t size) noexcept {
  if (size > kBlockSize) {
    ::operator delete(block);
    return;
  }
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = nullptr;
  poison(freed);
  ThreadList& list = threadList;
  if (!arm(list)) {
    handOver(freed, 1);
    return;
  }
  if (list.pushed >= list.limit) {
    const uint32_t length = chainLength(list.head, list.limit);
    if (length >= list.limit / 2) {
      // The thread frees more than it makes (another thread makes them): its blocks go where
      // the makers can take them.
      handOver(list.head, length);  // the whole list: pushed, hence the length, is within the limit
      list.head = nullptr;
      list.pushed = 0;
    } else {
      // Measured at most once per half a limit of drops, so the walk costs at most a step per
      // drop.
      list.pushed = length;
    }
  }
  unpoison(freed);
  freed->next = list.head;
  poison(freed);
  list.head = freed;
  ++list.pushed;
}

uint64_t blocksFromHeap() { return heapBlocks.load(std::memory_order_relaxed); }

}  // namespace message_block_pool
