#pragma once

// What the output writer benchmarks share: the writer and its limit take turns pass by pass on
// the same messages (so both see the same machine), the ratio is the median of the passes',
// heap allocations are counted on the writer's side only, and opening and closing the files
// stay outside the timed parts. Include after BenchSupport.h.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/base/TraceFileBase.h"
#include "messages/core/MessageBase.h"

namespace writerbench {

using benchsupport::Clock;
using benchsupport::medianOf;
using benchsupport::secondsSince;
using Messages = std::vector<std::unique_ptr<MessageBase>>;
using WriterFactory = std::function<std::unique_ptr<TraceFileBase>()>;

// Moves every time stamp on, so that the next pass writes new times.
inline void moveOn(Messages& mix, uint64_t by) {
  for (auto& message : mix) message->setTimeStamp(message->getTimeStamp() + by);
}

// How far a mix's time stamps move between passes: its span and a millisecond.
inline uint64_t spanOf(const MessageBase& first, const MessageBase& last) {
  return last.getTimeStamp() - first.getTimeStamp() + 1000;
}

// The times of both sides, pass by pass, and the writer's heap allocations.
struct Tally {
  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;

  template <class Turn>
  static double timed(Turn&& turn) {
    const auto start = Clock::now();
    turn();
    return secondsSince(start);
  }
  // The writer's turn: timed, its allocations counted.
  template <class Turn>
  double timedCounted(Turn&& turn) {
    const uint64_t before = benchsupport::allocations();
    const double took = timed(std::forward<Turn>(turn));
    allocations += benchsupport::allocations() - before;
    return took;
  }
  void addPass(double limitTook, double took) {
    limitSeconds += limitTook;
    seconds += took;
    if (limitTook > 0) ratios.push_back(took / limitTook);
  }
  // Items processed, allocations per item (where `unit` names it), limit, target and the
  // median ratio of the passes.
  void report(benchmark::State& state, double items, double target, const char* unit) {
    state.SetItemsProcessed(static_cast<int64_t>(items));
    if (unit != nullptr)
      state.counters[std::string("allocs_per_") + unit] = items > 0 ? static_cast<double>(allocations) / items : 0;
    benchsupport::reportLimit(state, limitSeconds > 0 ? items / limitSeconds : 0, seconds > 0 ? items / seconds : 0,
                              target);
    state.counters["ratio"] = medianOf(ratios);
  }
};

// The plain side of a raw writer's limit: bytes copied into a buffer of the writers' size and
// written to a file with write(2) when it is full, the disk's write of every 8 MiB started as
// the writers' byte sink does; a piece larger than the buffer goes straight to the file.
class PlainFile {
 public:
  explicit PlainFile(size_t bufferSize = 64 * 1024) : buffer_(bufferSize) {}
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;
  ~PlainFile() { close(); }

  bool open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok_ = fd_ >= 0;
    writes_.reset(fd_);
    return ok_;
  }
  void put(const void* data, size_t size) {
    if (used_ + size > buffer_.size()) flush();
    if (size >= buffer_.size()) {
      writeAll(static_cast<const char*>(data), size);
      return;
    }
    if (size != 0) std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void flush() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
  }
  // Writes what is left and closes the file; whether every byte was written.
  bool close() {
    if (fd_ < 0) return ok_;
    flush();
    if (::close(fd_) != 0) ok_ = false;
    fd_ = -1;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  // As one write where it can; the writers start the disk's write of every 8 MiB of new bytes as
  // they write them (so that their sync at close has little left), and so does PlainWrites.
  void writeAll(const char* data, size_t size) {
    if (ok_ && size > 0) ok_ = writes_.write(data, size, size);
  }

  int fd_ = -1;
  bool ok_ = false;
  benchsupport::PlainWrites writes_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// A limit with no file of its own.
struct NoFile {
  bool open() { return true; }
  bool close() { return true; }
};

// A limit that writes to `path` through a plain file.
struct PlainLimitFile {
  std::string path;
  PlainFile file;
  explicit PlainLimitFile(std::string p, size_t bufferSize = 64 * 1024) : path(std::move(p)), file(bufferSize) {}
  bool open() { return file.open(path); }
  bool close() {
    const bool ok = file.close();
    std::filesystem::remove(path);
    return ok;
  }
};

// The iterations of a writer benchmark: each opens a fresh writer on `path` and the limit's
// file, runs `passes` passes of `onePass(writer)` (which times both sides into the tally and
// returns the writer's time), then closes and removes both. The bytes the writer's files held,
// or nothing where an output could not be opened or finished (the benchmark then stands skipped).
template <class LimitFile, class OnePass>
std::optional<uint64_t> runIterations(benchmark::State& state, const WriterFactory& makeWriter, const std::string& path,
                                      LimitFile& limitFile, size_t passes, OnePass&& onePass) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<TraceFileBase> writer = makeWriter();
    if (!writer->open(path) || !limitFile.open()) {
      state.SkipWithError("output not opened");
      return std::nullopt;
    }
    double took = 0;
    for (size_t pass = 0; pass < passes; ++pass) took += onePass(*writer);
    bytes += writer->getFileSize();
    if (!writer->close() || !limitFile.close()) {
      state.SkipWithError(("output not finished: " + writer->getLastError()).c_str());
      return std::nullopt;
    }
    writer.reset();
    std::filesystem::remove(path);
    state.SetIterationTime(took);
  }
  return bytes;
}

