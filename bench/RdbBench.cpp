// Loading a large reference database into the in-memory wrapper, and queries over it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
      b.CAN_CANextData = i % 3 == 0 ? "01,02,05" : "03";
      b.MOST25Data = i % 4 == 0 ? "Ctr,Sync" : "Ctr,Async";
    }
    db.insert(blocks, true);
    db.closeDb();
    // The clean-up runs after this function's string is destroyed: it keeps its own copy.
    static char removeAtExit[4096];
    if (p.size() < sizeof removeAtExit) {
      p.copy(removeAtExit, p.size());
      std::atexit([] { ::unlink(removeAtExit); });
    }
    return p;
  }();
  return path;
}

// The limit beside the rates: rows per second of a bare SELECT over the same table with the
// sqlite3 library alone, every column read as text (best of three runs).
double bareSelectRowsPerSecond(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) break;
    const auto start = std::chrono::steady_clock::now();
    size_t rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      }
      ++rows;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
    if (took.count() > 0) best = std::max(best, static_cast<double>(rows) / took.count());
  }
  sqlite3_close(db);
  return best;
}

void BM_LoadIntoWrapper(benchmark::State& state) {
  const std::string& path = databasePath();
  state.counters["limit_bare_select_rows/s"] = bareSelectRowsPerSecond(path, "SELECT * FROM TraceBlockTbl");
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
  // The limit: a plain copy of the whole list, the work a selection does at most.
  double copyRate = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const RdbTraceBlockTbl all = wrapper.getTraceBlockTbl();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(all.data());
    if (took.count() > 0) copyRate = std::max(copyRate, static_cast<double>(all.size()) / took.count());
  }
  state.counters["limit_list_copy_blocks/s"] = copyRate;
  for (auto _ : state) {
    RdbTraceBlockTbl selected = wrapper.getTraceBlockTblForTimeSpan(0, kBlocks * 1000000, &channels);
    benchmark::DoNotOptimize(selected.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}
BENCHMARK(BM_WrapperTimeSpanWithChannels)->Unit(benchmark::kMillisecond);

void BM_DatabaseChannelQuery(benchmark::State& state) {
  ReferenceDb db(0);
  db.openDb(databasePath(), true, false, "");
  const ReferenceDb::ChannelList channels{{BUSID_CAN, 5}, {BUSID_MOST25, 2}};
  const std::string sameQuery = "SELECT * FROM TraceBlockTbl WHERE (DataEndTimeUTC>=0 AND DataStartTimeUTC<=" +
                                std::to_string(kBlocks * 1000000) + ") AND (" +
                                ReferenceDb::getChannelsSqlQuery(channels) + ")";
  state.counters["limit_bare_select_rows/s"] = bareSelectRowsPerSecond(databasePath(), sameQuery.c_str());
  int64_t rows = 0;
  for (auto _ : state) {
    RdbTraceBlockTbl selected;
    db.getTraceBlockTbl(0, kBlocks * 1000000, selected, channels);
    rows += static_cast<int64_t>(selected.size());
    benchmark::DoNotOptimize(selected.size());
  }
  // Rows returned, as the limit counts them.
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_DatabaseChannelQuery)->Unit(benchmark::kMillisecond);

}  // namespace
