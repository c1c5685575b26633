#include "tracefiles/SortedFileStreamer.h"

#include <fcntl.h>
#include <unistd.h>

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

// The file's bytes go in order, each write where the last ended; only the finished file's
// changed head is written again from its start.
bool sortedFileStreamerWrite(int fd, const uint8_t* data, size_t size) {
  return writeFully(fd, data, size) == static_cast<ssize_t>(size);
}

struct SortedFileStreamerSpan {
  const uint8_t* data;
  size_t size;
};

}  // namespace

SortedFileStreamer::SortedFileStreamer(uint64_t freeMargin) : freeMargin_(freeMargin) {}

SortedFileStreamer::~SortedFileStreamer() { abandon(); }

void SortedFileStreamer::settle() {
  if (writer_.joinable()) writer_.join();
  if (writeFailed_.load()) stop();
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
    if (fd_ >= 0) return true;
    if (errno != EEXIST) {
      temporary_.clear();
      return false;
    }
  }
}

void SortedFileStreamer::handFrom(const MemoryCache& buffer) {
  settle();
  if (stopped_) return;
  if (fd_ < 0 && !openTemporaryFile()) {
    stop();
    return;
  }
  std::vector<SortedFileStreamerSpan> spans;
  uint64_t bytes = 0;
  const size_t full = buffer.getChunkCount() - 1;
  for (size_t i = handed_; i < full; ++i) {
    spans.push_back({buffer.getChunkData(i), buffer.getChunkSize(i)});
    bytes += buffer.getChunkSize(i);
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
  const int fd = fd_;
  try {
    writer_ = std::thread([this, fd, spans = std::move(spans)]() {
      for (const SortedFileStreamerSpan& span : spans) {
        if (!sortedFileStreamerWrite(fd, span.data, span.size)) {
          writeFailed_.store(true);
          return;
        }
      }
    });
  } catch (const std::system_error&) {
    stop();
    return;
  }
  handed_ = full;
}

bool SortedFileStreamer::complete(const MemoryCache& buffer, size_t changed, const std::string& path) {
  settle();
  if (!isStreaming() || fd_ < 0) {
    abandon();
    return false;
  }
  bool ok = true;
  for (size_t i = handed_; ok && i < buffer.getChunkCount(); ++i) {
    ok = sortedFileStreamerWrite(fd_, buffer.getChunkData(i), buffer.getChunkSize(i));
  }
  if (ok && changed > 0) {
    std::vector<uint8_t> head(changed);
    ok = buffer.read(0, head.data(), changed) == changed && ::lseek(fd_, 0, SEEK_SET) == 0 &&
         sortedFileStreamerWrite(fd_, head.data(), changed);
  }
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok || ::rename(temporary_.c_str(), path.c_str()) != 0) {
    abandon();
    return false;
  }
  temporary_.clear();
  abandon();
  return true;
}

void SortedFileStreamer::stop() {
  stopped_ = true;
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void SortedFileStreamer::abandon() {
  stop();
  stopped_ = false;
  handed_ = 0;
  writeFailed_.store(false);
}
