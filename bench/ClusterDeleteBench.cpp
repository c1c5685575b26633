// Cluster deletion's mapping of cluster blocks onto the members' own database ids, beside a
// stable sort by id of the same collected blocks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "device/ClusterSpanMapper.h"
#include "rdb/RdbTraceBlockTbl.h"

namespace {

constexpr int kMembers = 3;
constexpr uint64_t kClusterBlocks = 100000;
constexpr uint64_t kBlocksPerSection = 250;
constexpr double kMappingTarget = 2.0;

struct ClusterData {
  std::vector<std::shared_ptr<const RdbTraceBlockTbl>> members;
  RdbTraceBlockTbl cluster;
  // The members' twins of the cluster blocks, in cluster order: what the mapping collects.
  std::vector<RdbTraceBlock> collected;
};

// Three members recording side by side: sections of 250 blocks on four modules, file names that
// repeat across sections (each section has a folder of its own), ids shared with the events
// (gaps between sections), slaves a few milliseconds off the master. The cluster table holds
// every member's blocks tagged with its number and shifted by its offset, ordered by time.
ClusterData makeCluster() {
  const char* const modules[] = {"CAN_1", "LIN_2", "CAN_3", "FlexRay_1"};
  ClusterData d;
  std::vector<RdbTraceBlockTbl> own(kMembers);
  const uint64_t perMember = kClusterBlocks / kMembers + 1;
  for (int m = 0; m < kMembers; ++m) {
    uint64_t id = 1;
    uint64_t time = 1700000000000000ull + static_cast<uint64_t>(m) * 1300;
    const int64_t offset = m == 0 ? 0 : m * 4100 - 7000;
    for (uint64_t b = 0; b < perMember; ++b) {
      if (b % kBlocksPerSection == 0) id += 3;  // start-up, offset and shutdown events
      RdbTraceBlock block;
      block.DataBaseEntryId = id++;
      if (b % 17 == 0) ++id;  // a marker between blocks
      block.LoggerModuleName = RdbText(modules[b % 4]);
      block.FilePath = RdbText("data/" + std::to_string(b / kBlocksPerSection) + "/");
      block.FileName = std::string(modules[b % 4]) + "_" + std::to_string(b % kBlocksPerSection) + ".qdt";
      block.DataStartTimeUTC = time;
      time += 990000 + (b * 7919) % 20000;
      block.DataEndTimeUTC = time;
      own[static_cast<size_t>(m)].push_back(block);

      RdbTraceBlock tagged = block;
      tagged.LoggerModuleName = RdbText(block.LoggerModuleName.str() + "|" + std::to_string(100 + m));
      tagged.DataStartTimeUTC = block.DataStartTimeUTC + static_cast<uint64_t>(offset);
      tagged.DataEndTimeUTC = block.DataEndTimeUTC + static_cast<uint64_t>(offset);
      tagged.setQlxTimeOffset(offset);
      d.cluster.push_back(tagged);
      d.collected.push_back(block);
    }
  }
  // Cluster order is time order over the members; the twins follow it.
  std::vector<size_t> order(d.cluster.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return d.cluster[a].DataStartTimeUTC < d.cluster[b].DataStartTimeUTC;
  });
  order.resize(kClusterBlocks);
  RdbTraceBlockTbl cluster;
  std::vector<RdbTraceBlock> collected;
  uint64_t clusterId = 1;
  for (const size_t i : order) {
    cluster.push_back(d.cluster[i]);
    cluster.back().DataBaseEntryId = clusterId++;
    collected.push_back(d.collected[i]);
  }
  d.cluster = std::move(cluster);
  d.collected = std::move(collected);
  for (auto& table : own) d.members.push_back(std::make_shared<const RdbTraceBlockTbl>(std::move(table)));
  return d;
}

void BM_ClusterDeleteMapping(benchmark::State& state) {
  const ClusterData data = makeCluster();
  double mapSeconds = 0;
  double sortSeconds = 0;
  size_t spans = 0;
  for (auto _ : state) {
    std::vector<RdbTraceBlock> toSort = data.collected;
    const auto t0 = std::chrono::steady_clock::now();
    ClusterSpanMapper mapper;
    for (int m = 0; m < kMembers; ++m) mapper.addMember(static_cast<uint32_t>(100 + m), data.members[static_cast<size_t>(m)]);
    mapper.map(data.cluster);
    const auto t1 = std::chrono::steady_clock::now();
    std::stable_sort(toSort.begin(), toSort.end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
      return a.DataBaseEntryId < b.DataBaseEntryId;
    });
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(toSort.data());
    spans = 0;
    for (size_t m = 0; m < mapper.memberCount(); ++m) spans += mapper.spansOf(m).size();
    const double mapped = std::chrono::duration<double>(t1 - t0).count();
    mapSeconds += mapped;
    sortSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mapped);
  }
  if (spans == 0) state.SkipWithError("no spans mapped");
  state.counters["spans"] = static_cast<double>(spans);
  const double items = static_cast<double>(kClusterBlocks) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(items));
  // The limit: a stable sort by id of the same collected blocks.
  benchsupport::reportLimit(state, sortSeconds > 0 ? items / sortSeconds : 0, mapSeconds > 0 ? items / mapSeconds : 0,
                            kMappingTarget);
}
BENCHMARK(BM_ClusterDeleteMapping)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace
