// Loading a large reference database into the in-memory wrapper, and queries over it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "device/Channel.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"

namespace {

constexpr uint64_t kBlocks = 100000;

// One database of kBlocks trace blocks, written once per process.
const std::string& databasePath() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() /
                           ("rdb_bench_" + std::to_string(::getpid()) + ".sqlite")).string();
    std::filesystem::remove(p);
    ReferenceDb db(0);
    db.openDb(p, false, true, "");
    RdbEventTbl events(1);
    events[0].Type = EVENT_STARTUP;
    db.insert(events, true);
    RdbTraceBlockTbl blocks(kBlocks);
    for (uint64_t i = 0; i < kBlocks; ++i) {
      RdbTraceBlock& b = blocks[i];
      b.LoggerModuleName = i % 2 == 0 ? "CAN_1" : "client0";
      b.FilePath = "data/";
      b.FileName = "block" + std::to_string(i) + ".qdt";
      b.DataStartTimeUTC = i * 1000000;
      b.DataEndTimeUTC = i * 1000000 + 999999;
      b.CAN_CANextData = i % 3 == 0 ? "1,2,5" : "3";
      b.MOST25Data = "Ctr,Async";
    }
    db.insert(blocks, true);
    db.closeDb();
    std::atexit([] { std::filesystem::remove(databasePath()); });
    return p;
  }();
  return path;
}

void BM_LoadIntoWrapper(benchmark::State& state) {
  const std::string& path = databasePath();
  for (auto _ : state) {
    RdbWrapper wrapper(nullptr);
    benchmark::DoNotOptimize(wrapper.initialiseFromRdbFile(path, true, "/var/opt/ostrelin/data/", 0));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}
BENCHMARK(BM_LoadIntoWrapper)->Unit(benchmark::kMillisecond);

void BM_WrapperTimeSpanWithChannels(benchmark::State& state) {
  RdbWrapper wrapper(nullptr);
  wrapper.initialiseFromRdbFile(databasePath(), true, "", 0);
  Channel can5(BUSID_CAN, 2, 5);
  const IWrapper::ChannelPtrList channels{&can5};
  for (auto _ : state) {
    RdbTraceBlockTbl selected = wrapper.getTraceBlockTblForTimeSpan(0, kBlocks * 1000000, &channels);
    benchmark::DoNotOptimize(selected.size());
  }
}
BENCHMARK(BM_WrapperTimeSpanWithChannels)->Unit(benchmark::kMillisecond);

void BM_DatabaseChannelQuery(benchmark::State& state) {
  ReferenceDb db(0);
  db.openDb(databasePath(), true, false, "");
  for (auto _ : state) {
    RdbTraceBlockTbl selected;
    db.getTraceBlockTbl(0, kBlocks * 1000000, selected, {{BUSID_CAN, 5}, {BUSID_MOST25, 2}});
    benchmark::DoNotOptimize(selected.size());
  }
}
BENCHMARK(BM_DatabaseChannelQuery)->Unit(benchmark::kMillisecond);

}  // namespace
