// Loading a large reference database into the in-memory wrapper, and queries over it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "device/base/Channel.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"


namespace {

constexpr uint64_t kLoadBlocks = 100000;
constexpr double kFilterTarget = 1.5;
constexpr double kLoadTarget = 2.0;

// Texts as loggers write them: mostly "n/a", a few channel lists that change along the recording.
const char* const kCanTexts[] = {"01,02,05", "01,05", "02,05,07", "05"};
const char* const kModules[] = {"CAN_1", "client0", "CAN_1|0", "LIN_2"};

// One database of `count` trace blocks, written once per process and size. Every third block
// lacks CAN channel 5, so a selection of that channel removes scattered blocks.
const std::string& databasePath(uint64_t count) {
  static std::map<uint64_t, std::string> paths;
  auto found = paths.find(count);
  if (found != paths.end()) return found->second;
  const std::string p = (std::filesystem::temp_directory_path() /
                         ("rdb_bench_" + std::to_string(::getpid()) + "_" + std::to_string(count) + ".sqlite"))
                            .string();
  std::filesystem::remove(p);
  ReferenceDb db(0);
  db.openDb(p, false, true, "");
  RdbEventTbl events(1);
  events[0].Type = EVENT_STARTUP;
  db.insert(events, true);
  RdbTraceBlockTbl blocks(count);
  for (uint64_t i = 0; i < count; ++i) {
    RdbTraceBlock& b = blocks[i];
    b.LoggerModuleName = kModules[i % 4 == 1 ? 1 : (i / 7) % 2 == 0 ? 0 : 2];
    b.FilePath = "data/" + std::to_string(i / 1000) + "/";
    b.FileName = "block" + std::to_string(i) + ".qdt";
    b.DataStartTimeUTC = 1700000000000000 + i * 1000000 + (i * 7919) % 1000;
    b.DataEndTimeUTC = b.DataStartTimeUTC + 999000 + (i * 104729) % 1000;
    b.DataFileSize = 4096 + (i * 31) % 65536;
    b.DataSize = b.DataFileSize - 512;
    b.BlockNumber = i;
    b.TimeZone = "CET";
    b.DataStartGPS = i % 5 == 0 ? "48.1351,11.5820" : "n/a";
    b.CAN_CANextData = i % 3 == 0 ? "01,03" : kCanTexts[(i / 11) % 4];
    b.MOST25Data = i % 4 == 0 ? "Ctr,Sync" : "n/a";
    b.LINData = i % 6 == 0 ? "01" : "n/a";
    b.AudioData = i % 97 == 0 ? "00" : "n/a";
    if (i % 50 == 0) b.Comment = "restart " + std::to_string(i);
  }
  db.insert(blocks, true);
  db.closeDb();
  // Removed at exit; the names live as long as the map, which outlives every benchmark.
  if (paths.empty()) {
    std::atexit([] {
      for (const auto& [n, file] : paths) ::unlink(file.c_str());
    });
  }
  return paths.emplace(count, p).first->second;
}

// A bare SELECT over the same table with the sqlite3 library alone, every column read as text:
// the limit of every query here. It runs beside the path in each iteration, so that both see
// the same machine and the ratio of one repetition is not the noise between two moments.
class BareSelect {
 public:
  BareSelect(const std::string& path, std::string sql) : sql_(std::move(sql)) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~BareSelect() { sqlite3_close(db_); }
  BareSelect(const BareSelect&) = delete;
  BareSelect& operator=(const BareSelect&) = delete;

  // One run; adds its rows and seconds to the totals and gives its seconds.
  double run() {
    sqlite3_stmt* stmt = nullptr;
    if (db_ == nullptr || sqlite3_prepare_v2(db_, sql_.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return 0;
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      }
      ++rows_;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
    seconds_ += took.count();
    return took.count();
  }
  double rowsPerSecond() const { return seconds_ > 0 ? static_cast<double>(rows_) / seconds_ : 0; }

 private:
  std::string sql_;
  sqlite3* db_ = nullptr;
  uint64_t rows_ = 0;
  double seconds_ = 0;
};

// A size line of /proc/self/status ("VmHWM:", "VmRSS:"), KiB; 0 when missing.
double statusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::char_traits<char>::length(key), nullptr);
  }
  return 0;
}

// The median of per-iteration ratios (path time / limit time, each pair measured side by side):
// one slow moment of a loaded machine moves it less than it moves a ratio of totals.
double medianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

// Peak resident set of the process since the last reset, KiB.
double peakRssKiB() {
  if (const double peak = statusKiB("VmHWM:"); peak > 0) return peak;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss);
}

