// The merge of a cluster's member databases, beside saving the same rows as one database.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/RdbWrapper.h"

namespace {

// Builds synthetic recordings for three cluster members, then times a merge of them against one
// plain save of the same rows. The rows are made once per benchmark call; each iteration loads
// them into new wrappers, hands these to a merger, and runs the merge and then the save back to
// back. Only the merge time is reported as iteration time, while both sums feed the ratio at the
// end.
constexpr int kMembers = 3;
constexpr uint64_t kRowsPerMember = 20000;  // blocks, and as many events
constexpr uint64_t kBlocksPerSection = 100;
// Upper bound for merge time over save time: the merge may take twice as long as the plain save.
constexpr double kMergeTarget = 2.0;

struct MemberData {
  RdbTraceBlockTbl blocks;
  RdbEventTbl events;
};

// One member's recording: sections of 100 blocks of about a second each, with a start-up, a
// shutdown and a mix of info, marker, configuration and test-drive events between them. The
// members start within a few milliseconds of each other, as a cluster does; the slaves carry a
// time-offset event in each section.
MemberData makeMember(int member) {
  const char* const modules[] = {"CAN_1", "LIN_2", "client0", "CAN_3"};
  const char* const canTexts[] = {"01,02,05", "01,05", "02,05,07", "n/a"};
  MemberData d;
  d.blocks.reserve(kRowsPerMember);
  d.events.reserve(kRowsPerMember);
  // One counter numbers blocks and events alike, so an id is unique within a member but repeats
  // across members, which all start at 1.
  uint64_t id = 1;
  // Microseconds: member 2 starts 3400, or 3.4 ms, after member 0.
  uint64_t time = 1700000000000000ull + static_cast<uint64_t>(member) * 1700;
  const uint64_t sections = kRowsPerMember / kBlocksPerSection;
  for (uint64_t s = 0; s < sections; ++s) {
    // Captures id and time by reference, so an event carries the time reached so far: the end of
    // the block just added. Two events after the same block share one timestamp.
    auto event = [&](eventid_t type, const std::string& comment, uint16_t index = 0) {
      RdbEvent e;
      e.DataBaseEntryId = id++;
      e.Type = type;
      e.EventTimeUTC = time;
      e.Comment = comment;
      e.TypeIndex = index;
      d.events.push_back(std::move(e));
    };
    event(EVENT_STARTUP, "");
    // Gives offsets of both signs: "1|-13" for member 1 and "2|24" for member 2.
    if (member > 0) event(EVENT_QLX_SLAVE_OFFSET, std::to_string(member) + "|" + std::to_string(member * 37 - 50));
    for (uint64_t b = 0; b < kBlocksPerSection; ++b) {
      RdbTraceBlock block;
      block.DataBaseEntryId = id++;
      block.LoggerModuleName = RdbText(modules[(b + s) % 4]);
      block.FilePath = RdbText("data/" + std::to_string(s) + "/");
      block.FileName = "block" + std::to_string(block.DataBaseEntryId) + ".qdt";
      block.DataStartTimeUTC = time;
      // Lengths run from 0.99 s to just under 1.01 s; b = 3 gives 23757 % 20000 = 3757, so 993757.
      // The next block starts where this one ends.
      time += 990000 + (b * 7919) % 20000;
      block.DataEndTimeUTC = time;
      block.DataFileSize = 4096 + (b * 31) % 65536;
      block.DataSize = block.DataFileSize - 512;
      block.CAN_CANextData = RdbText(canTexts[(b / 7) % 4]);
      d.blocks.push_back(std::move(block));
      // Events between the blocks, so that each member has about as many events as blocks.
      const uint64_t left = kBlocksPerSection - b;
      // Odd b from 1 to 95 pass, 48 per section with two events each. With start-up and shutdown
      // that makes 98 events per section, or 99 for a slave.
      if (b % 2 == 0 || left <= 3) continue;
      switch ((b / 2) % 5) {
        // The number is distinct across members, since s * 100 + b stays below 100000: member 1,
        // section 2, block 11 gives 100211.
        case 0: event(EVENT_MARKER, std::to_string(member * 100000 + s * 100 + b), static_cast<uint16_t>(b)); break;
        case 1: event(EVENT_INFO, "info " + std::to_string(b)); break;
        case 2: event(EVENT_CONFIGURATION, "cfg"); break;
        case 3: event(EVENT_TESTDRIVE_INFO, "td|" + std::to_string(s) + "|text" + std::to_string(b)); break;
        default: event(EVENT_DATA_DELETED, ""); break;
      }
      event(EVENT_INFO, "more " + std::to_string(b));
    }
    event(EVENT_SHUTDOWN, "");
    // Leaves a five-second gap before the next start-up.
    time += 5000000;
  }
  return d;
}

void BM_ClusterMerge(benchmark::State& state) {
  std::vector<MemberData> members;
  for (int m = 0; m < kMembers; ++m) members.push_back(makeMember(m));
  uint64_t rows = 0;
  RdbTraceBlockTbl allBlocks;
  RdbEventTbl allEvents;
  for (const MemberData& d : members) {
    rows += d.blocks.size() + d.events.size();
    // Appended member after member, so the combined tables are not in time order.
    allBlocks.insert(allBlocks.end(), d.blocks.begin(), d.blocks.end());
    allEvents.insert(allEvents.end(), d.events.begin(), d.events.end());
  }
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("cluster_merge_bench_" + std::to_string(::getpid())))
                               .string();
  RdbWrapper plain(nullptr);
  plain.setTables(allBlocks, allEvents);

  double mergeSeconds = 0;
  double saveSeconds = 0;
  for (auto _ : state) {
    // Declared before the merger, which gets raw pointers, so the wrappers outlive it. Filling
    // them happens before the clock starts.
    std::vector<std::unique_ptr<RdbWrapper>> wrappers;
    for (const MemberData& d : members) {
      wrappers.push_back(std::make_unique<RdbWrapper>(nullptr));
      wrappers.back()->setTables(d.blocks, d.events);
    }
    QLXRdbMerger merger(base + "_merged.sqlite");
    for (int m = 0; m < kMembers; ++m) {
      QLXTblEntry entry;
      entry.Mainboardnumber = m;
      merger.addMember(entry, wrappers[static_cast<size_t>(m)].get());
    }
    const auto t0 = std::chrono::steady_clock::now();
    const bool merged = merger.writeMergedRdb("4.2.0.710");
    const auto t1 = std::chrono::steady_clock::now();
    const bool saved = plain.saveToRdbFile(base + "_plain.sqlite", "");
    const auto t2 = std::chrono::steady_clock::now();
    if (!merged || !saved) {
      state.SkipWithError("merge or save failed");
      break;
    }
    const double m = std::chrono::duration<double>(t1 - t0).count();
    mergeSeconds += m;
    saveSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Manual time keeps the setup and the plain save out of the reported figure.
    state.SetIterationTime(m);
  }
  // Also reached after a failed iteration; removing a file that does not exist is no error.
  std::filesystem::remove(base + "_merged.sqlite");
  std::filesystem::remove(base + "_plain.sqlite");
  const double items = static_cast<double>(rows) * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(items));
  // The limit: the same rows saved as one plain database.
  benchsupport::reportLimit(state, saveSeconds > 0 ? items / saveSeconds : 0,
                            mergeSeconds > 0 ? items / mergeSeconds : 0, kMergeTarget);
}
// The two-second minimum is measured against the reported merge times, so the run itself lasts
// longer.
BENCHMARK(BM_ClusterMerge)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

