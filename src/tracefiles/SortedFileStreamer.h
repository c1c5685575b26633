#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "messages/core/MemoryCache.h"

// Writes the full chunks of a trace file that is still being assembled in memory to a
// temporary file beside its final place, on a helper thread, while the owner goes on adding
// records; once the file is complete the owner writes only the rest and the temporary file
// takes the final name. So most of a large file is on its way to the disk before the file
// ends, instead of all of it after.
//
// Nothing here is needed for a correct file: the owner keeps every byte until the file is
// stored, and whenever streaming cannot go on (no temporary file, a failed write, less free
// space than the margin) the temporary file is dropped and the owner writes the whole file as
// it would without a streamer.
//
// Life per file: setFolder; handFullChunks after every append; settle before the owner
// changes a byte it has handed out; complete (the file stored) or abandon. Then the next file.
// One owner thread. The helper thread only reads the chunks handed to it and writes the
// temporary file; settle, complete, abandon and the destructor wait for it.
class SortedFileStreamer {
 public:
  // freeMargin: the free space that must stay on the disk after each chunk written.
  explicit SortedFileStreamer(uint64_t freeMargin);
  ~SortedFileStreamer();
  SortedFileStreamer(const SortedFileStreamer&) = delete;
  SortedFileStreamer& operator=(const SortedFileStreamer&) = delete;

  // The folder of the next file (created when the first chunk is handed).
  void setFolder(const std::string& folder) { folder_ = folder; }
  // Hands every complete chunk of the buffer (all but the last) not handed yet. Inline and cheap
  // when there is none: it is asked after every record.
  void handFullChunks(const MemoryCache& buffer) {
    if (!stopped_ && buffer.getChunkCount() > handed_ + 1) handFrom(buffer);
  }
  // Waits until the chunks handed out are written.
  void settle();
  // Chunks have been handed out and nothing has failed so far.
  bool isStreaming() const { return handed_ > 0 && !stopped_; }
  // The buffer is the complete file: writes the chunks not handed yet, the first `changed`
  // bytes again (changed after they were handed), and gives the temporary file the name path.
  // False when no chunk was handed out or anything failed; the temporary file is then gone.
  bool complete(const MemoryCache& buffer, size_t changed, const std::string& path);
  // Drops the temporary file; the next file starts afresh.
  void abandon();

 private:
  void handFrom(const MemoryCache& buffer);
  bool openTemporaryFile();
  void stop();

  uint64_t freeMargin_;
  std::string folder_;
  std::string temporary_;
  int fd_ = -1;
  size_t handed_ = 0;    // chunks handed out
  bool stopped_ = false;  // streaming of this file has given up
  std::thread writer_;
  std::atomic<bool> writeFailed_{false};
};
