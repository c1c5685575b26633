// A call through the exported interface (handle check, then the interface call) beside the same
// call on the client interface, on the same clients in the same run. The export's overhead per
// call is reported in nanoseconds; the target is under 50 ns.
//
// The calls are ones that take no client lock (the instance name and number, the seed-and-key
// error type of the second view), so that what differs is the export's own work. With several
// host threads, each asking clients of its own, the handle checks of the threads meet in the
// table of live handles.

#include <benchmark/benchmark.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "client/IKRNXClient.h"
#include "client/IKRNXFunctions.h"
#include "client/LibraryStartup.h"

namespace {

constexpr int kClientsPerThread = 8;
constexpr int kCallsPerRound = 4096;
constexpr double kOverheadTargetNs = 50.0;

// The clients of every thread of a run, made by the first thread before any thread measures.
std::vector<KRNXClientInterfaces>& clients() {
  static std::vector<KRNXClientInterfaces> all;
  return all;
}

// A host asks its clients in turn, a round through the exports, then the same round on the
// interfaces; within a round the three calls take turns.
void BM_ExportCall(benchmark::State& state) {
  if (state.thread_index() == 0) {
    libraryStartup();
    for (int i = 0; i < kClientsPerThread * state.threads(); ++i) clients().push_back(getKRNXClient3(nullptr, nullptr));
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration throughExport{}, direct{};
  const size_t first = static_cast<size_t>(state.thread_index()) * kClientsPerThread;
  for (auto _ : state) {
    const std::vector<KRNXClientInterfaces>& mine = clients();
    auto start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      const KRNXClientInterfaces& c = mine[first + static_cast<size_t>(i % kClientsPerThread)];
      switch (i % 3) {
        case 0:
          benchmark::DoNotOptimize(getInstanceName(c.client));
          break;
        case 1:
          benchmark::DoNotOptimize(getInstanceId(c.client));
          break;
        default:
          benchmark::DoNotOptimize(getSeedKeyErrorType(c.functions));
          break;
      }
    }
    auto middle = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) {
      const KRNXClientInterfaces& c = mine[first + static_cast<size_t>(i % kClientsPerThread)];
      switch (i % 3) {
        case 0:
          benchmark::DoNotOptimize(c.client->getInstanceName());
          break;
        case 1:
          benchmark::DoNotOptimize(c.client->getInstanceId());
          break;
        default:
          benchmark::DoNotOptimize(c.functions->getSeedKeyErrorType());
          break;
      }
    }
    auto end = Clock::now();
    throughExport += middle - start;
    direct += end - middle;
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRound;
  const double exportNs = std::chrono::duration<double, std::nano>(throughExport).count() / calls;
  const double directNs = std::chrono::duration<double, std::nano>(direct).count() / calls;
  // Per thread, averaged over the threads.
  const auto perThread = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgThreads); };
  state.counters["export_ns"] = perThread(exportNs);
  state.counters["interface_ns"] = perThread(directNs);
  state.counters["overhead_ns"] = perThread(exportNs - directNs);
  state.counters["overhead_target_ns"] = perThread(kOverheadTargetNs);
  state.counters["limit"] = perThread(1e9 / directNs);
  state.counters["ratio"] = perThread(exportNs > 0 ? exportNs / directNs : 0);
  if (state.thread_index() == 0) {
    for (const KRNXClientInterfaces& c : clients()) release(c.client);
    clients().clear();
    libraryShutdown();
  }
}
BENCHMARK(BM_ExportCall)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