// Starts the peak over from the present resident set, so that the peak shows what loading
// needs rather than what writing the database beforehand needed. False where Linux lacks it.
bool resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

void BM_LoadIntoWrapper(benchmark::State& state) {
  const std::string& path = databasePath(kLoadBlocks);
  BareSelect limit(path, "SELECT * FROM TraceBlockTbl");
  const bool peakReset = resetPeakRss();
  const double residentBefore = statusKiB("VmRSS:");
  uint64_t allocations = 0;
  double seconds = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double limitSeconds = limit.run();
    const uint64_t before = benchsupport::allocations();
    const auto start = std::chrono::steady_clock::now();
    RdbWrapper wrapper(nullptr);
    benchmark::DoNotOptimize(wrapper.initialiseFromRdbFile(path, true, "/var/opt/ostrelin/data/", 0));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    allocations += benchsupport::allocations() - before;
    seconds += took.count();
    if (limitSeconds > 0) ratios.push_back(took.count() / limitSeconds);
    state.SetIterationTime(took.count());  // the wrapper's destruction is not loading
  }
  const double items = static_cast<double>(state.iterations() * kLoadBlocks);
  state.SetItemsProcessed(static_cast<int64_t>(items));
  benchsupport::reportLimit(state, limit.rowsPerSecond(), seconds > 0 ? items / seconds : 0, kLoadTarget);
  state.counters["ratio"] = medianRatio(std::move(ratios));
  state.counters["allocs_per_item"] = static_cast<double>(allocations) / items;
  // The peak of the process while loading (the bare SELECT beside it needs little).
  state.counters["peak_rss_kib"] = peakRssKiB();
  state.counters["peak_reset"] = peakReset ? 1 : 0;
  state.counters["rss_before_kib"] = residentBefore;
}
// Enough loads that the median ratio is not one moment's.
BENCHMARK(BM_LoadIntoWrapper)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// A span query that names a channel, against the same query without one: both run in every
// iteration, the unfiltered one first, and only the filtered one is timed as the rate.
void BM_WrapperFilteredQuery(benchmark::State& state) {
  const auto count = static_cast<uint64_t>(state.range(0));
  RdbWrapper wrapper(nullptr);
  wrapper.initialiseFromRdbFile(databasePath(count), true, "", 0);
  const Channel can5(BUSID_CAN, 5, MOSTKIND_UNDEF, "CAN");
  const IWrapper::ChannelPtrList channels{&can5};
  const uint64_t end = ~uint64_t{0};
  double unfiltered = 0;
  double filtered = 0;
  size_t kept = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      const RdbTraceBlockTbl all = wrapper.getTraceBlockTblForTimeSpan(0, end, nullptr);
      benchmark::DoNotOptimize(all.data());
    }
    const auto middle = std::chrono::steady_clock::now();
    {
      const RdbTraceBlockTbl selected = wrapper.getTraceBlockTblForTimeSpan(0, end, &channels);
      kept = selected.size();
      benchmark::DoNotOptimize(selected.data());
    }
    const auto stop = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limitTook = middle - start;
    const std::chrono::duration<double> took = stop - middle;
    unfiltered += limitTook.count();
    filtered += took.count();
    if (limitTook.count() > 0) ratios.push_back(took.count() / limitTook.count());
    state.SetIterationTime(took.count());
  }
  const double items = static_cast<double>(state.iterations() * count);
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["kept"] = static_cast<double>(kept);
  benchsupport::reportLimit(state, unfiltered > 0 ? items / unfiltered : 0, filtered > 0 ? items / filtered : 0,
                            kFilterTarget);
  state.counters["ratio"] = medianRatio(std::move(ratios));
}
BENCHMARK(BM_WrapperFilteredQuery)
    ->Arg(24000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);

