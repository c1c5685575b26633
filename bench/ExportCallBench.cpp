// A call through the exported interface (handle check, then the interface call) beside the same
// call on the client interface, on the same clients in the same run. The export's overhead per
// call is reported in nanoseconds; the target is under 50 ns.

#include <benchmark/benchmark.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "client/IKRNXClient.h"
#include "client/LibraryStartup.h"

namespace {

constexpr int kClients = 8;
constexpr int kCallsPerRound = 4096;
constexpr double kOverheadTargetNs = 50.0;

// A host with a few clients asks each of them in turn.
void BM_ExportCall(benchmark::State& state) {
  libraryStartup();
  std::vector<IKRNXClient*> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(getKRNXClient(nullptr));
  using Clock = std::chrono::steady_clock;
  Clock::duration throughExport{}, direct{};
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) benchmark::DoNotOptimize(getInstanceName(clients[i % kClients]));
    auto middle = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) benchmark::DoNotOptimize(clients[i % kClients]->getInstanceName());
    auto end = Clock::now();
    throughExport += middle - start;
    direct += end - middle;
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRound;
  const double exportNs = std::chrono::duration<double, std::nano>(throughExport).count() / calls;
  const double directNs = std::chrono::duration<double, std::nano>(direct).count() / calls;
  state.counters["export_ns"] = exportNs;
  state.counters["interface_ns"] = directNs;
  state.counters["overhead_ns"] = exportNs - directNs;
  state.counters["overhead_target_ns"] = kOverheadTargetNs;
  benchsupport::reportLimit(state, 1e9 / directNs, 1e9 / exportNs);
  for (IKRNXClient* client : clients) release(client);
  libraryShutdown();
}
BENCHMARK(BM_ExportCall);

}  // namespace
