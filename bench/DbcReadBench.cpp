// The DBC reader on a generated file of 5,000 messages with 10 signals each (both byte orders,
// signed and unsigned, scaled, with units, receivers, multiplexed messages, comments, value
// descriptions and float types), beside a plain line split and number parse of the same text;
// and the peak memory of a database loaded from a large file of that mix and from one of a
// million short signal lines, beside the file's size.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "DbcBenchText.h"
#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "busdb/DbcParserReport.h"

namespace {

constexpr int kMessages = 5000;
constexpr int kSignalsPerMessage = 10;
constexpr double kTargetRatio = 4.0;

const std::string& dbcText() {
  static const std::string text = dbcbenchtext::makeDbcText(kMessages);
  return text;
}

// The limit: every line split into tokens at blanks and punctuation, each number parsed.
double plainSplit(std::string_view text) {
  double sum = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
        double v = 0;
        const auto r = std::from_chars(line.data() + i, line.data() + line.size(), v);
        if (r.ec == std::errc()) {
          sum += v;
          i = size_t(r.ptr - line.data());
          continue;
        }
      }
      ++i;
    }
    pos = end + 1;
  }
  return sum;
}

void BM_DbcRead(benchmark::State& state) {
  const std::string& text = dbcText();
  double readSeconds = 0, splitSeconds = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CanDBMessage>> messages;
    DbcReadReport report;
    const uint64_t before = benchsupport::allocations();
    const auto t0 = std::chrono::steady_clock::now();
    parseDbcText(text, messages, report);
    const auto t1 = std::chrono::steady_clock::now();
    allocations += benchsupport::allocations() - before;
    benchmark::DoNotOptimize(messages.data());
    if (messages.size() != size_t(kMessages) || report.errors + report.warnings != 0) {
      state.SkipWithError(report.problems.empty() ? "messages missing" : report.problems[0].text.c_str());
      break;
    }
    state.PauseTiming();
    messages.clear();
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plainSplit(text));
    const auto t3 = std::chrono::steady_clock::now();
    state.ResumeTiming();
    readSeconds += std::chrono::duration<double>(t1 - t0).count();
    splitSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double signals = double(state.iterations()) * kMessages * kSignalsPerMessage;
  state.SetItemsProcessed(int64_t(signals));
  state.counters["MB_per_s"] = readSeconds > 0 ? double(text.size()) * double(state.iterations()) / readSeconds / 1e6 : 0;
  state.counters["allocs_per_item"] = double(allocations) / signals;
  benchsupport::reportLimit(state, splitSeconds > 0 ? signals / splitSeconds : 0,
                            readSeconds > 0 ? signals / readSeconds : 0, kTargetRatio);
}
BENCHMARK(BM_DbcRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The resident set's high-water mark of the process in MiB, and its reset, from the kernel's
// records of this process.
double highWaterMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

bool resetHighWater() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return bool(clear.flush());
}

// Memory of a database loaded from a file of 30 to 40 MB (0: the mix above with 30,000
// messages, 1: short lines), from the moment before the load to the end of it: the peak
// resident set above the set before, beside the file's own size (the least a reader holding
// the whole text needs).
void BM_DbcLoadMemory(benchmark::State& state) {
  constexpr double kMemoryTarget = 4.0;
  const std::string path = (benchsupport::scratchFolder("dbc_read_bench") / "large.dbc").string();
  double fileMiB = 0;
  {
    const std::string text = state.range(0) == 0 ? dbcbenchtext::makeDbcText(30000) : dbcbenchtext::shortLinesText();
    std::ofstream(path, std::ios::binary) << text;
    fileMiB = double(text.size()) / (1 << 20);
  }
  double peakMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Memory freed by an earlier run goes back to the system first, so that this load cannot
    // hide in it.
    ::malloc_trim(0);
    if (!resetHighWater()) {
      state.SkipWithError("the high-water mark cannot be reset here");
      break;
    }
    const double before = benchsupport::residentMiB();
    state.ResumeTiming();
    {
      CanDataBase db;
      if (!db.loadFile(path)) {
        state.SkipWithError("the file did not load");
        break;
      }
      benchmark::DoNotOptimize(db.getMessages().size());
      state.PauseTiming();
      peakMiB = std::max(peakMiB, highWaterMiB() - before);
      state.counters["held_MiB"] = benchsupport::residentMiB() - before;
      state.ResumeTiming();
    }
  }
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_MiB"] = peakMiB;
  state.counters["memory_ratio"] = fileMiB > 0 ? peakMiB / fileMiB : 0;
  state.counters["memory_target"] = kMemoryTarget;
}
BENCHMARK(BM_DbcLoadMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
