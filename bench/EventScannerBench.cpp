// The event-expression scanner over 8 MiB of text, once as one long token and once as a
// realistic mix of signal names, numbers and operators, beside a memcpy of the same bytes. The
// two rates stay close: the work grows with the text, not with the length of one token.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "filter/scanner/eventFlexer.h"

namespace {

constexpr size_t kBytes = 8 << 20;

std::string longToken() { return "CAN.signal" + std::string(kBytes, '7'); }

std::string mixedExpression() {
  static const char* const kParts[] = {"CAN.signal", "LIN.signal", "FLEXRAY.signal", "AI.", "DI.", "RC.F", "GPS.Speed",
                                       "Logger.Timer", "RC.TRG", "x1", "(", ")"};
  static const char* const kOperators[] = {" && ", " || ", " > ", " < ", " == ", "\n"};
  std::mt19937 random(3);
  std::string text;
  while (text.size() < kBytes) {
    const std::string part = kParts[random() % 12];
    text += part;
    if (part.back() == '.' || part.back() == 'l' || part.back() == 'F') text += std::to_string(random() % 4000);
    text += kOperators[random() % 6];
  }
  return text;
}

void scanBench(benchmark::State& state, const std::string& text) {
  double scanSeconds = 0, copySeconds = 0;
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    const auto t0 = benchsupport::Clock::now();
    eventFlexer scan(text);
    benchmark::DoNotOptimize(scan.signalNames.size());
    scanSeconds += benchsupport::secondsSince(t0);
    state.PauseTiming();
    const auto t1 = benchsupport::Clock::now();
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    copySeconds += benchsupport::secondsSince(t1);
    state.ResumeTiming();
  }
  const double bytes = double(text.size()) * double(state.iterations());
  state.SetBytesProcessed(int64_t(bytes));
  benchsupport::reportLimit(state, copySeconds > 0 ? bytes / copySeconds / 1e6 : 0,
                            scanSeconds > 0 ? bytes / scanSeconds / 1e6 : 0);
}

void BM_EventScanLongToken(benchmark::State& state) {
  static const std::string text = longToken();
  scanBench(state, text);
}
BENCHMARK(BM_EventScanLongToken)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventScanMixed(benchmark::State& state) {
  static const std::string text = mixedExpression();
  scanBench(state, text);
}
BENCHMARK(BM_EventScanMixed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
