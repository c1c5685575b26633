#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "download/FileWriterParameter.h"
#include "platform/Clock.h"

class FileWriterThreadOwner;

// Writes the files of an unsorted download on a thread of its own, so that download threads
// never wait for the disk: producers queue finished downloads with addFileWriterTask, the
// worker hands them one at a time, in queue order, to the owner's write operation.
//
// It also bounds the memory that finished downloads hold: a producer that finds more than the
// wait threshold (1 GiB) held waits until it has fallen to the resume level (512 MiB). Held
// memory is what the buffers really hold: those of the queued files and of the file being
// written (their content bytes); a file without a buffer holds nothing.
//
// Life: constructed running; cancel() drops the queued files and refuses new ones; stop() lets
// the worker end once the queue is written; joinThread() waits for it. The destructor stops and
// joins, so it writes what is queued unless cancel() came first. A write that throws is
// reported (ERROR line and the owner's onFileWriterError) and the worker goes on, so producers
// waiting for memory are always released.
class FileWriterThread : public LogInstance {
 public:
  static constexpr uint64_t kMemoryResumeBytes = 536870912;               // 512 MiB
  static constexpr uint64_t kMemoryWaitBytes = 2 * kMemoryResumeBytes;   // 1 GiB

  // The owner must outlive the writer. The worker starts at once.
  FileWriterThread(FileWriterThreadOwner& owner, const LogInstance* logParent);
  ~FileWriterThread();
  FileWriterThread(const FileWriterThread&) = delete;
  FileWriterThread& operator=(const FileWriterThread&) = delete;

  // Replaces the two limits (tests use small ones): producers wait while more than waitAbove
  // bytes are held, until at most resumeAt are.
  void setMemoryLimits(uint64_t waitAbove, uint64_t resumeAt);

  // Queues a finished download; after cancel(), and once the worker has ended, the task is
  // dropped and its buffer freed. Blocks while the memory bound is exceeded; producers queue one
  // at a time, also during that wait.
  void addFileWriterTask(FileWriterParameter task);
  // Frees and counts the queued tasks and refuses new ones; the file being written finishes.
  void cancel();
  // The worker ends once nothing is queued or being written.
  void stop();
  // Waits for the worker to end (after stop()).
  void joinThread();

  bool isRunning() const;
  // Nothing queued and nothing being written.
  bool isIdle() const;
  // Waits until idle or until the time (of the injectable clock) has passed; returns isIdle().
  bool waitUntilIdle(platform::Clock::Duration timeout) const;
  // Bytes held by the buffers of the queued tasks and of the one being written.
  uint64_t getQueuedBytes() const;
  size_t getQueueSize() const;
  uint64_t getDiscardedTaskCount() const;
  // Writes that ended in an exception.
  uint64_t getFailedWriteCount() const;

 private:
  struct Entry {
    FileWriterParameter task;
    uint64_t heldBytes = 0;
  };

  void threadCode();
  void writeOne(FileWriterParameter& task);
  void reportFailedWrite(const DownloadParameter& parameter, const std::string& text);

  FileWriterThreadOwner& owner_;
  StdMutex addMutex_;  // one producer at a time, including its wait for memory
  mutable StdMutex queueMutex_;
  std::condition_variable workAvailable_;        // the worker waits for tasks or stop
  mutable std::condition_variable stateChanged_;  // memory freed, idle, worker ended
  std::deque<Entry> queue_;
  uint64_t heldBytes_ = 0;
  uint64_t waitAboveBytes_ = kMemoryWaitBytes;
  uint64_t resumeAtBytes_ = kMemoryResumeBytes;
  uint64_t discardedTasks_ = 0;
  uint64_t failedWrites_ = 0;
  bool writing_ = false;
  bool running_ = true;
  bool cancelled_ = false;
  bool workerEnded_ = false;
  std::thread worker_;  // last: started when everything above exists
};
