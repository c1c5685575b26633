#pragma once

#include "platform/WriteBehind.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <utility>

// The bytes of an MDF file that go out while records still come (data blocks, marker events),
// written to the output on a thread of their own (platform::WriteBehind), so that composing
// records and the system's copy into the file overlap.
//
// The caller writes through stream(), whose position (tellp) counts every byte given, written
// or not; the stream's buffer is the writer's chunk itself, so the bytes are copied once. The
// bytes reach the output in the order given, at most kChunks chunks held (the caller waits for
// a free one). replaceLater patches bytes given earlier, in order with the rest.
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
  static constexpr std::size_t kChunkSize = platform::WriteBehind::kChunkSize;
  static constexpr std::size_t kChunks = 4;

  struct Output {
    // Appends bytes; false when the output failed.
    std::function<bool(const char*, std::size_t)> write;
    // Replaces bytes written before; false when that failed.
    std::function<bool(uint64_t, const uint8_t*, std::size_t)> replace;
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
  // The chunks at their offsets as appends behind the output's end and replacements before it.
  class Appender : public platform::WriteBehind::Output {
  public:
    Appender(MDFWriteBehind::Output output, uint64_t end) : output_(std::move(output)), end_(end) {}
    int write(uint64_t offset, const char* data, std::size_t size) override;

  private:
    MDFWriteBehind::Output output_;
    uint64_t end_;  // what the output holds
  };

  int_type overflow(int_type ch) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode mode) override;
  // The bytes put so far go to the writer, and the put area becomes its free room; false after
  // a failure or finish.
  bool take();

  Appender output_;
  platform::WriteBehind behind_;
  std::ostream stream_;
};

} // namespace mdf41
