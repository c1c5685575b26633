// The client's selection of the blocks of a conversion (selectTraceFiles: the reference
// database's queries for the set's channels, the sorting into kinds and modules, the spans'
// markers written as an events block) beside the reference database's own queries of the same
// spans alone, in the same run on the same rows:
//   BM_SelectTraceFiles   limit: the block and event queries of every span
// The rows: 40000 blocks of six modules (four CAN modules naming one or two of four channels,
// a camera and an audio module), one marker in 20 blocks, over 11 hours; the set converts two of
// the CAN channels and the camera in eight spans. Rates are blocks of the database per second.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "client/KRNXClient.h"
#include "client/LibraryStartup.h"
#include "client/base/LibraryTempFolder.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/ClusterTestSupport.h"
#include "device/DeviceInterface.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace clientselectionbench {

namespace fs = std::filesystem;

constexpr uint64_t kStart = 1700000000000000;
constexpr size_t kBlocks = 40000;
constexpr uint64_t kBlockLength = 6000000;  // 6 s, a module's blocks side by side with the others'
constexpr size_t kSpans = 8;

struct Rows {
  RdbTraceBlockTbl blocks;
  RdbEventTbl events;
  uint64_t end = 0;
};

const Rows& rows() {
  static const Rows r = [] {
    Rows d;
    std::mt19937_64 rng(20261219);
    const char* modules[] = {"can0Logger0", "can1Logger0", "can2Logger0", "can3Logger0", "LOG1", "audioLogger0"};
    const char* canTexts[] = {"0", "1", "0,2", "1,3", "2", "3"};
    uint64_t id = 1;
    uint64_t t = kStart;
    for (size_t i = 0; i < kBlocks; ++i) {
      const size_t module = i % 6;
      if (module == 0) t += kBlockLength;
      RdbTraceBlock b;
      b.DataBaseEntryId = id++;
      b.LoggerModuleName = modules[module];
      b.FilePath = std::string(modules[module]) + "/";
      b.FileName = std::string(modules[module]) + "_Block" + std::to_string(i) + ".qdt";
      b.DataStartTimeUTC = t;
      b.DataEndTimeUTC = t + kBlockLength - 1 - rng() % 1000;
      b.DataSize = b.DataFileSize = 1000000 + rng() % 1000000;
      b.TimeZone = "UTC0";
      if (module < 4) b.CAN_CANextData = canTexts[rng() % 6];
      if (module == 4) b.CameraData = "0";
      if (module == 5) b.AudioData = "00";
      d.blocks.push_back(b);
      if (i % 20 == 7) {
        RdbEvent e;
        e.DataBaseEntryId = id++;
        e.Type = EVENT_MARKER;
        e.EventTimeUTC = t + rng() % kBlockLength;
        e.EventTimeZone = "UTC0";
        d.events.push_back(e);
      }
    }
    d.end = t + kBlockLength;
    return d;
  }();
  return r;
}

// Eight spans of an hour each, the later ones overlapping the one before by a quarter.
std::vector<std::pair<uint64_t, uint64_t>> spans() {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const uint64_t hour = 3600000000ULL;
  for (size_t k = 0; k < kSpans; ++k) {
    const uint64_t start = kStart + k * hour * 3 / 4 + hour / 10;
    out.emplace_back(start, start + hour);
  }
  return out;
}

void BM_SelectTraceFiles(benchmark::State& state) {
  static std::once_flag once;
  std::call_once(once, [] { libraryStartup(); });
  const fs::path scratch = benchsupport::scratchFolder("client_selection_bench");
  LibraryTempFolder::set((scratch / "lib").string() + "/");
  const std::string folder =
      clustertest::makeMemberFolderSet((scratch / "member").string() + "/", "77", "4.2.0.901", 1, {}, 2);
  KRNXClient* client = KRNXClient::create("");
  client->setOfflineData(folder.c_str());
  client->initialize();
  RdbWrapper* rdb = client->session().deviceInterface()->getRdbWrapper();
  rdb->setTables(rows().blocks, rows().events);

  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 1, 1, 0, false, 0);
  set.addChannel(CH_CAN, 3, "BLF", 1, 1, 0, false, 0);
  set.addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 1, 1, 0, false, 0);
  for (const auto& [start, end] : spans()) set.addTimeSpan(start, end, 0);
  IWrapper::ChannelPtrList channels;
  for (const auto& info : set.getChannels()) channels.push_back(&info.channel);
  for (const auto& info : set.getCameraChannels()) channels.push_back(&info.channel);

  // The limit: the queries alone, each span's blocks and events, repeated for a steady figure.
  double querySeconds = 0;
  size_t queried = 0;
  constexpr int kQueryRounds = 20;
  for (int round = 0; round < kQueryRounds; ++round) {
    const auto begin = std::chrono::steady_clock::now();
    for (const auto& [start, end] : spans()) {
      queried += rdb->getTraceBlockTblForTimeSpan(start, end, &channels).size();
      queried += rdb->getEventTblForTimeSpan(start, end).size();
    }
    querySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  benchmark::DoNotOptimize(queried);

  size_t selected = 0;
  double selectSeconds = 0;
  for (auto _ : state) {
    ConversionSet work = set;
    const auto begin = std::chrono::steady_clock::now();
    const TraceFileSelection selection = client->selectTraceFiles(work);
    selectSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    for (const RdbTraceBlockTbl& list : selection.blockTables) selected += list.size();
  }
  benchmark::DoNotOptimize(selected);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
  const double rate = selectSeconds > 0 ? static_cast<double>(state.iterations() * kBlocks) / selectSeconds : 0;
  const double limit = static_cast<double>(kBlocks) * kQueryRounds / querySeconds;
  state.counters["blocks_per_s"] = rate;
  benchsupport::reportLimit(state, limit, rate);
  client->release();
  LibraryTempFolder::set("");
}

}  // namespace clientselectionbench

BENCHMARK(clientselectionbench::BM_SelectTraceFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
