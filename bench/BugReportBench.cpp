// The copy a bug report makes, beside the limit measured in the same run on the same files:
// `cp` of the logger's archive and the trace files into a fresh folder. The goal is at least
// half of cp's rate (ratio at most 2). Peak RSS is printed beside it: trace files pass through
// the archive in fixed-size buffers, so memory stays far below the bytes copied.
//
//   BM_BugReportArchiveCopy   a member finishes a full report over the logger's archive (its
//                             entries copied as stored, without recompression)
//   BM_BugReportTraceFiles    trace files added to a report part as the report adds them
//
// Set-up (the files) stays outside the timed loop; the logger's archive is put back between runs
// with the timer paused, as the report renames it to the target. `cp` runs once after every
// timed run, with the timer paused: both meet the same page cache and the same write-back, which
// a single cp on a quiet cache before the loop did not (it flattered the limit).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "device/QLXMember.h"
#include "platform/ArchiveZipWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kTraceFileSize = 32u << 20;
constexpr int kTraceFiles = 4;

// Bytes shaped like logger data: compressed stretches (random), records with counters and
// time stamps, and text lines. Seeded, so every run sees the same files.
std::string mixedBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(size);
  uint64_t stamp = 1700000000000000ull;
  while (bytes.size() < size) {
    switch (random() % 3) {
      case 0:
        for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
        break;
      case 1:
        for (int i = 0; i < 128; ++i) {
          stamp += 1000 + random() % 50;
          bytes.append(reinterpret_cast<const char*>(&stamp), sizeof stamp);
          const uint32_t id = 0x100 + random() % 16;
          bytes.append(reinterpret_cast<const char*>(&id), sizeof id);
          bytes.append(20, static_cast<char>(random() % 4));
        }
        break;
      default:
        for (int i = 0; i < 64; ++i) bytes += "kernel: usb 1-1: new high-speed device number " + std::to_string(random() % 100) + "\n";
        break;
    }
  }
  bytes.resize(size);
  return bytes;
}

class BugReportFiles {
 public:
  BugReportFiles() {
    char pattern[] = "/tmp/krnx-bugreport-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    fs::create_directories(root_ / "work");
    // The logger's archive: logs, its database and core dumps, deflated as the logger does.
    platform::ArchiveZipWriter zip(6);
    if (!zip.open(loggerArchive(), true)) throw std::runtime_error(zip.error());
    for (int i = 0; i < 12; ++i) {
      const std::string entry = mixedBytes(4u << 20, 100 + static_cast<uint32_t>(i));
      zip.beginEntry("var/log/part" + std::to_string(i) + ".log", 0);
      zip.write(entry.data(), entry.size());
    }
    if (!zip.close()) throw std::runtime_error(zip.error());
    for (int i = 0; i < kTraceFiles; ++i) {
      traces_.push_back((root_ / ("trace" + std::to_string(i) + ".dat")).string());
      std::ofstream(traces_.back(), std::ios::binary) << mixedBytes(kTraceFileSize, 200 + static_cast<uint32_t>(i));
    }
  }
  ~BugReportFiles() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string loggerArchive() const { return (root_ / "logger.zip").string(); }
  std::string work(const std::string& name) const { return (root_ / "work" / name).string(); }
  const std::vector<std::string>& traces() const { return traces_; }

  // Seconds `cp` takes to copy the files into a fresh folder (the copies are removed after).
  double cpSeconds(const std::vector<std::string>& files) const {
    const fs::path target = root_ / "cp";
    fs::remove_all(target);
    fs::create_directories(target);
    std::vector<std::string> args{"cp"};
    for (const std::string& f : files) args.push_back(f);
    args.push_back(target.string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(target);
    return seconds;
  }

 private:
  fs::path root_;
  std::vector<std::string> traces_;
};

const BugReportFiles& files() {
  static const BugReportFiles instance;
  return instance;
}

void BM_BugReportArchiveCopy(benchmark::State& state) {
  const BugReportFiles& f = files();
  double cpTotal = 0;
  const LogInstance log("bench", "bugreport");
  QLXMember member(&log, LoggerConnectionInfo{});
  member.setOfflineOnly(true);
  member.setTempDirectory(f.work(""));
  const std::string local = f.work("bugreport.zip");
  const uint64_t bytes = fs::file_size(f.loggerArchive());
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.loggerArchive(), local, fs::copy_options::overwrite_existing);
    std::string target = f.work("report.zip");
    fs::remove(target);
    state.ResumeTiming();
    const auto start = Clock::now();
    if (member.finishBugReport(local, 0, 0, 0, target) != 1) state.SkipWithError("report failed");
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    cpTotal += f.cpSeconds({f.loggerArchive()});
    state.ResumeTiming();
  }
  const double copied = static_cast<double>(bytes * state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  benchsupport::reportLimit(state, cpTotal > 0 ? copied / cpTotal : 0, seconds > 0 ? copied / seconds : 0, 2);
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
}

void BM_BugReportTraceFiles(benchmark::State& state) {
  const BugReportFiles& f = files();
  double cpTotal = 0;
  uint64_t bytes = 0;
  for (const std::string& t : f.traces()) bytes += fs::file_size(t);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.work("part.zip"));
    state.ResumeTiming();
    const auto start = Clock::now();
    platform::ArchiveZipWriter zip(QLXMember::kBugReportZipLevel);
    bool ok = zip.open(f.work("part.zip"), true);
    for (const std::string& t : f.traces()) ok = ok && zip.addFile("data/" + fs::path(t).filename().string(), t, 0);
    ok = ok && zip.close();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) state.SkipWithError(zip.error().c_str());
    state.PauseTiming();
    cpTotal += f.cpSeconds(f.traces());
    state.ResumeTiming();
  }
  const double copied = static_cast<double>(bytes * state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  benchsupport::reportLimit(state, cpTotal > 0 ? copied / cpTotal : 0, seconds > 0 ? copied / seconds : 0, 2);
  state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  state.counters["copied_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

BENCHMARK(BM_BugReportArchiveCopy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BugReportTraceFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