// One pass over the whole mix: the limit's turn, then the writer's; the writer's time.
template <class LimitTurn>
double alternate(Tally& tally, const Messages& mix, TraceFileBase& writer, LimitTurn&& limitTurn) {
  const double limitTook = Tally::timed(std::forward<LimitTurn>(limitTurn));
  const double took = tally.timedCounted([&] {
    for (const auto& message : mix) writer.write(*message);
  });
  tally.addPass(limitTook, took);
  return took;
}

// One pass in batches, from what a conversion holds in cache when it writes: the bytes it has
// just read and the messages it has just decoded from them. Before the limit's turn on a batch
// its bytes are read once (`load(begin, end)`); before the writer's, fresh copies of its
// messages are made as a decoder makes them (`copyOf(i)`). Without this the writer alone paid
// for fetching 65,536 scattered message objects from memory, while the limit streamed its
// bytes. `limitEnd` is the limit's last timed step of the pass. The writer's time.
template <class Load, class LimitTurn, class CopyOf, class LimitEnd>
double alternateInBatches(Tally& tally, size_t count, size_t batch, TraceFileBase& writer, Messages& copies, Load&& load,
                          LimitTurn&& limitTurn, CopyOf&& copyOf, LimitEnd&& limitEnd) {
  double limitTook = 0;
  double took = 0;
  for (size_t begin = 0; begin < count; begin += batch) {
    const size_t end = std::min(begin + batch, count);
    benchmark::DoNotOptimize(load(begin, end));
    limitTook += Tally::timed([&] { limitTurn(begin, end); });
    copies.clear();
    for (size_t i = begin; i < end; ++i) copies.push_back(copyOf(i));
    took += tally.timedCounted([&] {
      for (const auto& message : copies) writer.write(*message);
    });
  }
  limitTook += Tally::timed(limitEnd);
  tally.addPass(limitTook, took);
  return took;
}

