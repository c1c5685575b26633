#pragma once

// What the BLF benchmarks share: their limit, the same object stream cut into containers of the
// library's size, compressed by libdeflate at the same level on the same number of threads and
// written to a file in order, then synced. The calling thread only copies the stream into the
// containers and writes the compressed ones; a ring of 64 containers in flight keeps every
// thread busy. That is the least any writer of compressed BLF on those threads does; a writer
// adds the objects' checks and encoding, its bound on memory and the file header.
// Include after BenchSupport.h.

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/blf/BlfLibrary.h"

namespace blfbench {

// Threads the writers compress on, and the limit as well: the benchmarks measure on 4 cores.
constexpr unsigned kThreads = 4;

// The physical best of a BLF file's containers: each compressed on one of `threads` threads and
// written in order (PlainWrites, the write-back started as the library's writer does), then
// synced.
class ParallelContainerLimit {
 public:
  static constexpr size_t kSlots = 64;

  ParallelContainerLimit(unsigned threads, int level) : level_(level), slots_(kSlots) {
    for (Slot& slot : slots_) {
      slot.raw.reserve(blf::kContainerSize);
      slot.packed.resize(blf::kContainerSize + 64);
    }
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
  }
  ~ParallelContainerLimit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    queued_.notify_all();
    for (auto& t : threads_) t.join();
    if (fd_ >= 0) ::close(fd_);
  }
  ParallelContainerLimit(const ParallelContainerLimit&) = delete;
  ParallelContainerLimit& operator=(const ParallelContainerLimit&) = delete;

  bool open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    writes_.reset(fd_);
    return fd_ >= 0;
  }
  // The object stream, continued across containers as the library does.
  void add(const uint8_t* data, size_t size) {
    while (size > 0) {
      std::vector<uint8_t>& raw = slots_[head_ % kSlots].raw;
      const size_t take = std::min(size, blf::kContainerSize - raw.size());
      raw.insert(raw.end(), data, data + take);
      data += take;
      size -= take;
      if (raw.size() == blf::kContainerSize) publish();
    }
  }
  // The last container, every one written, then the sync: whether every byte reached the file.
  bool finish() {
    if (!slots_[head_ % kSlots].raw.empty()) publish();
    while (tail_ < head_) writeOldest();
    const bool synced = ::fsync(fd_) == 0;
    ::close(fd_);
    fd_ = -1;
    return ok_ && synced;
  }
  uint64_t compressedBytes() const { return compressedBytes_; }

 private:
  struct Slot {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed;
    size_t size = 0;
    bool done = false;
  };

  void publish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[head_ % kSlots].done = false;
      queue_.push_back(head_);
    }
    queued_.notify_one();
    ++head_;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (tail_ == head_ || (!slots_[tail_ % kSlots].done && head_ - tail_ < kSlots)) break;
      lock.unlock();
      writeOldest();
    }
  }
  void writeOldest() {
    Slot& slot = slots_[tail_ % kSlots];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&slot] { return slot.done; });
    }
    const uint8_t* at = slot.packed.data();
    size_t left = slot.size;
    compressedBytes_ += left;
    if (ok_ && left > 0) ok_ = writes_.write(at, left, left);
    slot.raw.clear();
    ++tail_;
  }

  void work() {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      Slot& slot = slots_[queue_.front() % kSlots];
      queue_.pop_front();
      lock.unlock();
      slot.size = libdeflate_zlib_compress(compressor, slot.raw.data(), slot.raw.size(), slot.packed.data(),
                                           slot.packed.size());
      lock.lock();
      slot.done = true;
      finished_.notify_one();
    }
    libdeflate_free_compressor(compressor);
  }

  int level_;
  int fd_ = -1;
  benchsupport::PlainWrites writes_;
  bool ok_ = true;
  std::vector<Slot> slots_;
  uint64_t head_ = 0;  // the container being filled
  uint64_t tail_ = 0;  // the oldest one not yet written
  uint64_t compressedBytes_ = 0;

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<uint64_t> queue_;
  bool stop_ = false;
};

}  // namespace blfbench
