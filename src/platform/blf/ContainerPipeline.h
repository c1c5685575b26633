#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Log containers compressed on worker threads and handed back strictly in the order they were
// filled: fixed-size blocks on N threads with a bounded ring of them in flight, so that the
// file's order and the memory held do not depend on how the threads are scheduled.
//
// The caller keeps the order: it fills current(), hands it on with submit(level), then takes the
// containers back with oldest(), oldest first, writes each and gives its slot back with
// release(). current() is there only while a slot is free (hasFreeSlot()); with every slot in
// flight the caller first writes out the oldest one. Without worker threads (or at level 0,
// where nothing is compressed) submit encodes the container on the caller.
//
// A container's stored form is what goes to the file: the 32-byte container header, the data
// (zlib at the level given, or the bytes as they are at level 0 or when zlib would not make them
// smaller) and the padding of the container object (its size mod 4 zero bytes).
//
// Threads: one caller thread at a time makes every call; the workers touch a container only
// between its submit and the moment oldest() hands it back, and the ring's lock orders both.
namespace blf {

struct Container {
  std::vector<uint8_t> raw;  // the object stream, allocated on first use
  size_t rawSize = 0;
  std::vector<uint8_t> stored;
  size_t storedSize = 0;
  uint32_t level = 0;
  std::string error;  // set when the container could not be encoded
};

class ContainerPipeline {
 public:
  // workers: threads that compress (0: the caller does). slots: containers in flight at most.
  ContainerPipeline(unsigned workers, size_t slots);
  // Stops the workers; containers still in flight are dropped.
  ~ContainerPipeline();
  ContainerPipeline(const ContainerPipeline&) = delete;
  ContainerPipeline& operator=(const ContainerPipeline&) = delete;

  bool hasFreeSlot() const { return submitted_ - released_ < slots_.size(); }
  // The container to fill next, empty, its raw buffer kContainerSize bytes. Only while a slot is
  // free.
  Container& current();
  // The current container is complete: it is encoded at level (0 to 9) on a worker, or here.
  void submit(uint32_t level);
  // The oldest container in flight once it is encoded: null when none is in flight, and,
  // without wait, while it is still being compressed.
  Container* oldest(bool wait);
  // The container oldest() gave is written; its slot takes the next one.
  void release();
  size_t inFlight() const { return static_cast<size_t>(submitted_ - released_); }

  // The stored form of a container; compressor state per thread (a zlib-level compressor kept
  // for the level last used).
  struct Encoder;
  static void encode(Container& container, Encoder& encoder);

 private:
  void work();
  void startWorkers();

  struct Slot {
    Container container;
    bool done = false;  // guarded by mutex_ while the container is in flight
  };
  std::vector<Slot> slots_;
  unsigned workerCount_;
  // Counted in containers since the start; slot of container n: n % slots.
  uint64_t submitted_ = 0;
  uint64_t released_ = 0;
  std::unique_ptr<Encoder> callerEncoder_;

  std::mutex mutex_;
  std::condition_variable work_;  // a container queued, or stop
  std::condition_variable done_;  // a container encoded
  std::deque<uint64_t> queue_;    // containers waiting for a worker, oldest first
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace blf