// The same rows written by bare sqlite3 calls into a new file: the schema of the source file,
// one transaction, one prepared INSERT per table with every value bound, no rollback journal
// (a file written under a temporary name has nothing to roll back to). The limit of a save.
class BareInsert {
 public:
  explicit BareInsert(const std::string& source) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(source.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* tables = nullptr;
      sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1,
                         &tables, nullptr);
      while (tables != nullptr && sqlite3_step(tables) == SQLITE_ROW) {
        Table t;
        t.name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        t.schema = reinterpret_cast<const char*>(sqlite3_column_text(tables, 1));
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t.name + "\"").c_str(), -1, &rows, nullptr);
        while (rows != nullptr && sqlite3_step(rows) == SQLITE_ROW) {
          t.columns = sqlite3_column_count(rows);
          for (int i = 0; i < t.columns; ++i) t.values.push_back(sqlite3_value_dup(sqlite3_column_value(rows, i)));
        }
        sqlite3_finalize(rows);
        tables_.push_back(std::move(t));
      }
      sqlite3_finalize(tables);
    }
    sqlite3_close(db);
  }
  ~BareInsert() {
    for (Table& t : tables_)
      for (sqlite3_value* v : t.values) sqlite3_value_free(v);
  }
  BareInsert(const BareInsert&) = delete;
  BareInsert& operator=(const BareInsert&) = delete;

  // One write of every row into `target` (replaced); its seconds.
  double run(const std::string& target) {
    ::unlink(target.c_str());
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
      sqlite3_exec(db, "PRAGMA journal_mode=OFF; BEGIN", nullptr, nullptr, nullptr);
      for (const Table& t : tables_) {
        sqlite3_exec(db, t.schema.c_str(), nullptr, nullptr, nullptr);
        std::string sql = "INSERT INTO \"" + t.name + "\" VALUES(";
        for (int i = 0; i < t.columns; ++i) sql += i == 0 ? "?" : ",?";
        sql += ")";
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) continue;
        for (size_t row = 0; t.columns > 0 && row < t.values.size(); row += static_cast<size_t>(t.columns)) {
          for (int i = 0; i < t.columns; ++i) sqlite3_bind_value(insert, i + 1, t.values[row + static_cast<size_t>(i)]);
          sqlite3_step(insert);
          sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
  }

 private:
  struct Table {
    std::string name;
    std::string schema;
    int columns = 0;
    std::vector<sqlite3_value*> values;  // row after row
  };
  std::vector<Table> tables_;
};

// Saving a wrapper of 24,000 trace blocks to a new database file, beside the bare write of the
// same rows. Rate: rows written per second.
void BM_SaveWrapper(benchmark::State& state) {
  constexpr uint64_t kSaveBlocks = 24000;
  const std::string& source = databasePath(kSaveBlocks);
  RdbWrapper wrapper(nullptr);
  wrapper.initialiseFromRdbFile(source, true, "", 0);
  BareInsert limit(source);
  const std::string target = source + ".saved";
  const std::string limitTarget = source + ".bare";
  const double rows = static_cast<double>(wrapper.getTraceBlockCount() + wrapper.getEventTblPtr()->size());
  double seconds = 0;
  double limitTotal = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double limitSeconds = limit.run(limitTarget);
    limitTotal += limitSeconds;
    const auto start = std::chrono::steady_clock::now();
    const bool saved = wrapper.saveToRdbFile(target, "1.4.0");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!saved) {
      state.SkipWithError("the wrapper was not saved");
      break;
    }
    seconds += took.count();
    if (limitSeconds > 0) ratios.push_back(took.count() / limitSeconds);
    state.SetIterationTime(took.count());
  }
  ::unlink(target.c_str());
  ::unlink(limitTarget.c_str());
  const double items = static_cast<double>(state.iterations()) * rows;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  benchsupport::reportLimit(state, limitTotal > 0 ? items / limitTotal : 0, seconds > 0 ? items / seconds : 0, 0);
  state.counters["ratio"] = medianRatio(std::move(ratios));
}
BENCHMARK(BM_SaveWrapper)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_DatabaseChannelQuery(benchmark::State& state) {
  ReferenceDb db(0);
  db.openDb(databasePath(kLoadBlocks), true, false, "");
  const ReferenceDb::ChannelList channels{{BUSID_CAN, 5}, {BUSID_MOST25, 2}};
  const uint64_t end = ~uint64_t{0} >> 1;
  const std::string sameQuery = "SELECT * FROM TraceBlockTbl WHERE (DataEndTimeUTC>=0 AND DataStartTimeUTC<=" +
                                std::to_string(end) + ") AND (" + ReferenceDb::getChannelsSqlQuery(channels) + ")";
  BareSelect limit(databasePath(kLoadBlocks), sameQuery);
  int64_t rows = 0;
  double seconds = 0;
  for (auto _ : state) {
    limit.run();
    const auto start = std::chrono::steady_clock::now();
    RdbTraceBlockTbl selected;
    db.getTraceBlockTbl(0, end, selected, channels);
    rows += static_cast<int64_t>(selected.size());
    benchmark::DoNotOptimize(selected.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
  }
  // Rows returned, as the limit counts them.
  state.SetItemsProcessed(rows);
  benchsupport::reportLimit(state, limit.rowsPerSecond(), seconds > 0 ? static_cast<double>(rows) / seconds : 0, 0);
}
BENCHMARK(BM_DatabaseChannelQuery)->Unit(benchmark::kMillisecond);

}  // namespace
