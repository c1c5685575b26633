#pragma once

// The download pipeline as the benchmarks run it, the way an unsorted offline data set does:
// the thread pool fetches every block of one logger and hands it to the file-writer thread,
// whose owner stores it (store) and counts it.

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "download/DownloadParameter.h"
#include "download/DownloadThreadPool.h"
#include "download/DownloadThreadPoolListener.h"
#include "download/FileWriterParameter.h"
#include "download/FileWriterThread.h"
#include "download/FileWriterThreadOwner.h"
#include "messages/core/MemoryCache.h"
#include "rdb/RdbTraceBlock.h"

namespace benchsupport {

// The pool's listener and the writer's owner. A block counts as failed when it did not arrive
// or store refused it; bytes() counts what store took.
class PipelineConsumer : public DownloadThreadPoolListener, public FileWriterThreadOwner {
 public:
  void onDownloadFinished(DownloadParameter parameter, MemoryCache* data, int result) override {
    writer_->addFileWriterTask(FileWriterParameter(std::move(parameter), std::unique_ptr<MemoryCache>(data), result));
  }
  void writeDownloadedFile(const DownloadParameter& parameter, std::unique_ptr<MemoryCache> data, int result) override {
    uint64_t stored = 0;
    const bool ok = result == 0 && data != nullptr && store(parameter, *data, stored);
    data.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ += stored;
    failures_ += ok ? 0 : 1;
    ++done_;
    changed_.notify_all();
  }
  void onFileWriterError(const DownloadParameter&, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    ++done_;
    changed_.notify_all();
  }

  // Fetches every block from the logger and waits until each is stored; false when the pool
  // could not connect.
  bool run(const std::vector<RdbTraceBlock>& blocks, const FtpConnectionSettings& logger, const LogInstance& owner) {
    reset();
    FileWriterThread writer(*this, &owner);
    writer_ = &writer;
    DownloadThreadPool pool(&owner);
    pool.setListener(this);
    if (!pool.init({logger})) return false;
    for (const RdbTraceBlock& b : blocks) {
      pool.getDownloadThread(b, logger.getHostAddress())
          ->addDownloadTask(DownloadParameter(b.getLssFileId(), b, logger), false);
    }
    waitFor(blocks.size());
    pool.stopThreads();
    writer.stop();
    writer.joinThread();
    writer_ = nullptr;
    return true;
  }

  uint64_t bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  size_t failures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 protected:
  // Stores one fetched block on the writer thread; `bytes`: how many it took. False: failed.
  virtual bool store(const DownloadParameter& parameter, const MemoryCache& data, uint64_t& bytes) = 0;

  // Writes every chunk of the data to the file descriptor; the bytes written.
  static uint64_t writeChunks(int fd, const MemoryCache& data) {
    uint64_t written = 0;
    for (size_t i = 0; i < data.getChunkCount(); ++i) {
      const size_t n = data.getChunkSize(i);
      if (::write(fd, data.getChunkData(i), n) != static_cast<ssize_t>(n)) break;
      written += n;
    }
    return written;
  }

 private:
  void waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= n; });
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ = 0;
    failures_ = 0;
    done_ = 0;
  }

  FileWriterThread* writer_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t bytes_ = 0;
  size_t failures_ = 0;
  size_t done_ = 0;
};

}  // namespace benchsupport
