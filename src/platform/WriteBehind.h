#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileWriteBack.h"

namespace platform {

// Writes a file's bytes on a thread of its own while the caller goes on, so that preparing the
// next bytes (compressing, summing, composing records) and the system's copy into the file
// overlap instead of adding up.
//
// Bytes are gathered in chunks of kChunkSize at a cursor; each chunk carries its file offset,
// so a seek back (to patch a header written before) simply starts a new chunk there, and one
// thread writing the chunks in the order given gives the file a plain sequential writer would.
// At most `chunks` chunks exist, the one being gathered included: the caller waits for a free
// one, so memory stays bounded whatever is written. The first chunk is written by the caller
// (a small file needs no thread); the second starts the thread. When no thread can be started,
// the caller writes every chunk itself; when no chunk can be allocated, the writer fails with
// ENOMEM.
//
// The first failure (an errno) is kept and reported by the next call: write takes nothing more,
// flush and finish return it, and nothing given after it reaches the output. Nothing here
// throws: callers are the toolkit's stream callbacks and destructors.
//
// Threads: the caller's thread makes every call; while the thread runs, it alone calls the
// output, and finish (or the destructor) hands the output back.
class WriteBehind {
 public:
  static constexpr std::size_t kChunkSize = 1u << 20;
  static constexpr std::size_t kMaxChunks = 8;

  // Where the chunks go, one call at a time, in the order given.
  class Output {
   public:
    virtual ~Output() = default;
    // Writes size bytes at offset: 0, or the errno of the failure.
    virtual int write(uint64_t offset, const char* data, std::size_t size) = 0;
  };

  // pwrite to a descriptor, which the caller keeps and closes; the disk gets the bytes as the
  // file grows (FileWriteBack).
  class FileOutput : public Output {
   public:
    explicit FileOutput(int fd, uint64_t position = 0) : fd_(fd) { writes_.reset(position); }
    int write(uint64_t offset, const char* data, std::size_t size) override;

   private:
    int fd_;
    FileWriteBack writes_;
  };

  // The cursor starts at position; chunks is clamped to 1 .. kMaxChunks. The output must outlive
  // the writer.
  WriteBehind(Output& output, uint64_t position, std::size_t chunks);
  // Writes to fd with pwrite; fd stays the caller's.
  WriteBehind(int fd, uint64_t position, std::size_t chunks);
  // Finishes.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes size bytes at the cursor; the bytes taken, fewer than size after a failure.
  std::size_t write(const void* data, std::size_t size);
  // Moves the cursor; a target outside the chunk being gathered starts a new chunk there.
  void seek(uint64_t offset);
  // Replaces size bytes given before at offset, the cursor unchanged. Bytes in the chunk being
  // gathered change there; bytes wholly before it go out right after it, so that a small patch
  // of a header written long ago (a link to the next record) does not cut the chunk short: cut,
  // every patch would cost the output a small write of its own and the thread a wake-up.
  void patch(uint64_t offset, const void* data, std::size_t size);
  // Where the next byte goes.
  uint64_t position() const { return position_; }
  // The end of everything given.
  uint64_t size() const { return end_ > gatheredEnd() ? end_ : gatheredEnd(); }

  // Direct access for stream buffers: the free bytes at the cursor in the chunk being gathered
  // (*available of them, at least one), nullptr after a failure or finish; advance(n) then
  // takes n of them (n <= *available).
  char* room(std::size_t* available);
  void advance(std::size_t n);

  // Waits until every byte given so far is written: 0, or the errno of the first failure.
  int flush();
  // Writes what is left and stops the thread; nothing more is taken after it. 0, or the errno
  // of the first failure.
  int finish();
  // Lets the thread write what was handed on and stops it; the chunk being gathered is dropped
  // and nothing more is taken. For owners that give up on the file.
  void abandon();
  // The errno of the first failure, 0 while there is none.
  int error() const { return failure_.load(); }

 private:
  struct Chunk {
    std::unique_ptr<char[]> data;  // kChunkSize bytes, of which `size` are used
    std::size_t size = 0;
    uint64_t offset = 0;
    // Bytes before `offset` replaced while the chunk was gathered, written after it in order.
    std::vector<std::pair<uint64_t, std::string>> patches;
  };
  // The chunk's bytes, then its patches: 0, or the errno of the first failure.
  int writeChunk(const Chunk& chunk);

  uint64_t gatheredEnd() const { return current_.offset + current_.size; }
  // Keeps the first failure, from whichever thread it comes.
  void setFailure(int err);
  // Writes the gathered chunk on the caller's thread and keeps its buffer for the next one.
  void writeHere(uint64_t next);
  // Hands the gathered chunk on and starts the next one at the cursor.
  void submit();
  void writerLoop();
  void stopWriter();

  FileOutput fileOutput_{-1};
  Output* output_;
  const std::size_t chunks_;

  // Only the caller's thread uses these.
  Chunk current_;
  uint64_t position_;  // the cursor
  uint64_t end_;       // end of what was handed on
  bool firstWritten_ = false;
  bool noWriter_ = false;  // no thread could be started: every chunk is written here
  bool finished_ = false;
  std::thread writer_;

  // Used by whichever thread writes, one at a time (the thread's start and end order them).

  std::atomic<int> failure_{0};

  // Under mutex_: a ring of the chunks handed on and not yet taken by the thread (no
  // allocation, so handing on cannot fail), the buffers it has finished with, and the chunks
  // queued or being written.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Chunk, kMaxChunks> queue_;
  std::size_t head_ = 0;
  std::size_t queued_ = 0;
  std::array<std::unique_ptr<char[]>, kMaxChunks> free_;
  std::size_t spares_ = 0;
  std::size_t inFlight_ = 0;
  bool stop_ = false;
};

}  // namespace platform
