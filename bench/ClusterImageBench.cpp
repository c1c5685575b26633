// Opening a cluster data set split into 10 zip parts (the cluster image composes one database
// from the parts' databases, then the cluster database reads it), beside the limit measured in
// the same iteration: the same image opening one zip whose database holds the same rows.
//
// Each part holds 2,000 trace blocks of three members and, as split downloads write them, the
// whole event table of the recording so far (250 new events per part, up to 2,500 in the last),
// plus the cluster table. Rate: trace blocks per second.

#include "BenchSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "device/QLXImage.h"
#include "device/QLXMemberList.h"
#include "platform/ArchiveZipWriter.h"
#include "rdb/QLXRdbWrapper.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTarget = 1.5;
constexpr int kParts = 10;
constexpr int kBlocksPerPart = 2000;
constexpr int kEventsPerPart = 250;
constexpr int kMembers[] = {300, 200, 410};

fs::path benchFolder() { return benchsupport::scratchFolder("cluster_image_bench"); }

// Block i of the recording (0-based), with the member and module it belongs to.
RdbTraceBlock makeBlock(int i) {
  static const char* const kModules[] = {"CAN_1", "LIN_2", "ETH_1", "FlexRay_1", "CAN_3"};
  RdbTraceBlock b;
  const int member = kMembers[i % 3];
  b.DataBaseEntryId = 10 + static_cast<uint64_t>(i) * 2;
  b.DataStartTimeUTC = 1700000000000000ull + static_cast<uint64_t>(i) * 1000000 + (b.DataBaseEntryId % 7);
  b.DataEndTimeUTC = b.DataStartTimeUTC + 900000 + (b.DataBaseEntryId % 13) * 1000;
  b.LoggerModuleName = std::string(kModules[i % 5]) + "|" + std::to_string(member);
  b.FileName = "f" + std::to_string(b.DataBaseEntryId) + ".qdt";
  b.Comment = "qlxOffset|" + std::to_string((i % 3) * 250);
  b.DataFileSize = 1000000 + static_cast<uint64_t>(i % 97) * 4096;
  b.DataSize = b.DataFileSize - 512;
  return b;
}

// Event i of the recording, between the blocks, tagged with its member as the merge does.
RdbEvent makeEvent(int i) {
  static const eventid_t kTypes[] = {EVENT_MARKER, EVENT_INFO, EVENT_CONFIGURATION, EVENT_MARKER_CLEAR};
  RdbEvent e;
  const int member = kMembers[i % 3];
  e.DataBaseEntryId = 11 + static_cast<uint64_t>(i) * 2 * kBlocksPerPart / kEventsPerPart;
  e.Type = i == 0 ? EVENT_STARTUP : kTypes[i % 4];
  e.EventTimeUTC = 1700000000000000ull + static_cast<uint64_t>(i) * 8000000;
  e.EventTimeZone = "CET";
  e.TypeIndex = static_cast<uint16_t>(i % 17);
  e.Comment = "event " + std::to_string(i * 2654435761u % 100000) + (i % 4 == 1 ? "|MBNR|" : "|") +
              std::to_string(member);
  if (i % 5 == 0) e.GPSPos = "N48." + std::to_string(i % 1000) + " E11." + std::to_string(i % 777);
  return e;
}

QLXTbl clusterRows() {
  QLXTbl rows;
  int offset = 1;
  for (int number : kMembers) {
    QLXTblEntry row;
    row.Mainboardnumber = number;
    row.Name = "Logger " + std::to_string(number);
    row.IP = "192.168.0." + std::to_string(number % 250);
    row.setCANOffset(offset);
    row.setLINOffset(offset);
    offset += 4;
    rows.push_back(row);
  }
  return rows;
}

void writeClusterRdb(const std::string& path, int firstBlock, int blockCount, int eventCount) {
  RdbTraceBlockTbl blocks;
  blocks.reserve(static_cast<size_t>(blockCount));
  for (int i = firstBlock; i < firstBlock + blockCount; ++i) blocks.push_back(makeBlock(i));
  RdbEventTbl events;
  events.reserve(static_cast<size_t>(eventCount));
  for (int i = 0; i < eventCount; ++i) events.push_back(makeEvent(i));
  QLXRdbWrapper w(nullptr);
  w.setTables(blocks, events, RdbTraceSummaryTbl(), clusterRows());
  w.writeRdbFile(path, "1.4.0");
}

