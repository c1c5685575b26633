#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/Thread.h"

class ComplexFilterRunHost;
class ComplexFilterTraceWorker;
class TraceSequencer2;

// Reports a complex-filter run's progress to the client's listeners every 300 ms (the bytes
// the sequencer processed of the total), stops the run when a listener cancels it, and checks
// after every 10 MiB of input that the output folder has 100 MiB free (asking the listeners
// when it has not), stopping the run when it is short. stopReporting wakes the thread at once.
class ComplexFilterProgressThread : public Thread {
 public:
  static constexpr int64_t kIntervalMs = 300;
  static constexpr uint64_t kCheckStep = 10485760;
  static constexpr uint64_t kRequiredSpace = 104857600;

  ComplexFilterProgressThread(ComplexFilterRunHost& host, TraceSequencer2& source, uint64_t total,
                              std::string outputFolder, ComplexFilterTraceWorker& worker);
  ~ComplexFilterProgressThread() override;

  void reportProgress();
  void stopReporting();
  bool isCancelled() const { return cancelled_.load(); }
  bool isDiskFull() const { return diskFull_.load(); }
  // The percentage of processed of total: truncated, 0 for a total of 0, at most 100.
  static int32_t percentOf(uint64_t processed, uint64_t total);

 protected:
  void threadCode() override;

 private:
  ComplexFilterRunHost& host_;
  TraceSequencer2& source_;
  uint64_t total_;
  std::string outputFolder_;
  ComplexFilterTraceWorker& worker_;
  uint64_t checks_ = 0;
  std::atomic<bool> diskFull_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = true;  // under mutex_
};
