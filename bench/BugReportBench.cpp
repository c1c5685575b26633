// The copy a bug report makes, beside the limit measured in the same run on the same files:
// their bytes stored as one file the plainest durable way (copied by the kernel under a
// temporary name, the disk's write started every 8 MiB, synced, renamed), as the report syncs
// its archive before it takes its name. The goal is at least half of that rate (ratio at most
// 2). Beside it, `cp` of the same files into a fresh folder, which leaves them in the page
// cache (cp_limit, ratio_to_cp). Peak RSS is printed too: trace files pass through the archive
// in fixed-size buffers, so memory stays far below the bytes copied.
//
//   BM_BugReportArchiveCopy   a member finishes a full report over the logger's archive (its
//                             entries copied as stored, without recompression)
//   BM_BugReportTraceFiles    trace files added to a report part as the report adds them
//
// Set-up (the files) stays outside the timed loop; the logger's archive is put back between runs
// with the timer paused, as the report renames it to the target. The durable copy and `cp` run
// after every timed run, with the timer paused: all meet the same page cache, which a single
// copy on a quiet cache before the loop did not (it flattered the limit). Each starts with
// nothing of the others waiting to be written back, and the ratio is the median of the runs'
// own ratios, so that one run that met others' write-back on the shared disk does not move it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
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

  // Seconds the limit takes to store the files' bytes durably as one file (removed after); 0
  // when that failed.
  double durableSeconds(const std::vector<std::string>& files) const {
    const fs::path target = root_ / "durable.zip";
    fs::remove(target);
    settleDisk();
    const auto start = Clock::now();
    const bool stored = benchsupport::copyDurably(target, files, false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(target);
    settleDisk();
    return stored ? seconds : 0;
  }

  // Nothing waiting to be written back: the next step does not pay for the one before.
  void settleDisk() const {
    const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
  }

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

// The figures of a row: its rate, the durable copy's as its limit, cp's beside them.
struct Figures {
  double seconds = 0;
  double durable = 0;
  double cp = 0;
  std::vector<double> ratios;
  std::vector<double> cpRatios;

  // One run of the row, then the limit and cp on the same files; false when the limit failed.
  bool add(double took, const BugReportFiles& f, const std::vector<std::string>& sources) {
    const double limit = f.durableSeconds(sources);
    const double copied = f.cpSeconds(sources);
    if (limit <= 0) return false;
    seconds += took;
    durable += limit;
    cp += copied;
    ratios.push_back(took / limit);
    if (copied > 0) cpRatios.push_back(took / copied);
    return true;
  }

  void report(benchmark::State& state, uint64_t bytes) {
    const double copied = static_cast<double>(bytes * state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    benchsupport::reportLimit(state, durable > 0 ? copied / durable : 0, seconds > 0 ? copied / seconds : 0, 2);
    state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
    state.counters["cp_limit"] = cp > 0 ? copied / cp : 0;
    state.counters["ratio_to_cp"] = benchsupport::medianOf(std::move(cpRatios));
    state.counters["peak_rss_MiB"] = benchsupport::peakResidentMiB();
  }
};

void BM_BugReportArchiveCopy(benchmark::State& state) {
  const BugReportFiles& f = files();
  const LogInstance log("bench", "bugreport");
  QLXMember member(&log, LoggerConnectionInfo{});
  member.setOfflineOnly(true);
  member.setTempDirectory(f.work(""));
  const std::string local = f.work("bugreport.zip");
  const uint64_t bytes = fs::file_size(f.loggerArchive());
  Figures figures;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.loggerArchive(), local, fs::copy_options::overwrite_existing);
    std::string target = f.work("report.zip");
    fs::remove(target);
    f.settleDisk();
    state.ResumeTiming();
    const auto start = Clock::now();
    if (member.finishBugReport(local, 0, 0, 0, target) != 1) state.SkipWithError("report failed");
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    if (!figures.add(took, f, {f.loggerArchive()})) state.SkipWithError("the durable copy failed");
    state.ResumeTiming();
  }
  figures.report(state, bytes);
}

void BM_BugReportTraceFiles(benchmark::State& state) {
  const BugReportFiles& f = files();
  uint64_t bytes = 0;
  for (const std::string& t : f.traces()) bytes += fs::file_size(t);
  Figures figures;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(f.work("part.zip"));
    f.settleDisk();
    state.ResumeTiming();
    const auto start = Clock::now();
    platform::ArchiveZipWriter zip(QLXMember::kBugReportZipLevel);
    bool ok = zip.open(f.work("part.zip"), true);
    for (const std::string& t : f.traces()) ok = ok && zip.addFile("data/" + fs::path(t).filename().string(), t, 0);
    ok = ok && zip.close();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) state.SkipWithError(zip.error().c_str());
    state.PauseTiming();
    if (!figures.add(took, f, f.traces())) state.SkipWithError("the durable copy failed");
    state.ResumeTiming();
  }
  figures.report(state, bytes);
  state.counters["copied_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

BENCHMARK(BM_BugReportArchiveCopy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BugReportTraceFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