void addText(platform::ArchiveZipWriter& zip, const std::string& name, const std::string& text) {
  zip.beginEntry(name, std::time(nullptr));
  zip.write(text.data(), text.size());
  zip.endEntry();
}

// A zip with the database and the trace files of blocks [firstBlock, firstBlock + count).
void writeSetZip(const std::string& zipPath, const std::string& rdbPath, int firstBlock, int count, int events,
                 const std::string& splitInfo) {
  writeClusterRdb(rdbPath, firstBlock, count, events);
  platform::ArchiveZipWriter zip(1);
  zip.open(zipPath, false);
  addText(zip, "abstract_QLX.txt", "bench");
  zip.addFile("rdb/rdb.sqlite", rdbPath, std::time(nullptr));
  for (int i = firstBlock; i < firstBlock + count; ++i) {
    const RdbTraceBlock b = makeBlock(i);
    addText(zip, "data/" + b.FileName, "trace " + std::to_string(b.DataBaseEntryId * 2654435761u));
  }
  if (!splitInfo.empty()) addText(zip, "splittedZip.txt", splitInfo);
  zip.close();
}

struct BenchSets {
  std::string split;  // first part
  std::string single;
};

const BenchSets& sets() {
  static const BenchSets s = [] {
    BenchSets made;
    const fs::path folder = benchFolder() / "sets";
    fs::create_directories(folder);
    for (int part = 1; part <= kParts; ++part) {
      const std::string name = "Drive_#" + std::to_string(part) + ".zip";
      std::string info;
      if (part < kParts) info += "nextZip=Drive_#" + std::to_string(part + 1) + ".zip\n";
      info += "originNameOfThisPart=" + name + "\ncreatedWithClient=5.0.4.10\nzipCnt=" + std::to_string(kParts) + "\n";
      writeSetZip((folder / name).string(), (folder / ("part" + std::to_string(part) + ".sqlite")).string(),
                  (part - 1) * kBlocksPerPart, kBlocksPerPart, part * kEventsPerPart, info);
    }
    made.split = (folder / "Drive_#1.zip").string();
    made.single = (folder / "Whole.zip").string();
    writeSetZip(made.single, (folder / "whole.sqlite").string(), 0, kParts * kBlocksPerPart, kParts * kEventsPerPart,
                "");
    return made;
  }();
  return s;
}

// Opens the set as the cluster's offline initialisation does; the seconds taken, or -1 when the
// set did not open whole. `events`: the events the cluster database kept.
double openSeconds(const std::string& path, const std::string& base, size_t& events) {
  QLXMemberList members(nullptr);
  const auto start = std::chrono::steady_clock::now();
  QLXImage image(nullptr);
  image.setTempBaseDir(base);
  const ImageResult r = image.init(path, members);
  QLXRdbWrapper wrapper(nullptr);
  const ImageResult rr = image.initRdb(wrapper);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  events = wrapper.getEventTblPtr()->size();
  const bool whole = r.ok() && rr.ok() && wrapper.getTraceBlockCount() == uint64_t{kParts * kBlocksPerPart};
  return whole ? took : -1;
}

double medianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

void BM_OpenSplitClusterSet10Parts(benchmark::State& state) {
  const BenchSets& s = sets();
  const std::string base = (benchFolder() / "images").string();
  double seconds = 0;
  double limitTotal = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    size_t limitEvents = 0;
    size_t events = 0;
    const double limit = openSeconds(s.single, base, limitEvents);
    const double took = openSeconds(s.split, base, events);
    if (limit < 0 || took < 0 || events != limitEvents) {
      state.SkipWithError("a set did not open whole");
      break;
    }
    limitTotal += limit;
    seconds += took;
    if (limit > 0) ratios.push_back(took / limit);
    state.SetIterationTime(took);
  }
  const double items = static_cast<double>(state.iterations()) * kParts * kBlocksPerPart;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  benchsupport::reportLimit(state, limitTotal > 0 ? items / limitTotal : 0, seconds > 0 ? items / seconds : 0,
                            kTarget);
  // Per-iteration pairs: one slow moment of a shared machine moves the median less.
  state.counters["ratio"] = medianRatio(std::move(ratios));
}

}  // namespace

BENCHMARK(BM_OpenSplitClusterSet10Parts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
