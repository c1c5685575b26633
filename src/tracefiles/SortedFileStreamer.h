#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/StdMutex.h"
#include "messages/core/MemoryCache.h"
#include "platform/FileWriteBack.h"

// Writes a trace file that is still being assembled in memory to a temporary file beside its
// final place, on a helper thread, while the owner goes on adding records; once the file is
// complete the owner writes only the rest and the temporary file takes the final name. So most
// of a large file is on its way to the disk before the file ends, instead of all of it after.
// The helper also has the kernel map the pages of the chunk the owner is filling before the
// owner gets there, so that the owner does not stop at every fresh page.
//
// Nothing here is needed for a correct file: the owner keeps every byte until the file is
// stored, and whenever streaming cannot go on (no temporary file, a failed write, less free
// space than the margin) the temporary file is dropped and the owner writes the whole file as
// it would without a streamer.
//
// Life per file: setFolder; handFullChunks after every append; settle before the owner
// changes a byte it has handed out; complete (the file stored) or abandon. Then the next file.
// One owner thread. The helper thread only reads the bytes handed to it, writes the temporary
// file and maps pages the owner has not written yet; settle, complete, abandon and the
// destructor wait for it.
class SortedFileStreamer {
 public:
  // What the last chunk must have grown by before its bytes so far are handed out.
  static constexpr uint64_t kSlice = uint64_t{1} << 20;

  // freeMargin: the free space that must stay on the disk after each piece written.
  explicit SortedFileStreamer(uint64_t freeMargin);
  ~SortedFileStreamer();
  SortedFileStreamer(const SortedFileStreamer&) = delete;
  SortedFileStreamer& operator=(const SortedFileStreamer&) = delete;

  // The folder of the next file (created when the first bytes are handed).
  void setFolder(const std::string& folder) { folder_ = folder; }
  // Hands out what the buffer holds beyond what was handed: every chunk but the last, and of
  // the last its whole slices. Inline and cheap when there is nothing new: it is asked after
  // every record.
  void handFullChunks(const MemoryCache& buffer) {
    if (stopped_) return;
    const size_t count = buffer.getChunkCount();
    if (count == 0) return;
    if (count > handedChunk_ + 1 || count > mapped_ || buffer.getChunkSize(count - 1) >= handedBytes_ + kSlice) {
      handFrom(buffer);
    }
  }
  // Waits until what was handed out is written.
  void settle();
  // Bytes have been handed out and nothing has failed so far.
  bool isStreaming() const { return (handedChunk_ > 0 || handedBytes_ > 0) && !stopped_; }
  // The buffer is the complete file: writes the bytes not handed yet, the first `changed`
  // bytes again (changed after they were handed), syncs the file, gives the temporary file the
  // name path and syncs the folder. False when nothing was handed out or anything failed; the
  // temporary file is then gone (only a failed sync of the folder leaves the file named).
  bool complete(const MemoryCache& buffer, size_t changed, const std::string& path);
  // Drops the temporary file; the next file starts afresh.
  void abandon();

 private:
  struct Job {
    const uint8_t* data;
    size_t size;
    int fd;  // the file the bytes go to; -1: map the pages of [data, data + size) instead
  };

  void handFrom(const MemoryCache& buffer);
  bool openTemporaryFile();
  // Queues jobs for the helper, starting it on first use. False when it cannot be started.
  bool queue(const Job* jobs, size_t count);
  // Writes the bytes where the file's last ones ended (the helper, or the owner once the
  // helper is idle), starting their way to the disk as the file grows.
  bool append(const uint8_t* data, size_t size);
  void helperLoop();
  void stop();

  uint64_t freeMargin_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  uint64_t written_ = 0;  // bytes of the temporary file
  platform::FileWriteBack writeBack_;
  // Handed out so far: the chunks before handedChunk_ whole, and handedBytes_ of that one.
  size_t handedChunk_ = 0;
  size_t handedBytes_ = 0;
  size_t mapped_ = 0;     // chunks whose pages were given to the helper to map
  bool stopped_ = false;  // streaming of this file has given up

  std::thread helper_;
  StdMutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;     // guarded by mutex_
  bool busy_ = false;        // guarded by mutex_: the helper works on a job taken off the queue
  bool ending_ = false;      // guarded by mutex_: the helper is to end
  bool writeFailed_ = false;  // guarded by mutex_
};
