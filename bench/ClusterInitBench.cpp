// Member initialisation of a cluster of three simulated loggers, all members in parallel.
//
// The limit, measured in the same iteration on the same loggers: each member initialised alone,
// one after another, the slowest of them taken. Goal: the parallel run takes at most 1.3 times
// the slowest single member (ratio at most 1.3). The loggers answer the required-versions and
// database requests 150 ms late, as loggers on a busy network do, so that a serial walk would
// show as three times the single member.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/HiddenSettings.h"
#include "device/ClusterTestSupport.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXMember.h"
#include "support/TempDir.h"

namespace {

using ClusterInitBenchClock = std::chrono::steady_clock;

constexpr int kClusterInitBenchLatencyMs = 150;

double clusterInitBenchSeconds(ClusterInitBenchClock::time_point start) {
  return std::chrono::duration<double>(ClusterInitBenchClock::now() - start).count();
}

// A logger with its own database of 40 blocks and everything a full initialisation downloads.
std::vector<clustertest::LoggerSpec> clusterInitBenchLoggers(const testsupport::TempDir& dir) {
  std::vector<clustertest::LoggerSpec> specs;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::pair<uint64_t, std::string>> blocks;
    for (int b = 0; b < 40; ++b) blocks.emplace_back(2 + b, "m" + std::to_string(i) + "_" + std::to_string(b) + ".qdt");
    const std::string rdb =
        membertest::makeRdb(dir.file("logger" + std::to_string(i) + "/rdb.sqlite"), 1, blocks, 2 + blocks.size());
    const std::string late = "after " + std::to_string(kClusterInitBenchLatencyMs) + " ";
    clustertest::LoggerSpec spec;
    spec.mainboardNumber = std::to_string(12 + i);
    spec.extraRules = membertest::initialisationRules(dir, "", rdb) + "request 0x08 error 1 busy\n" +
                      "request 0x2f " + late + "ok " + membertest::text16("") + "\n" +
                      "request 0x09 " + late + "prepare 1 /tmp/rdb.sqlite from " + rdb + "\n";
    specs.push_back(spec);
  }
  return specs;
}

void BM_ClusterMemberInitialisation(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("hidden.ini"), "recoverCorruptFiles=false\n");
  setHiddenSettingsFilePath(dir.file("hidden.ini"));
  {
    clustertest::SimCluster cluster(clusterInitBenchLoggers(dir));
    QLXDeviceInterface& device = cluster.device();
    device.createClusterFolder();
    const std::string folder = device.getTmpImageFolder();
    std::filesystem::create_directories(folder);

    double parallelTotal = 0;
    double slowestTotal = 0;
    int64_t failures = 0;
    for (auto _ : state) {
      double slowest = 0;
      for (size_t i = 0; i < cluster.size(); ++i) {
        const auto start = ClusterInitBenchClock::now();
        if (!cluster.member(i).initOnline(folder, true, static_cast<int32_t>(i + 1))) ++failures;
        const double seconds = clusterInitBenchSeconds(start);
        if (seconds > slowest) slowest = seconds;
      }
      const auto start = ClusterInitBenchClock::now();
      if (!device.initSingleDevices(true)) ++failures;
      const double parallel = clusterInitBenchSeconds(start);
      state.SetIterationTime(parallel);
      parallelTotal += parallel;
      slowestTotal += slowest;
    }
    // Rates in initialisations per second; the ratio is parallel time over slowest single time.
    const double n = static_cast<double>(state.iterations());
    if (parallelTotal > 0 && slowestTotal > 0)
      benchsupport::reportLimit(state, n / slowestTotal, n / parallelTotal, 1.3);
    state.counters["failures"] = static_cast<double>(failures);
  }
  setHiddenSettingsFilePath("");
}
BENCHMARK(BM_ClusterMemberInitialisation)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
