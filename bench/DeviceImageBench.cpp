// Opening offline data sets as device images (init and initRdb), beside the limit measured in
// the same iteration on the same files: a libarchive listing of every zip plus a bare sqlite3
// load of every part's reference database.
//
// Two sets: a split set of 50 parts, each renamed after it was written so that every next part
// is found through its split information, and one zip of 20,000 trace files. Rate: trace files
// (entries under data/) per second.

#include "BenchSupport.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "device/KRNXDeviceImage.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveZipWriter.h"
#include "rdb/RdbWrapper.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTarget = 3.0;
constexpr int kSplitParts = 50;
constexpr int kFilesPerPart = 400;
constexpr int kZipFiles = 20000;

const char* const kVersions = "Device SN=D1\nmb SN=77\nSystem SW=2.1.1.52\nmb Description=qVLito Mainboard\n";

fs::path benchFolder() { return benchsupport::scratchFolder("device_image_bench"); }

// A database of `count` trace blocks from `firstId` on, between a start-up and a shut-down.
void writeRdb(const std::string& path, uint64_t firstId, int count) {
  RdbTraceBlockTbl blocks;
  blocks.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    RdbTraceBlock b;
    b.DataBaseEntryId = firstId + 1 + static_cast<uint64_t>(i);
    b.DataStartTimeUTC = 1000000 + static_cast<uint64_t>(i) * 1000 + (b.DataBaseEntryId % 7);
    b.DataEndTimeUTC = b.DataStartTimeUTC + 900 + (b.DataBaseEntryId % 13);
    b.LoggerModuleName = (i % 3 == 0) ? "CAN_1" : (i % 3 == 1 ? "LIN_2" : "ETH_1");
    b.FileName = "f" + std::to_string(b.DataBaseEntryId) + ".qdt";
    blocks.push_back(b);
  }
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = firstId;
  events[0].Type = EVENT_STARTUP;
  events[1].DataBaseEntryId = firstId + static_cast<uint64_t>(count) + 1;
  events[1].Type = EVENT_SHUTDOWN;
  RdbWrapper w(nullptr);
  w.setTables(blocks, events);
  w.saveToRdbFile(path, "1.4.0");
}

void addText(platform::ArchiveZipWriter& zip, const std::string& name, const std::string& text) {
  zip.beginEntry(name, std::time(nullptr));
  zip.write(text.data(), text.size());
  zip.endEntry();
}

// A zip with a database of `count` blocks and their trace files (a few varied bytes each).
void writeSetZip(const std::string& zipPath, const std::string& rdbPath, uint64_t firstId, int count,
                 const std::string& splitInfo) {
  writeRdb(rdbPath, firstId, count);
  platform::ArchiveZipWriter zip(1);
  zip.open(zipPath, false);
  addText(zip, "versions.txt", kVersions);
  addText(zip, "abstract.txt", "bench");
  if (!splitInfo.empty()) addText(zip, "splittedZip.txt", splitInfo);
  zip.addFile("rdb/rdb.sqlite", rdbPath, std::time(nullptr));
  for (int i = 0; i < count; ++i) {
    const uint64_t id = firstId + 1 + static_cast<uint64_t>(i);
    addText(zip, "data/f" + std::to_string(id) + ".qdt", "trace " + std::to_string(id * 2654435761u));
  }
  zip.close();
}

struct BenchSet {
  std::string first;                 // the path the image opens
  std::vector<std::string> zips;     // every zip the limit lists
  std::vector<std::string> rdbs;     // every database the limit loads
  int64_t items = 0;                 // trace files
};

