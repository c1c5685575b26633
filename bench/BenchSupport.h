#pragma once

// What every benchmark program shares: a count of its heap allocations and the limit, ratio and
// target counters that scripts/bench.sh tabulates. Each program includes this header from its one
// source file; the allocation functions are defined here for that reason (one definition per
// program, a second inclusion fails to link).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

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