// What a writer puts into its file for each message of a mix: the file of one pass read back and
// cut where the file's size stood after each message (its header goes with the first message
// that made it, what close adds with the last; a size that counts bytes still held counts them
// with the message that brought them). A writer's limit is a plain write of these bytes, message
// by message: the same bytes the writer produces, without making them.
class OwnBytes {
 public:
  // Writes the mix with a fresh writer from makeWriter (configure sets it up before open) to path,
  // outside any timed part; false when the file could not be written.
  template <class Configure>
  bool capture(const WriterFactory& makeWriter, const Messages& mix, const std::string& path, Configure&& configure) {
    std::unique_ptr<TraceFileBase> writer = makeWriter();
    configure(*writer);
    if (!writer->open(path)) return false;
    ends_.clear();
    for (const auto& message : mix) {
      writer->write(*message);
      ends_.push_back(static_cast<size_t>(writer->getFileSize()));
    }
    if (!writer->close()) return false;
    writer.reset();
    std::error_code error;
    const auto fileSize = static_cast<size_t>(std::filesystem::file_size(path, error));
    if (error) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes_.resize(fileSize);
    size_t got = 0;
    while (got < bytes_.size()) {
      const ssize_t n = ::read(fd, bytes_.data() + got, bytes_.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    std::filesystem::remove(path);
    size_t last = 0;
    for (size_t& end : ends_) {
      end = std::min(std::max(end, last), fileSize);
      last = end;
    }
    if (!ends_.empty()) ends_.back() = fileSize;
    return got == bytes_.size();
  }
  bool capture(const WriterFactory& makeWriter, const Messages& mix, const std::string& path) {
    return capture(makeWriter, mix, path, [](TraceFileBase&) {});
  }

  size_t size() const { return ends_.size(); }
  size_t totalBytes() const { return bytes_.size(); }
  // The bytes of message i.
  const char* data(size_t i) const { return bytes_.data() + begin(i); }
  size_t size(size_t i) const { return ends_[i] - begin(i); }
  // Every message's bytes, one put each, in order.
  void putAll(PlainFile& file) const { putRange(file, 0, ends_.size()); }
  void putRange(PlainFile& file, size_t first, size_t last) const {
    for (size_t i = first; i < last; ++i) file.put(data(i), size(i));
  }

 private:
  size_t begin(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

  std::vector<char> bytes_;
  std::vector<size_t> ends_;
};

// One pass in batches over a mix whose limit is a plain write of the writer's own bytes, each
// batch's bytes read once before the limit's turn and fresh copies of its messages made before
// the writer's (see alternateInBatches); first (outside the timed parts) the time stamps move on
// by span. The writer's time.
inline double ownBytesBesideWriterPass(Tally& tally, Messages& mix, const OwnBytes& own, uint64_t span, size_t batch,
                                       TraceFileBase& writer, Messages& copies, PlainLimitFile& plain) {
  moveOn(mix, span);
  return alternateInBatches(
      tally, mix.size(), batch, writer, copies,
      [&](size_t begin, size_t end) {
        uint64_t sum = 0;
        for (size_t i = begin; i < end; ++i)
          for (size_t k = 0; k < own.size(i); ++k) sum += static_cast<uint8_t>(own.data(i)[k]);
        return sum;
      },
      [&](size_t begin, size_t end) { own.putRange(plain.file, begin, end); }, [&](size_t i) { return mix[i]->clone(); },
      [] {});
}

// A writer beside a plain write of its own output bytes: those are captured first from a file
// named outName in folder (outside the timed parts), then each iteration runs `passes` passes of
// the mix in batches (ownBytesBesideWriterPass), both sides timed into tally; afterPass() runs
// after each of the writer's passes. The bytes the writer's files held, or nothing where the
// benchmark stands skipped.
template <class AfterPass>
std::optional<uint64_t> runBesideOwnBytes(benchmark::State& state, const WriterFactory& makeWriter, Messages& mix,
                                          const std::filesystem::path& folder, const std::string& outName,
                                          size_t passes, size_t batch, Tally& tally, size_t plainBuffer,
                                          AfterPass&& afterPass) {
  const uint64_t span = spanOf(*mix.front(), *mix.back());
  const std::string path = (folder / outName).string();
  OwnBytes own;
  if (!own.capture(makeWriter, mix, path)) {
    state.SkipWithError("the writer's bytes could not be captured");
    return std::nullopt;
  }
  PlainLimitFile plain((folder / ("plain-" + outName)).string(), plainBuffer);
  Messages copies;
  return runIterations(state, makeWriter, path, plain, passes, [&](TraceFileBase& writer) {
    const double took = ownBytesBesideWriterPass(tally, mix, own, span, batch, writer, copies, plain);
    afterPass();
    return took;
  });
}
inline std::optional<uint64_t> runBesideOwnBytes(benchmark::State& state, const WriterFactory& makeWriter,
                                                 Messages& mix, const std::filesystem::path& folder,
                                                 const std::string& outName, size_t passes, size_t batch, Tally& tally,
                                                 size_t plainBuffer = 64 * 1024) {
  return runBesideOwnBytes(state, makeWriter, mix, folder, outName, passes, batch, tally, plainBuffer, [] {});
}

// One message of a mix and the bytes a plain dump holds of it.
struct PlainItem {
  std::unique_ptr<MessageBase> message;
  std::vector<uint8_t> plain;
};
using PlainItems = std::vector<PlainItem>;

// One pass in batches over a mix whose limit is the plain write of each message's bytes into
// `plain`; first (outside the timed parts) the time stamps move on by `span`. The writer's time.
inline double plainBesideWriterPass(Tally& tally, PlainItems& mix, uint64_t span, size_t batch, TraceFileBase& writer,
                                    Messages& copies, PlainLimitFile& plain) {
  for (auto& item : mix) item.message->setTimeStamp(item.message->getTimeStamp() + span);
  return alternateInBatches(
      tally, mix.size(), batch, writer, copies,
      [&](size_t begin, size_t end) {
        uint64_t sum = 0;
        for (size_t i = begin; i < end; ++i)
          for (const uint8_t b : mix[i].plain) sum += b;
        return sum;
      },
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) plain.file.put(mix[i].plain.data(), mix[i].plain.size());
      },
      [&](size_t i) { return mix[i].message->clone(); }, [&] { plain.file.flush(); });
}

}  // namespace writerbench