const BenchSet& splitSet() {
  static const BenchSet set = [] {
    BenchSet s;
    const fs::path folder = benchFolder() / "split";
    fs::create_directories(folder);
    for (int part = 1; part <= kSplitParts; ++part) {
      const std::string name = "Drive_#" + std::to_string(part) + ".zip";
      std::string info;
      if (part < kSplitParts) info += "nextZip=Drive_#" + std::to_string(part + 1) + ".zip\n";
      info += "originNameOfThisPart=" + name + "\nsortedDownload=true\ncreatedWithClient=5.0.4.10\nzipCnt=" +
              std::to_string(kSplitParts) + "\n";
      // Renamed by the user: the chain finds each part by its original name.
      char renamed[64];
      std::snprintf(renamed, sizeof renamed, "Trip %03d.zip", part);
      const std::string zip = (folder / renamed).string();
      const std::string rdb = (folder / ("rdb" + std::to_string(part) + ".sqlite")).string();
      writeSetZip(zip, rdb, static_cast<uint64_t>(part) * 100000, kFilesPerPart, info);
      s.zips.push_back(zip);
      s.rdbs.push_back(rdb);
      s.items += kFilesPerPart;
    }
    s.first = s.zips.front();
    return s;
  }();
  return set;
}

const BenchSet& bigZipSet() {
  static const BenchSet set = [] {
    BenchSet s;
    const fs::path folder = benchFolder() / "big";
    fs::create_directories(folder);
    const std::string zip = (folder / "Big.zip").string();
    const std::string rdb = (folder / "big.sqlite").string();
    writeSetZip(zip, rdb, 1, kZipFiles, "");
    s.first = zip;
    s.zips.push_back(zip);
    s.rdbs.push_back(rdb);
    s.items = kZipFiles;
    return s;
  }();
  return set;
}

// The limit: list every zip with libarchive, and read every row of every database's trace-block
// and event tables with bare sqlite3 calls.
double limitSeconds(const BenchSet& set) {
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& zip : set.zips) {
    std::vector<platform::ArchiveEntry> entries;
    platform::listArchive(zip, platform::ArchiveFormat::Zip, entries);
    benchmark::DoNotOptimize(entries.data());
  }
  for (const std::string& rdb : set.rdbs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(rdb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      for (const char* sql : {"SELECT * FROM TraceBlockTbl", "SELECT * FROM EventTbl"}) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) continue;
        while (sqlite3_step(stmt) == SQLITE_ROW)
          for (int i = 0; i < sqlite3_column_count(stmt); ++i) benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
        sqlite3_finalize(stmt);
      }
    }
    sqlite3_close(db);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of per-iteration ratios (path time / limit time, each pair measured side by side):
// one slow moment of a shared machine moves it less than it moves a ratio of totals.
double medianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

void runOpen(benchmark::State& state, const BenchSet& set) {
  const std::string base = (benchFolder() / "images").string();
  double seconds = 0;
  double limitTotal = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double limit = limitSeconds(set);
    limitTotal += limit;
    const auto start = std::chrono::steady_clock::now();
    KRNXDeviceImage image(nullptr);
    image.setTempBaseDir(base);
    const ImageResult r = image.init(set.first, 0);
    RdbWrapper wrapper(nullptr);
    const ImageResult rr = image.initRdb(wrapper);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok() || !rr.ok() || wrapper.getTraceBlockCount() != static_cast<uint64_t>(set.items)) {
      state.SkipWithError("the image did not open the whole set");
      break;
    }
    seconds += took;
    if (limit > 0) ratios.push_back(took / limit);
    state.SetIterationTime(took);
  }
  const double items = static_cast<double>(state.iterations()) * static_cast<double>(set.items);
  state.SetItemsProcessed(static_cast<int64_t>(items));
  benchsupport::reportLimit(state, limitTotal > 0 ? items / limitTotal : 0, seconds > 0 ? items / seconds : 0,
                            kTarget);
  state.counters["ratio"] = medianRatio(std::move(ratios));
}

void BM_OpenSplitSet50Parts(benchmark::State& state) { runOpen(state, splitSet()); }
void BM_OpenZip20000Entries(benchmark::State& state) { runOpen(state, bigZipSet()); }

}  // namespace

BENCHMARK(BM_OpenSplitSet50Parts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_OpenZip20000Entries)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
