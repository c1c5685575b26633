#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

// The bytes of an MDF file that go out while records still come (data blocks, marker events),
// written to the output on a thread of their own, so that composing records and the system's
// copy into the file overlap.
//
// The caller writes through stream(), whose position (tellp) counts every byte given, written
// or not; the bytes reach the output in the order given, in chunks of kChunkSize, at most
// kChunks of them held (the caller waits for a free one). replaceLater patches bytes given
// earlier, in order with the rest. Every kWriteBackStep bytes the thread starts their write to
// the disk (writeBack), so that the sync at close has little left to wait for.
//
// Life: constructed at the output's position -> stream() ... -> finish, which waits until
// everything is written and stops the thread; from then on the caller writes to the output
// itself. The destructor finishes. After a failed write everything given is dropped, stream()
// goes bad soon after, and finish reports it.
//
// Threads: the caller's thread makes every call; while the thread runs it alone touches the
// output (the three functions given), and finish hands it back.
namespace mdf41 {

class MDFWriteBehind : private std::streambuf {
public:
  static constexpr std::size_t kChunkSize = 1u << 20;
  static constexpr std::size_t kChunks = 4;
  static constexpr uint64_t kWriteBackStep = 8u << 20;

  struct Output {
    // Appends bytes; false when the output failed.
    std::function<bool(const char*, std::size_t)> write;
    // Replaces bytes written before; false when that failed.
    std::function<bool(uint64_t, const uint8_t*, std::size_t)> replace;
    // Starts the write of what the output holds to the disk, without waiting.
    std::function<void()> writeBack;
  };

  MDFWriteBehind(Output output, uint64_t position);
  ~MDFWriteBehind() override;
  MDFWriteBehind(const MDFWriteBehind&) = delete;
  MDFWriteBehind& operator=(const MDFWriteBehind&) = delete;

  std::ostream& stream() { return stream_; }
  // The bytes at offset (given before) become data, once what was given before is written.
  void replaceLater(uint64_t offset, const uint8_t* data, std::size_t size);
  // Everything given is written and the thread stopped; false when a write failed.
  bool finish();

private:
  struct Item {
    std::vector<char> bytes;
    std::size_t size = 0;
    bool replace = false;
    uint64_t offset = 0;  // of a replacement
  };

  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode mode) override;
  // The chunk filled so far goes to the thread; the caller gets a free one (waiting for it).
  bool handOff();
  void work();

  Output output_;
  uint64_t handedOff_;  // position of the current chunk's first byte
  std::vector<char> current_;
  std::ostream stream_;

  std::mutex mutex_;
  std::condition_variable queued_;  // an item for the thread, or finishing
  std::condition_variable freed_;   // a chunk free again, or the queue empty
  std::deque<Item> queue_;
  std::vector<std::vector<char>> free_;
  std::size_t allocated_ = 1;  // chunks made so far, the current one included
  bool finishing_ = false;
  bool failed_ = false;
  bool finished_ = false;
  std::thread thread_;
};

} // namespace mdf41
