#pragma once

// What every benchmark program shares: a count of its heap allocations, the limit, ratio and
// target counters that scripts/bench.sh tabulates, and the durable store of the limits whose
// measured paths sync what they write (PlainWrites, StoredFile). Each program includes this header from its one
// source file; the allocation functions are defined here for that reason (one definition per
// program, a second inclusion fails to link).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace benchsupport {

inline std::atomic<uint64_t> heapAllocations{0};

// Heap allocations of the process so far.
inline uint64_t allocations() { return heapAllocations.load(std::memory_order_relaxed); }

// The limit measured in the same run, the ratio of the rate to it (how many times slower) and,
// where there is one, the highest ratio allowed.
inline void reportLimit(benchmark::State& state, double limit, double rate, double target = 0) {
  state.counters["limit"] = limit;
  state.counters["ratio"] = rate > 0 ? limit / rate : 0;
  if (target > 0) state.counters["target"] = target;
}

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of per-pass ratios: one disturbed pass does not move it.
inline double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// A folder of the program's own below the temporary folder ("<name>_<pid>"), made on the first
// call and removed with everything in it when the program ends.
inline std::filesystem::path scratchFolder(const std::string& name) {
  static const std::filesystem::path folder = [&name] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    static const std::string made = p.string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return p;
  }();
  return folder;
}

// The plainest writes of a limit: bytes put into a file with write(2), the disk's write of every
// 8 MiB started as they go, as the system's own writers' byte sink does, so that a sync at the end
// has little left to wait for.
class PlainWrites {
 public:
  static constexpr uint64_t kWriteBackStep = uint64_t{8} << 20;

  explicit PlainWrites(int fd = -1) : fd_(fd) {}
  void reset(int fd) { *this = PlainWrites(fd); }

  // All size bytes, in writes of at most `piece` bytes; false when one failed.
  bool write(const void* data, size_t size, size_t piece = kWriteBackStep) {
    const auto* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_, bytes + done, std::min(size - done, piece));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
      wrote(static_cast<uint64_t>(n));
    }
    return true;
  }
  // The bytes of the file at source, copied by the kernel (copy_file_range, no pass through the
  // process's memory; read and write where the file system cannot); false when one step failed.
  bool copyFrom(const std::string& source) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = true;
    std::vector<char> buffer;
    for (;;) {
      const ssize_t n = ::copy_file_range(in, nullptr, fd_, nullptr, kWriteBackStep, 0);
      if (n > 0) {
        wrote(static_cast<uint64_t>(n));
        continue;
      }
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        buffer.resize(size_t{1} << 20);
        for (ssize_t got; ok && (got = ::read(in, buffer.data(), buffer.size())) != 0;)
          ok = got > 0 && write(buffer.data(), static_cast<size_t>(got));
      } else {
        ok = n == 0;
      }
      break;
    }
    return ::close(in) == 0 && ok;
  }
  uint64_t written() const { return written_; }

 private:
  void wrote(uint64_t bytes) {
    written_ += bytes;
    if (written_ < started_ + kWriteBackStep) return;
    ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }

  int fd_;
  uint64_t written_ = 0;
  uint64_t started_ = 0;
};

// A file a limit stores as the system stores its files, whole under its name or not at all: its
// bytes go into "<path>.tmp" beside it through PlainWrites, then (finish) fsync, close and the
// rename to path, with the folder synced after it where asked. A limit that stores several
// files as a conversion stores its outputs uses storeSideBySide. A file never finished is removed.
class StoredFile {
 public:
  enum class Sync { none, file, fileAndFolder };

  StoredFile() = default;
  StoredFile(StoredFile&& other) noexcept { *this = std::move(other); }
  StoredFile& operator=(StoredFile&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(fd_, other.fd_);
    std::swap(writes_, other.writes_);
    return *this;
  }
  ~StoredFile() { discard(); }

