// The small steps around a conversion: the progress step with its free-space watch, the
// new-files test between two folder listings and the splitting of a set by its spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientops/ConversionSupport.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/system/NgEventTypes.h"

namespace ConversionSupportTest {

constexpr uint64_t MiB = 1024 * 1024;

// Records every call as a word; answers as configured.
class ProgressRecorder final : public ConversionSupport::ProgressHost {
 public:
  bool isInitialisedOnline() override { return online; }
  void showProgressOnLoggers(int64_t percent) override { calls += "display " + std::to_string(percent) + "; "; }
  bool onProgress(int64_t percent) override {
    calls += "listeners " + std::to_string(percent) + "; ";
    return answer;
  }
  bool checkDiskSpace(const std::string& folder, uint64_t bytes) override {
    calls += "disk " + folder + " " + std::to_string(bytes) + "; ";
    return diskOk;
  }
  bool online = false;
  bool answer = true;
  bool diskOk = true;
  std::string calls;
};

TEST(ConversionProgress, PercentDisplayListenersAndDiskChecks) {
  const struct Case {
    const char* name;
    uint64_t processed;
    uint64_t total;
    uint64_t countIn;
    bool online;
    bool answer;
    bool diskOk;
    std::string calls;
    uint64_t countOut;
    bool cancelled;
    bool diskFull;
  } cases[] = {
      {"the first call checks the disk at once", 0, 0, 0, false, true, true,
       "listeners 0; disk /t 104857600; ", 1, false, false},
      {"online: the loggers' displays too", 5, 10, 5, true, true, true, "display 50; listeners 50; ", 5, false, false},
      // 100 is the finished conversion's: a step shows 99 at most, also beyond the total.
      {"all bytes done", 100, 100, 99, true, true, true, "display 99; listeners 99; ", 99, false, false},
      {"beyond the total", 150, 100, 99, false, true, true, "listeners 99; ", 99, false, false},
      {"30 MiB past the last check: one check only", 30 * MiB, 60 * MiB, 1, false, true, true,
       "listeners 50; disk /t 104857600; ", 2, false, false},
      {"just below the next step: no check", 20 * MiB - 1, 100 * MiB, 2, false, true, true, "listeners 19; ", 2, false,
       false},
      {"the listeners cancel", 1, 100, 9, false, false, true, "listeners 1; ", 9, true, false},
      {"too little room: cancelled, disk full", 10 * MiB, 20 * MiB, 1, false, true, false,
       "listeners 50; disk /t 104857600; ", 2, true, true},
      // A count whose step lies beyond 64 bits never checks (and never wraps round to 0).
      {"an exhausted count", 5, 10, UINT64_MAX, false, true, true, "listeners 50; ", UINT64_MAX, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressRecorder host;
    host.online = c.online;
    host.answer = c.answer;
    host.diskOk = c.diskOk;
    uint64_t count = c.countIn;
    ConversionSupport::ProgressFlags flags;
    ConversionSupport::reportProgress(host, c.processed, c.total, count, "/t", flags);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(count, c.countOut);
    EXPECT_EQ(flags.cancelled, c.cancelled);
    EXPECT_EQ(flags.diskFull, c.diskFull);
  }
}

TEST(ConversionProgress, AJumpIsCheckedAgainOnTheNextCall) {
  ProgressRecorder host;
  uint64_t count = 1;
  ConversionSupport::ProgressFlags flags;
  ConversionSupport::reportProgress(host, 30 * MiB, 100 * MiB, count, "/t", flags);
  ConversionSupport::reportProgress(host, 30 * MiB, 100 * MiB, count, "/t", flags);
  ConversionSupport::reportProgress(host, 30 * MiB, 100 * MiB, count, "/t", flags);
  ConversionSupport::reportProgress(host, 30 * MiB, 100 * MiB, count, "/t", flags);
  EXPECT_EQ(count, 4u) << "checks at 10, 20 and 30 MiB, one per call";
}

DirectoryEntry entry(const std::string& name, uint64_t size, int64_t created, int64_t accessed, int64_t written,
                     bool folder = false) {
  DirectoryEntry e;
  e.name = name;
  e.size = size;
  e.creationTime = created;
  e.lastAccessTime = accessed;
  e.lastWriteTime = written;
  e.isDirectory = folder;
  return e;
}

std::vector<std::string> namesOf(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const DirectoryEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(NewDirectoryEntries, ComparedByNameSizeCreationAndLastWrite) {
  const std::vector<DirectoryEntry> before = {entry("a", 1, 2, 3, 4), entry("b", 1, 2, 3, 4), entry("c", 1, 2, 3, 4),
                                              entry("d", 1, 2, 3, 4), entry("e", 1, 2, 3, 4)};
  const std::vector<DirectoryEntry> after = {
      entry("z", 1, 2, 3, 4),        // new name
      entry("a", 1, 2, 99, 4),       // read since: still old
      entry("b", 5, 2, 3, 4),        // grown
      entry("c", 1, 7, 3, 4),        // made again
      entry("d", 1, 2, 3, 8),        // written again
      entry("sub", 0, 2, 3, 4, true),  // folders are never new files
      entry("e", 1, 2, 3, 4)};
  EXPECT_EQ(namesOf(ConversionSupport::findNewDirectoryEntries(before, after)),
            (std::vector<std::string>{"z", "b", "c", "d"}));
  EXPECT_EQ(namesOf(ConversionSupport::findNewDirectoryEntries({}, after)),
            (std::vector<std::string>{"z", "a", "b", "c", "d", "e"}));
}

// Tens of thousands of files on each side: a comparison of every pair would take minutes here.
TEST(NewDirectoryEntries, LargeListingsStayFast) {
  std::vector<DirectoryEntry> before;
  std::vector<DirectoryEntry> after;
  for (int i = 0; i < 60000; ++i) {
    before.push_back(entry("trace_" + std::to_string(i), 100, i, i, i));
    after.push_back(entry("trace_" + std::to_string(i), 100, i, i, i));
  }
  after.push_back(entry("new", 1, 1, 1, 1));
  EXPECT_EQ(namesOf(ConversionSupport::findNewDirectoryEntries(before, after)), std::vector<std::string>{"new"});
}

// Selects by the span's start: starts listed in `empty` select nothing, those in `cameraOnly`
// a camera block, any other a trace block recorded in the zone "Z" and the start; the size is
// the span's length and the events one marker at the start.
class SplitRecorder final : public ConversionSupport::SplitHost {
 public:
  TraceFileSelection selectFiles(const ConversionSet& set) override {
    TraceFileSelection selection;
    const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
    if (spans.empty() || empty.count(spans[0].start) > 0) return selection;
    RdbTraceBlock block;
    block.TimeZone = RdbText("Z" + std::to_string(spans[0].start));
    (cameraOnly.count(spans[0].start) > 0 ? selection.cameraBlockTables : selection.blockTables).push_back({block});
    selection.totalSize = spans[0].end - spans[0].start;
    RdbEvent marker;
    marker.Type = EVENT_MARKER;
    marker.EventTimeUTC = spans[0].start;
    selection.events.push_back(marker);
    return selection;
  }
  std::string buildTraceCutterName(const ConversionSpan& span, const std::string& zone, bool raw) override {
    return std::string(raw ? "Raw_" : "Converted_") + span.typeName() + "_" + std::to_string(span.start) + "_" + zone +
           ".zip";
  }
  bool keepRawTraces() override { return raw; }
  ConversionSet* createConversionSet() override { return ConversionSetRegistry::create(); }
  void releaseConversionSet(ConversionSet* set) override {
    ++released;
    ConversionSetRegistry::free(set);
  }

  std::set<uint64_t> empty;
  std::set<uint64_t> cameraOnly;
  bool raw = true;
  int released = 0;
};

TEST(SplitBySpans, OneSetPerSpanWithFiles) {
  ConversionSet set;
  set.addChannel(2, 0, "BLF", 1, 1, 0, false, 0);
  set.addChannel(CH_CAMERA, 0, "MPEG4_JOINED", 1, 1, 0, false, 0);
  set.addRdbIdRange(10, 20);
  set.addTimeSpan(1000, 1500, 77);
  set.addTimeSpan(2000, 2600, 78);  // selects nothing
  set.getDataSelectionSpans().push_back(ConversionSpan{7, 3000, 3100, 0});  // adds no span
  set.addTimeSpan(4000, 4100, 0);  // camera files only
  SplitRecorder host;
  host.empty = {2000};
  host.cameraOnly = {4000};
  std::vector<ConversionSet*> sets;
  std::vector<uint64_t> sizes;
  std::vector<std::string> converted;
  std::vector<std::string> raw;
  std::vector<TraceFileSelection> selections;
  const uint64_t total =
      ConversionSupport::splitConversionSetBySpans(host, set, "/out/", sets, sizes, converted, raw, selections);
  EXPECT_EQ(total, 2 * 10 + 2 * 500 + 2 * 100u);
  EXPECT_EQ(sizes, (std::vector<uint64_t>{20, 1000, 200}));
  // Named in the zone of the span's first trace block; without one, in none.
  EXPECT_EQ(converted, (std::vector<std::string>{"/out/Converted_ID_10_Z10.zip", "/out/Converted_TIME_1000_Z1000.zip",
                                                 "/out/Converted_TIME_4000_.zip"}));
  EXPECT_EQ(raw, (std::vector<std::string>{"/out/Raw_ID_10_Z10.zip", "/out/Raw_TIME_1000_Z1000.zip",
                                           "/out/Raw_TIME_4000_.zip"}));
  ASSERT_EQ(selections.size(), 3u);
  EXPECT_EQ(selections[1].events.at(0).EventTimeUTC, 1000u);
  EXPECT_EQ(selections[2].cameraBlockTables.size(), 1u);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(host.released, 2) << "the empty span's set and the span that added nothing";
  for (ConversionSet* part : sets) {
    EXPECT_EQ(ConversionSetRegistry::find(part), part);
    EXPECT_EQ(part->getNumChannels(), 1u);
    EXPECT_EQ(part->getNumCameraChannels(), 1u);
    EXPECT_EQ(part->getDataSelectionSpans().size(), 1u);
  }
  EXPECT_EQ(sets[1]->getDataSelectionSpans()[0].markerNumber, 77u);
  for (ConversionSet* part : sets) ConversionSetRegistry::free(part);

  // Without spans: nothing, total 0; without raw traces the sizes count once.
  ConversionSet bare;
  sets.clear();
  EXPECT_EQ(ConversionSupport::splitConversionSetBySpans(host, bare, "/out/", sets, sizes, converted, raw, selections),
            0u);
  EXPECT_TRUE(sets.empty());
  host.raw = false;
  ConversionSet one;
  one.addTimeSpan(5, 9, 0);
  EXPECT_EQ(ConversionSupport::splitConversionSetBySpans(host, one, "", sets, sizes, converted, raw, selections), 4u);
  for (ConversionSet* part : sets) ConversionSetRegistry::free(part);
}

}  // namespace ConversionSupportTest
