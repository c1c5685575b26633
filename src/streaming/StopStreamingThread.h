#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "common/Thread.h"

// Stops a streaming that a logger aborted, from a thread of its own: the abort is seen on a
// data thread and handled on the forwarder thread, and the streaming object's stop refuses to
// run on those (it joins them). The streaming object owns the thread and joins it before it
// goes, so the thread never uses an object that is gone.
class StopStreamingThread : public Thread {
 public:
  explicit StopStreamingThread(std::function<void()> stop) : stop_(std::move(stop)) {}
  ~StopStreamingThread() override { join(); }

  // Whether the stop has run: a join then waits for nothing but the thread's end. Before, the
  // stop may be waiting for a lock that the joining thread holds.
  bool hasRun() const { return ran_.load(); }

 protected:
  void threadCode() override;

 private:
  std::function<void()> stop_;
  std::atomic<bool> ran_{false};
};