  bool open(const std::filesystem::path& path) {
    discard();
    path_ = path;
    fd_ = ::open(temporary().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    writes_.reset(fd_);
    return fd_ >= 0;
  }
  PlainWrites& writes() { return writes_; }
  // Synced as asked, closed and renamed; false, with the temporary file removed, when a step
  // failed.
  bool finish(Sync sync = Sync::file) {
    if (fd_ < 0) return false;
    bool ok = sync == Sync::none || ::fsync(fd_) == 0;
    ok = ::close(std::exchange(fd_, -1)) == 0 && ok;
    ok = ok && ::rename(temporary().c_str(), path_.c_str()) == 0;
    if (!ok) {
      ::unlink(temporary().c_str());
      return false;
    }
    if (sync != Sync::fileAndFolder) return true;
    const std::filesystem::path parent = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0;
    return ::close(folder) == 0 && synced;
  }

 private:
  std::string temporary() const { return path_.string() + ".tmp"; }
  void discard() {
    if (fd_ < 0) return;
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary().c_str());
  }

  std::filesystem::path path_;
  int fd_ = -1;
  PlainWrites writes_;
};

// Files stored side by side, as a conversion stores its outputs: each on a thread of its own,
// through StoredFile (the write-back of each 8 MiB started as it goes), synced, renamed and its
// folder synced as soon as its own bytes are written. Of the ways of making a set of files durable this one takes the
// disk least time: one thread writing the files one after the other, or syncing them only when
// all are written, leaves the disk idle while it waits for one file. Seconds from the first write
// to the last rename; -1 when one file failed (the others are still stored).
inline double storeSideBySide(const std::vector<std::pair<std::filesystem::path, std::string_view>>& files) {
  std::vector<char> stored(files.size(), 0);
  std::vector<std::thread> threads;
  threads.reserve(files.size());
  const auto begin = Clock::now();
  for (size_t i = 0; i < files.size(); ++i) {
    threads.emplace_back([&files, &stored, i] {
      StoredFile file;
      const auto& [path, bytes] = files[i];
      stored[i] = file.open(path) && file.writes().write(bytes.data(), bytes.size()) &&
                  file.finish(StoredFile::Sync::fileAndFolder);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = secondsSince(begin);
  return std::find(stored.begin(), stored.end(), 0) == stored.end() ? seconds : -1;
}

// One file stored (synced, and its folder too with syncFolder) from the bytes of memory pieces,
// one after the other.
inline bool writeDurably(const std::filesystem::path& path, const std::vector<std::pair<const void*, size_t>>& pieces,
                         bool syncFolder) {
  StoredFile file;
  if (!file.open(path)) return false;
  for (const auto& [data, size] : pieces)
    if (!file.writes().write(data, size)) return false;
  return file.finish(syncFolder ? StoredFile::Sync::fileAndFolder : StoredFile::Sync::file);
}

// One file stored (synced, and its folder too with syncFolder) from the bytes of the files at
// sources, one after the other.
inline bool copyDurably(const std::filesystem::path& path, const std::vector<std::string>& sources, bool syncFolder) {
  StoredFile file;
  if (!file.open(path)) return false;
  for (const std::string& source : sources)
    if (!file.writes().copyFrom(source)) return false;
  return file.finish(syncFolder ? StoredFile::Sync::fileAndFolder : StoredFile::Sync::file);
}

// The resident set of the process now, in MiB.
inline double residentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The largest resident set of the process so far, in MiB.
inline double peakResidentMiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Starts the process's peak resident set over from the present one, so that a peak read later
// shows one part of the run; false where Linux lacks it.
inline bool resetPeakResident() {
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (clear == nullptr) return false;
  const bool written = std::fputs("5", clear) >= 0;
  return std::fclose(clear) == 0 && written;
}

// The process's peak resident set since the start or the last resetPeakResident, in MiB.
inline double peakResidentSinceResetMiB() {
  double kib = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) break;
    std::fclose(status);
  }
  return kib / 1024;
}

}  // namespace benchsupport

// Kept out of line, so that the compiler pairs each new expression with these and not with the
// malloc and free inside them. The timed loops run on one thread: a plain load and store keeps
// the count without a locked add, which would cost more than the allocation it counts.
[[gnu::noinline]] void* operator new(std::size_t size) {
  auto& count = benchsupport::heapAllocations;
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms as well: the standard library's temporary buffers (std::stable_sort) take
// their memory through them and give it back through the plain delete below.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
