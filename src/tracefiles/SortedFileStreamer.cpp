#include "tracefiles/SortedFileStreamer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/core/QdSimpleException.h"

namespace {

std::atomic<uint64_t> g_sortedFileStreamerCounter{0};

// Has the kernel map the whole pages inside [data, data + size) as if they were written, without
// writing them: what they hold stays as it is. Only a hint; where the system cannot, the owner's
// own writes map them as before.
void sortedFileStreamerMap(const uint8_t* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
  const auto last = (reinterpret_cast<uintptr_t>(data) + size) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

SortedFileStreamer::SortedFileStreamer(uint64_t freeMargin) : freeMargin_(freeMargin) {}

SortedFileStreamer::~SortedFileStreamer() {
  abandon();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void SortedFileStreamer::helperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, with nothing left to do
    const Job job = jobs_.front();
    jobs_.pop_front();
    busy_ = true;
    const bool skip = job.fd >= 0 && writeFailed_;
    lock.unlock();
    bool failed = false;
    if (job.fd < 0) {
      sortedFileStreamerMap(job.data, job.size);
    } else if (!skip) {
      failed = !append(job.data, job.size);
    }
    lock.lock();
    if (failed) writeFailed_ = true;
    busy_ = false;
    changed_.notify_all();
  }
}

bool SortedFileStreamer::queue(const Job* jobs, size_t count) {
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread(&SortedFileStreamer::helperLoop, this);
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count; ++i) {
      // Pages the owner is about to fill go first.
      if (jobs[i].fd < 0) {
        jobs_.push_front(jobs[i]);
      } else {
        jobs_.push_back(jobs[i]);
      }
    }
  }
  changed_.notify_all();
  return true;
}

void SortedFileStreamer::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  const bool failed = writeFailed_;
  lock.unlock();
  if (failed) stop();
}

bool SortedFileStreamer::openTemporaryFile() {
  if (folder_.empty() || !CommonFunc::createDirectories(folder_)) return false;
  std::string prefix = folder_;
  if (prefix.back() != '/') prefix += '/';
  // Hidden, and named like the other temporary files of a set, so that nothing takes it for a
  // trace file while it grows.
  prefix += ".krnx" + std::to_string(::getpid()) + "_stream";
  for (;;) {
    temporary_ = prefix + std::to_string(g_sortedFileStreamerCounter.fetch_add(1)) + ".tmp";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      written_ = 0;
      writeBack_.reset();
      return true;
    }
    if (errno != EEXIST) {
      temporary_.clear();
      return false;
    }
  }
}

void SortedFileStreamer::handFrom(const MemoryCache& buffer) {
  std::vector<Job> jobs;
  const size_t last = buffer.getChunkCount() - 1;
  // The chunk being filled: its pages are mapped while the owner fills the ones before.
  if (mapped_ <= last) {
    jobs.push_back({buffer.getChunkData(last) + buffer.getChunkSize(last), buffer.getFreeSpace(), -1});
    mapped_ = last + 1;
  }
  // Whole chunks before the last, and whole slices of the last.
  uint64_t bytes = 0;
  size_t chunk = handedChunk_;
  size_t from = handedBytes_;
  for (; chunk <= last; ++chunk, from = 0) {
    size_t to = buffer.getChunkSize(chunk);
    if (chunk == last) to = to / kSlice * kSlice;
    if (to > from) {
      jobs.push_back({buffer.getChunkData(chunk) + from, to - from, 0});
      bytes += to - from;
    }
    if (chunk == last) {
      from = to > from ? to : from;
      break;
    }
  }
  if (bytes > 0) {
    if (fd_ < 0 && !openTemporaryFile()) {
      stop();
      return;
    }
    for (Job& job : jobs) {
      if (job.fd >= 0) job.fd = fd_;
    }
    // The disk keeps its margin: a set that runs out of space stops where its owner checks,
    // not halfway through a file written ahead.
    int64_t freeBytes = 0;
    try {
      freeBytes = CommonFunc::getFreeDiskSpace(folder_);
    } catch (const QdSimpleException&) {
      freeBytes = 0;
    }
    if (freeBytes < 0 || static_cast<uint64_t>(freeBytes) < freeMargin_ + bytes) {
      stop();
      return;
    }
  }
  if (!queue(jobs.data(), jobs.size())) {
    stop();
    return;
  }
  handedChunk_ = last;
  handedBytes_ = from;
}

bool SortedFileStreamer::complete(const MemoryCache& buffer, size_t changed, const std::string& path) {
  settle();
  if (!isStreaming() || fd_ < 0) {
    abandon();
    return false;
  }
  // The helper is idle: the rest goes from here, where the last piece ended.
  bool ok = true;
  for (size_t i = handedChunk_, from = handedBytes_; ok && i < buffer.getChunkCount(); ++i, from = 0) {
    const size_t size = buffer.getChunkSize(i);
    if (size > from) ok = append(buffer.getChunkData(i) + from, size - from);
  }
  if (ok && changed > 0) {
    std::vector<uint8_t> head(changed);
    ok = buffer.read(0, head.data(), changed) == changed && writeBack_.write(fd_, head.data(), changed, 0) == 0;
  }
  // On the disk before it takes its name, and the name too before the set lists the file: a
  // crash leaves the whole file under its name or none.
  ok = ok && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok || ::rename(temporary_.c_str(), path.c_str()) != 0) {
    abandon();
    return false;
  }
  temporary_.clear();
  abandon();
  return syncPath(folder_);
}

bool SortedFileStreamer::append(const uint8_t* data, size_t size) {
  if (writeBack_.write(fd_, data, size, written_) != 0) return false;
  written_ += size;
  return true;
}

void SortedFileStreamer::stop() {
  stopped_ = true;
  {
    // Nothing more is written; a write under way ends first.
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.clear();
    changed_.wait(lock, [this] { return !busy_; });
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void SortedFileStreamer::abandon() {
  stop();
  stopped_ = false;
  handedChunk_ = 0;
  handedBytes_ = 0;
  mapped_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  writeFailed_ = false;
}
