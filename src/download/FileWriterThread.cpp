/*
 * Writes finished downloads one by one on a worker thread, so that downloading and writing
 * overlap. Callers queue tasks with addFileWriterTask, which blocks them while too many bytes are
 * held; the worker passes each task to the owner and then lowers the byte count. queueMutex_
 * guards the shared state: workAvailable_ wakes the worker, stateChanged_ wakes callers waiting
 * for memory or idleness. stop lets the queue drain, whereas cancel empties it but leaves the
 * worker running.
 */
#include "download/FileWriterThread.h"

#include <exception>
#include <string>
#include <utility>

#include "download/FileWriterThreadOwner.h"

// The worker starts in the body, when all members it uses are constructed.
FileWriterThread::FileWriterThread(FileWriterThreadOwner& owner, const LogInstance* logParent)
    : LogInstance(logParent), owner_(owner) {
  worker_ = std::thread(&FileWriterThread::threadCode, this);
}

// Files still queued are written before destruction ends, unless cancel dropped them.
FileWriterThread::~FileWriterThread() {
  stop();
  joinThread();
}

void FileWriterThread::setMemoryLimits(uint64_t waitAbove, uint64_t resumeAt) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    waitAboveBytes_ = waitAbove;
    resumeAtBytes_ = resumeAt;
  }
  // New limits may already satisfy a caller waiting under the old ones.
  stateChanged_.notify_all();
}

// Example with limits 100 and 50: at 90 held bytes a file of 30 is accepted, giving 120; the next
// caller waits until 50 or less are held. A waiting caller keeps addMutex_, so others line up
// behind it instead of overtaking.
void FileWriterThread::addFileWriterTask(FileWriterParameter task) {
  std::lock_guard<std::mutex> addLock(addMutex_);
  const uint64_t bytes = task.data ? task.data->getSize() : 0;
  std::unique_lock<std::mutex> lock(queueMutex_);
  // After cancel, and once the worker has ended, nobody would write the task: drop it at once.
  if (cancelled_ || workerEnded_) {
    lock.unlock();
    task.data.reset();
    return;
  }
  if (heldBytes_ > waitAboveBytes_) {
    lock.unlock();
    logWarning("FileWriterThread::addFileWriterTask", "FileWriterThread > 1 GB in RAM. Wait.");
    lock.lock();
    stateChanged_.wait(lock, [&] { return heldBytes_ <= resumeAtBytes_ || workerEnded_; });
    if (workerEnded_) {
      lock.unlock();
      task.data.reset();
      return;
    }
  }
  // The size is stored with the entry because the buffer is gone when the worker subtracts it.
  queue_.push_back(Entry{std::move(task), bytes});
  heldBytes_ += bytes;
  lock.unlock();
  workAvailable_.notify_one();
}

// The file being written stays counted: with 20 bytes in writing and three queued files of 10, the
// held bytes fall from 50 to 20.
void FileWriterThread::cancel() {
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    discardedTasks_ += queue_.size();
    for (const Entry& entry : queue_) heldBytes_ -= entry.heldBytes;
    dropped.swap(queue_);
    cancelled_ = true;
  }
  stateChanged_.notify_all();
  // `dropped` frees the buffers here, outside the lock.
}

void FileWriterThread::stop() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    running_ = false;
  }
  workAvailable_.notify_all();
}

void FileWriterThread::joinThread() {
  if (worker_.joinable()) worker_.join();
}

// Turns false at stop, though the worker may still be writing the rest of the queue.
bool FileWriterThread::isRunning() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return running_;
}

// Both tests are needed, as the file being written is no longer in the queue.
bool FileWriterThread::isIdle() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return !writing_ && queue_.empty();
}

bool FileWriterThread::waitUntilIdle(platform::Clock::Duration timeout) const {
  std::unique_lock<std::mutex> lock(queueMutex_);
  return platform::waitFor(stateChanged_, lock, timeout, [&] { return !writing_ && queue_.empty(); });
}

uint64_t FileWriterThread::getQueuedBytes() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return heldBytes_;
}

size_t FileWriterThread::getQueueSize() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

uint64_t FileWriterThread::getDiscardedTaskCount() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return discardedTasks_;
}

uint64_t FileWriterThread::getFailedWriteCount() const {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return failedWrites_;
}

// Runs without queueMutex_, so the owner may query this object from its callback. Exceptions end
// here, because one leaving the thread function would terminate the program.
void FileWriterThread::reportFailedWrite(const DownloadParameter& parameter, const std::string& text) {
  logError("FileWriterThread::threadCode", "Writing a downloaded file failed: " + text);
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    ++failedWrites_;
  }
  try {
    owner_.onFileWriterError(parameter, text);
  } catch (const std::exception& e) {
    logError("FileWriterThread::threadCode", std::string("Error report failed: ") + e.what());
  } catch (...) {
    logError("FileWriterThread::threadCode", "Error report failed");
  }
}

void FileWriterThread::writeOne(FileWriterParameter& task) {
  // The owner takes the buffer; when it throws, the buffer it was handed is freed on the way out.
  try {
    owner_.writeDownloadedFile(task.parameter, std::move(task.data), task.result);
  } catch (const std::exception& e) {
    reportFailedWrite(task.parameter, e.what());
  } catch (...) {
    reportFailedWrite(task.parameter, "unknown exception");
  }
}

void FileWriterThread::threadCode() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  for (;;) {
    // After stop the wait no longer blocks, so the loop goes on until the queue is empty.
    workAvailable_.wait(lock, [&] { return !queue_.empty() || !running_; });
    if (queue_.empty()) break;  // stopped and nothing left to write
    uint64_t bytes = 0;
    {
      Entry entry = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      bytes = entry.heldBytes;
      // Unlocked while writing, so callers can add tasks meanwhile.
      lock.unlock();
      writeOne(entry.task);
    }  // whatever the owner left in the task goes before the file stops counting as held
    lock.lock();
    writing_ = false;
    heldBytes_ -= bytes;
    stateChanged_.notify_all();
  }
  // Set under the lock still held since the last wait, so no task can slip in between the empty
  // queue and this flag.
  workerEnded_ = true;
  stateChanged_.notify_all();
}
