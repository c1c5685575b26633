#include "tracefiles/TraceSequencer2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "common/ChannelMapping.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "support/TempDir.h"
#include "tracefiles/ITraceStartOffsetsSource.h"
#include "tracefiles/TraceFileSorterInterface.h"
#include "tracefiles/TraceSource.h"

namespace TraceSequencerTest {
namespace {

using seqtest::canRecord;
using seqtest::FileSpec;
using seqtest::kBaseTime;
using seqtest::markerRecord;
using testsupport::TempDir;

class Sequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllMessageFactories();
    setInvalidMessageMode(1);
  }

  TraceSequencer2 make() { return TraceSequencer2(nullptr, dir_.str(), &listener_, nullptr); }

  TempDir dir_;
  seqtest::RecordingListener listener_;
};

// Sources of random mixed CAN and CAN FD records on a coarse time grid, so that many
// records of different sources share a time stamp, with occasional gaps of seconds.
struct MergeCase {
  const char* name;
  int sources;
  int filesPerSource;
  int recordsPerFile;
};

TEST_F(Sequencer, MergeEqualsAStableSortOfAllRecords) {
  const std::vector<MergeCase> cases = {
      {"one source", 1, 3, 40}, {"two sources", 2, 2, 60}, {"16 sources", 16, 2, 30}, {"64 sources", 64, 2, 12}};
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t seed = 1000 + static_cast<uint64_t>(c.sources);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    TempDir dir;
    std::vector<FileSpec> files;
    std::vector<std::vector<std::string>> chains;
    for (int s = 0; s < c.sources; ++s) {
      uint64_t t = kBaseTime;
      chains.emplace_back();
      for (int f = 0; f < c.filesPerSource; ++f) {
        FileSpec file;
        file.name = "s" + std::to_string(s) + "_f" + std::to_string(f) + (s % 3 == 2 ? ".xqdt" : ".qdt");
        if (s % 3 == 2) file.extra = R"(, "variant": "xqdt")";
        for (int r = 0; r < c.recordsPerFile; ++r) {
          const uint64_t step = rng() % 7;  // 0: the same time as the record before
          t += step == 6 ? 3000000 : step * 100;
          const bool fd = rng() % 4 == 0;
          file.records.push_back(canRecord(t, static_cast<int>(rng() % 4), static_cast<uint32_t>(rng() % 0x7FF),
                                           seqtest::hexBytes(rng, fd ? 12 + rng() % 52 : rng() % 9), fd));
        }
        file.fileTime = kBaseTime;
        files.push_back(file);
        chains.back().push_back(file.name);
      }
    }
    seqtest::writeFiles(dir, files);
    std::vector<RdbTraceBlockTbl> lists;
    uint64_t id = 1;
    for (int s = 0; s < c.sources; ++s) {
      lists.emplace_back();
      for (const std::string& name : chains[s]) {
        lists.back().push_back(seqtest::localBlock(dir, name, "can" + std::to_string(s), id++));
      }
    }
    TraceSequencer2 sequencer(nullptr, dir.str(), &listener_, nullptr);
    ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
    const std::vector<std::string> merged = seqtest::drain(sequencer);
    const std::vector<std::string> expected = seqtest::pythonMerge(dir, chains);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(merged.size(), expected.size());
    for (size_t i = 0; i < merged.size(); ++i) ASSERT_EQ(merged[i], expected[i]) << "record " << i;
    bool fatal = true;
    EXPECT_TRUE(sequencer.getErrors(fatal).empty());
    EXPECT_FALSE(fatal);
    EXPECT_EQ(sequencer.getProcessedFileNames().size(), static_cast<size_t>(c.sources * c.filesPerSource));
  }
}

// Files that cannot be read: a missing middle file is skipped with a listener text, a file of
// an unknown version stops its source, a file cut short mid-record ends where it breaks off.
// The other sources go on; the output is still the stable sort of what could be read.
TEST_F(Sequencer, SourcesThatFailMidwayLeaveTheOthersMerging) {
  std::vector<FileSpec> files;
  auto add = [&](const std::string& name, uint64_t first, const std::string& extra = "") {
    FileSpec f;
    f.name = name;
    f.extra = extra;
    for (int r = 0; r < 20; ++r) f.records.push_back(canRecord(first + r * 1000, 1, 0x100 + r, "0102"));
    files.push_back(f);
  };
  add("a0.qdt", kBaseTime);
  add("a2.qdt", kBaseTime + 40000);
  add("b0.qdt", kBaseTime + 500);
  add("b1.qdt", kBaseTime + 20500, R"(, "version": "3.10.0.0")");
  add("b2.qdt", kBaseTime + 40500);
  add("c0.qdt", kBaseTime + 700, R"(, "truncate": 300)");
  add("c1.qdt", kBaseTime + 20700);
  seqtest::writeFiles(dir_, files);

  std::vector<RdbTraceBlockTbl> lists(3);
  lists[0] = {seqtest::localBlock(dir_, "a0.qdt", "a", 1), seqtest::localBlock(dir_, "a1_missing.qdt", "a", 2),
              seqtest::localBlock(dir_, "a2.qdt", "a", 3)};
  lists[1] = {seqtest::localBlock(dir_, "b0.qdt", "b", 4), seqtest::localBlock(dir_, "b1.qdt", "b", 5),
              seqtest::localBlock(dir_, "b2.qdt", "b", 6)};
  lists[2] = {seqtest::localBlock(dir_, "c0.qdt", "c", 7), seqtest::localBlock(dir_, "c1.qdt", "c", 8)};
  TraceSequencer2 sequencer = make();
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
  const std::vector<std::string> merged = seqtest::drain(sequencer);
  EXPECT_EQ(merged, seqtest::pythonMerge(dir_, {{"a0.qdt", "a2.qdt"}, {"b0.qdt"}, {"c0.qdt", "c1.qdt"}}));

  bool fatal = false;
  const auto errors = sequencer.getErrors(fatal);
  EXPECT_TRUE(fatal);
  const std::vector<LockedErrorList::Entry> expected = {{22, dir_.file("a1_missing.qdt")},
                                                        {36, dir_.file("b1.qdt")}};
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(listener_.texts, std::vector<std::string>{"Failed to read: " + dir_.file("a1_missing.qdt")});
  // Only files read to their end count: a resumed download fetches the others again.
  EXPECT_EQ(sequencer.getProcessedFileNames(), (std::set<std::string>{"a0.qdt", "a2.qdt", "b0.qdt", "c0.qdt", "c1.qdt"}));
}

// A rewind after beginRecording reads again from the record that began the recording on, as
// the records came the first time, however far back it asks to go and whatever the times before
// it (a clock set back): every source goes back to where it stood when the recording began, a
// source that has ended or taken nothing since stays where it is, and none is rewinding once the
// record at which the rewind was asked for has come again.
TEST_F(Sequencer, ARewindReadsAgainNothingBeforeTheRecordingsFirstRecord) {
  using Times = std::vector<uint64_t>;  // ms after kBaseTime, in file order
  const auto run = [](uint64_t from, uint64_t to) {
    Times times;
    for (uint64_t t = from; t <= to; t += 100) times.push_back(t);
    return times;
  };
  const auto join = [](Times a, const Times& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<Times>> sources;  // files per source
    uint32_t begin;                           // the serial of the record that begins the recording
    size_t taken;                             // records taken after it before the rewind
    uint64_t seconds;
  };
  const std::vector<Case> cases = {
      {"one file, the clock set back", {{join(run(1000, 5000), run(2000, 4000))}}, 41, 9, 1000},
      {"one file, a pre-time that reaches into the recording before", {{join(run(1000, 5000), run(2000, 4000))}}, 41,
       9, 1},
      {"the recording begins in the second file, after the end of an earlier one",
       {{run(1000, 3000), join(run(3100, 4000), run(2000, 3000)), run(3100, 5000)}}, 31, 16, 1000},
      {"the same, a pre-time that reaches into the file before",
       {{run(1000, 3000), join(run(3100, 4000), run(2000, 3000)), run(3100, 5000)}}, 31, 16, 2},
      // The second source's clock goes back first: its 2.55 s begins the recording, before the
      // first source's last records before its own step back.
      {"two sources, the second's record begins it",
       {{join(run(1000, 5000), run(2000, 4000))}, {{1550, 4950, 2550, 3550}}}, 64, 20, 1000},
      {"two sources, the second has ended when the first's record begins it",
       {{join(run(1000, 5000), run(2000, 4000))}, {{1550, 4950, 2550, 3550}}}, 41, 9, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Each record's data is its serial, so that its line names it.
    std::vector<FileSpec> files;
    uint32_t serial = 0;
    char data[9];
    for (size_t s = 0; s < c.sources.size(); ++s) {
      for (size_t f = 0; f < c.sources[s].size(); ++f) {
        const Times& times = c.sources[s][f];
        FileSpec& file = files.emplace_back();
        file.name = "s" + std::to_string(s) + "_f" + std::to_string(f) + ".qdt";
        file.fileTime = kBaseTime + *std::min_element(times.begin(), times.end()) * 1000;
        for (const uint64_t t : times) {
          std::snprintf(data, sizeof data, "%08x", serial++);
          file.records.push_back(canRecord(kBaseTime + t * 1000, static_cast<int>(s), 0x100, data));
        }
      }
    }
    seqtest::writeFiles(dir, files);
    std::vector<RdbTraceBlockTbl> lists;
    size_t n = 0;
    for (size_t s = 0; s < c.sources.size(); ++s) {
      lists.emplace_back();
      for (const Times& times : c.sources[s]) {
        RdbTraceBlock b = seqtest::localBlock(dir, files[n].name, "can" + std::to_string(s), n + 1);
        b.DataStartTimeUTC = files[n++].fileTime;
        b.DataEndTimeUTC = kBaseTime + times.back() * 1000;
        lists.back().push_back(b);
      }
    }
    TraceSequencer2 reference(nullptr, dir.str(), nullptr, nullptr);
    ASSERT_TRUE(reference.initialise(lists, false, nullptr, FtpConnectionSettings()));
    const std::vector<std::string> all = seqtest::drain(reference);
    std::snprintf(data, sizeof data, "%08x", c.begin);
    const auto begin = std::find_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.size() >= 8 && line.compare(line.size() - 8, 8, data) == 0;
    });
    ASSERT_NE(begin, all.end());
    const auto first = static_cast<size_t>(begin - all.begin());
    ASSERT_LT(first + c.taken, all.size());

    TraceSequencer2 sequencer(nullptr, dir.str(), nullptr, nullptr);
    ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
    bool changed = false;
    for (size_t i = 0; i <= first; ++i) sequencer.getNextMessage(changed);
    sequencer.beginRecording();
    for (size_t i = 0; i < c.taken; ++i) sequencer.getNextMessage(changed);
    sequencer.rewind(c.seconds);
    EXPECT_TRUE(sequencer.isRewind());
    // Up to the record at which it stepped back, the sequencer is rewinding; no longer after it.
    std::vector<std::string> again;
    for (size_t i = 0; i <= c.taken; ++i) again.push_back(seqtest::recordLine(*sequencer.getNextMessage(changed)));
    EXPECT_FALSE(sequencer.isRewind());
    const std::vector<std::string> rest = seqtest::drain(sequencer);
    again.insert(again.end(), rest.begin(), rest.end());
    EXPECT_EQ(again, std::vector<std::string>(begin, all.end()));
  }
}

// A rewind by place: after any record, a mark of where every source stood before it; back at the
// mark, the sequencer hands out that record and every one after it again as it did the first
// time, each with the place it had, and is rewinding until the record handed out last before the
// rewind has come again. Random sources by seed: times that step back (into 1970 as well), equal
// stamps within and across sources, files split anywhere, end records of a clock never set, and
// block rows that give any times.
TEST_F(Sequencer, ARewindToAMarkHandsOutTheRecordsAgainAsTheyCame) {
  constexpr int kCases = 400;
  constexpr uint64_t kGrid = 50000;
  std::mt19937_64 rng(84);
  std::vector<FileSpec> files;
  std::vector<std::vector<std::vector<size_t>>> cases(kCases);  // per case, per source: its files
  for (int c = 0; c < kCases; ++c) {
    uint64_t time = rng() % 4 == 0 ? 2000000 : kBaseTime;
    const size_t sources = 1 + rng() % 3;
    for (size_t s = 0; s < sources; ++s) {
      cases[c].emplace_back();
      for (uint64_t f = 0, count = 1 + rng() % 4; f < count; ++f) {
        FileSpec& file = files.emplace_back();
        file.name = "c" + std::to_string(c) + "_s" + std::to_string(s) + "_f" + std::to_string(f) + ".qdt";
        uint64_t first = UINT64_MAX;
        for (uint64_t r = 0, n = 1 + rng() % 25; r < n; ++r) {
          const uint64_t step = rng() % 20;
          if (step == 0) {
            time = time > 20 * 1000000 + kGrid ? time - (1 + rng() % 20) * 1000000 : time;  // a clock set back
          } else if (step == 1) {
            time = rng() % 2 == 0 ? 1000000 + rng() % 40 * kGrid : kBaseTime + rng() % 40 * kGrid;  // lost, or set
          } else {
            time += rng() % 3 * kGrid;  // equal stamps often
          }
          first = std::min(first, time);
          file.records.push_back(canRecord(time, static_cast<int>(s), 0x100 + static_cast<uint32_t>(r),
                                           seqtest::hexBytes(rng, 1 + rng() % 8)));
        }
        file.fileTime = first;
        if (rng() % 4 == 0) {
          // The end record of a clock never set.
          file.extra = R"(, "end": false)";
          file.records.push_back(R"({"kind": "raw", "id": 255, "payload": "00000000", "time": 500000})");
        }
        cases[c].back().push_back(files.size() - 1);
      }
    }
  }
  seqtest::writeFiles(dir_, files);
  uint64_t id = 0;
  for (int c = 0; c < kCases; ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    std::vector<RdbTraceBlockTbl> lists;
    for (size_t s = 0; s < cases[c].size(); ++s) {
      lists.emplace_back();
      for (const size_t f : cases[c][s]) {
        RdbTraceBlock b = seqtest::localBlock(dir_, files[f].name, "can" + std::to_string(s), ++id);
        b.DataStartTimeUTC = rng() % 2 == 0 ? files[f].fileTime : kBaseTime + rng() % 100 * kGrid;
        b.DataEndTimeUTC = b.DataStartTimeUTC + rng() % 100 * kGrid;
        lists.back().push_back(b);
      }
    }
    struct Taken {
      std::string line;
      TraceMessagePlace place;
    };
    const auto take = [](TraceSequencer2& sequencer, std::vector<Taken>& into) {
      std::unique_ptr<MessageArray> record;
      bool changed = false;
      if (sequencer.isEmpty() || !(record = sequencer.getNextMessage(changed))) return false;
      into.push_back({seqtest::recordLine(*record), {}});
      EXPECT_TRUE(sequencer.placeOfLast(into.back().place));
      return true;
    };
    TraceSequencer2 reference(nullptr, dir_.str(), nullptr, nullptr);
    ASSERT_TRUE(reference.initialise(lists, false, nullptr, FtpConnectionSettings()));
    std::vector<Taken> all;
    while (take(reference, all)) {
    }
    ASSERT_FALSE(all.empty());

    TraceSequencer2 sequencer(nullptr, dir_.str(), nullptr, nullptr);
    ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
    const size_t taken = 1 + rng() % all.size();
    std::vector<Taken> first;
    std::vector<TraceReplayMark> marks(taken);
    for (size_t i = 0; i < taken; ++i) {
      ASSERT_TRUE(take(sequencer, first));
      ASSERT_TRUE(sequencer.markBeforeLast(marks[i]));
    }
    const size_t from = rng() % taken;
    ASSERT_TRUE(sequencer.rewindTo(marks[from]));
    std::vector<Taken> again;
    std::vector<bool> rewinding;
    while (take(sequencer, again)) rewinding.push_back(sequencer.isRewind());
    ASSERT_EQ(again.size(), all.size() - from);
    for (size_t i = 0; i < again.size(); ++i) {
      EXPECT_EQ(again[i].line, all[from + i].line) << "record " << from + i;
      EXPECT_TRUE(again[i].place == all[from + i].place) << "record " << from + i;
      // Rewinding until the record taken last before the rewind has come again.
      EXPECT_EQ(rewinding[i], from + i + 1 < taken) << "record " << from + i;
    }
  }
}

// Markers of one number moments apart (each cluster member and the event source record one)
// come out once, the earliest; the same number long after (the counter restarted) comes again.
TEST_F(Sequencer, RepeatedMarkersWithinTheWindowComeOutOnce) {
  const uint64_t later = kBaseTime + 3600ull * 1000000;
  std::vector<FileSpec> files(3);
  files[0].name = "m0.qdt";
  files[0].records = {markerRecord(kBaseTime + 100, 5), canRecord(kBaseTime + 200, 1, 1, "00"),
                      markerRecord(later, 5)};
  files[1].name = "m1.qdt";
  files[1].records = {markerRecord(kBaseTime + 150, 5), markerRecord(kBaseTime + 160, 6), markerRecord(later + 10, 5)};
  files[2].name = "m2.qdt";
  files[2].records = {markerRecord(kBaseTime + 90, 5)};
  seqtest::writeFiles(dir_, files);
  std::vector<RdbTraceBlockTbl> lists = {{seqtest::localBlock(dir_, "m0.qdt", "a", 1)},
                                         {seqtest::localBlock(dir_, "m1.qdt", "b", 2)},
                                         {seqtest::localBlock(dir_, "m2.qdt", "pseudoEventBlock", 3)}};
  TraceSequencer2 sequencer = make();
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
  std::vector<std::pair<uint64_t, uint16_t>> markers;
  bool changed = false;
  while (!sequencer.isEmpty()) {
    auto record = sequencer.getNextMessage(changed);
    if (record && record->getMessageId() == 0) {
      markers.emplace_back(record->getTimeStamp(), static_cast<uint16_t>(record->getRawBytes()[14] << 8 |
                                                                          record->getRawBytes()[15]));
    }
  }
  const std::vector<std::pair<uint64_t, uint16_t>> expected = {
      {kBaseTime + 90, 5}, {kBaseTime + 160, 6}, {later, 5}};
  EXPECT_EQ(markers, expected);
}

// Two cluster members, each recording CAN channel 1: the second member's channels start at 9,
// its records carry its mainboard number, and its configuration is kept under that number.
class MemberOffsets : public ITraceStartOffsetsSource {
 public:
  ChannelStartOffsets getChannelStartOffsets(int32_t member) const override {
    ChannelStartOffsets o;
    if (member == 2) o.setCANOffset(9);
    o.setMainboardNumber(member);
    return o;
  }
};

TEST_F(Sequencer, ClusterMembersKeepTheirChannelOffsetsAndConfigurations) {
  std::vector<FileSpec> files(2);
  files[0].name = "one.qdt";
  files[0].records = {canRecord(kBaseTime + 10, 1, 0x10, "01"), canRecord(kBaseTime + 30, 1, 0x11, "02")};
  files[1].name = "two.qdt";
  files[1].records = {canRecord(kBaseTime + 10, 1, 0x20, "03"), canRecord(kBaseTime + 20, 1, 0x21, "04")};
  seqtest::writeFiles(dir_, files);
  std::vector<RdbTraceBlockTbl> lists = {{seqtest::localBlock(dir_, "one.qdt", "can|1", 1, "one.zip")},
                                         {seqtest::localBlock(dir_, "two.qdt", "can|2", 2, "two.zip")},
                                         {seqtest::localBlock(dir_, "two.qdt", "stray", 3)}};
  std::map<int32_t, FtpConnectionSettings> loggers = {{1, FtpConnectionSettings()}, {2, FtpConnectionSettings()}};
  MemberOffsets offsets;
  TraceSequencer2 sequencer = make();
  ASSERT_TRUE(sequencer.initialiseCluster(lists, false, nullptr, offsets, loggers));
  EXPECT_EQ(sequencer.getCfgBackupFiles(), (std::map<int32_t, std::string>{{1, "one.zip"}, {2, "two.zip"}}));
  struct Seen {
    uint64_t time;
    int channel;
    uint32_t module;
    int32_t mainboard;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  bool changed = false;
  while (!sequencer.isEmpty()) {
    auto r = sequencer.getNextMessage(changed);
    if (r && r->getMessageId() == 0x0B) {
      seen.push_back({r->getTimeStamp(), r->getChannel(), r->getModuleIndex(), sequencer.getCurrentMainboardNumber()});
    }
  }
  const std::vector<Seen> expected = {{kBaseTime + 10, 1, 1, 1},
                                      {kBaseTime + 10, 9, 2, 2},
                                      {kBaseTime + 20, 9, 2, 2},
                                      {kBaseTime + 30, 1, 1, 1}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].time, expected[i].time) << i;
    EXPECT_EQ(seen[i].channel, expected[i].channel) << i;
    EXPECT_EQ(seen[i].module, expected[i].module) << i;
    EXPECT_EQ(seen[i].mainboard, expected[i].mainboard) << i;
  }
}

TEST_F(Sequencer, ClusterMemberWithoutConnectionDataFailsInitialisation) {
  std::vector<FileSpec> files(1);
  files[0].name = "one.qdt";
  files[0].records = {canRecord(kBaseTime + 10, 1, 0x10, "01")};
  seqtest::writeFiles(dir_, files);
  MemberOffsets offsets;
  TraceSequencer2 sequencer = make();
  EXPECT_FALSE(sequencer.initialiseCluster({{seqtest::localBlock(dir_, "one.qdt", "can|3", 1)}}, false, nullptr,
                                           offsets, {{1, FtpConnectionSettings()}}));
  bool changed = false;
  EXPECT_EQ(sequencer.getNextMessage(changed), nullptr);
}

// A change of configuration in the middle of a source is reported once, with its records;
// "n/a" never counts as a change.
TEST_F(Sequencer, HeaderChangeFollowsTheConfigurationOfTheSourceRead) {
  std::vector<FileSpec> files(3);
  const std::string zone = R"(, "leading": [{"kind": "text", "id": 138, "text": "CET"}])";
  for (int i = 0; i < 3; ++i) {
    files[i].name = "h" + std::to_string(i) + ".qdt";
    files[i].records = {canRecord(kBaseTime + 1000 * (i + 1), 1, 1, "00")};
    files[i].extra = zone;
  }
  seqtest::writeFiles(dir_, files);
  std::vector<RdbTraceBlockTbl> lists = {{seqtest::localBlock(dir_, "h0.qdt", "a", 1, "first.zip"),
                                          seqtest::localBlock(dir_, "h1.qdt", "a", 2, "n/a"),
                                          seqtest::localBlock(dir_, "h2.qdt", "a", 3, "second.zip")}};
  TraceSequencer2 sequencer = make();
  ASSERT_TRUE(sequencer.initialise(lists, false, nullptr, FtpConnectionSettings()));
  EXPECT_EQ(sequencer.getDefaultCfgBackupFile(), "first.zip");
  ASSERT_FALSE(sequencer.getCurrentHeader().empty());
  EXPECT_EQ(sequencer.getCurrentHeader().front()->getMessageId(), 0x8A);
  std::vector<std::pair<uint64_t, bool>> changes;
  bool changed = false;
  while (!sequencer.isEmpty()) {
    auto r = sequencer.getNextMessage(changed);
    if (r && r->getMessageId() == 0x0B) changes.emplace_back(r->getTimeStamp(), changed);
  }
  const std::vector<std::pair<uint64_t, bool>> expected = {
      {kBaseTime + 1000, false}, {kBaseTime + 2000, false}, {kBaseTime + 3000, true}};
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(sequencer.getDefaultCfgBackupFile(), "second.zip");
}

TEST_F(Sequencer, ReadingBeforeInitialisationOrAfterTheEndGivesNull) {
  TraceSequencer2 sequencer = make();
  bool changed = true;
  EXPECT_EQ(sequencer.getNextMessage(changed), nullptr);
  EXPECT_TRUE(changed) << "untouched";
  EXPECT_TRUE(sequencer.isEmpty());

  std::vector<FileSpec> files(1);
  files[0].name = "e.qdt";
  files[0].records = {canRecord(kBaseTime + 5, 1, 1, "00")};
  seqtest::writeFiles(dir_, files);
  TraceSequencer2 second = make();
  ASSERT_TRUE(second.initialise({{}, {seqtest::localBlock(dir_, "e.qdt", "a", 1)}, {}}, false, nullptr,
                                FtpConnectionSettings()));
  EXPECT_EQ(seqtest::drain(second).size(), 2u) << "the record and the end record";
  EXPECT_EQ(second.getNextMessage(changed), nullptr);
  EXPECT_EQ(second.getNextMessage(changed), nullptr);
}

// A record that does not decode comes out as an InvalidMessage, listed once per text; the
// reading goes on. Also where the decoder gives nothing for such a record: that is not the end.
TEST_F(Sequencer, UndecodableRecordsAreHandedOnAndListed) {
  std::vector<FileSpec> files(1);
  files[0].name = "bad.qdt";
  files[0].records = {canRecord(kBaseTime + 5, 1, 1, "00"),
                      R"({"kind": "raw", "time": )" + std::to_string(kBaseTime + 6) + R"(, "id": 4660, "payload": "0102"})",
                      canRecord(kBaseTime + 7, 1, 2, "00")};
  seqtest::writeFiles(dir_, files);
  for (int32_t mode : {1, 0}) {
    SCOPED_TRACE("invalid-message mode " + std::to_string(mode));
    setInvalidMessageMode(mode);
    TraceSequencer2 sequencer = make();
    ASSERT_TRUE(sequencer.initialise({{seqtest::localBlock(dir_, "bad.qdt", "a", 1)}}, false, nullptr,
                                     FtpConnectionSettings()));
    std::vector<uint16_t> ids;
    bool changed = false;
    while (!sequencer.isEmpty()) {
      auto m = sequencer.getNextDecodedMessage(changed);
      ASSERT_NE(m, nullptr);
      ids.push_back(m->getMessageId());
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x0B, 0xFFFF, 0x0B, 0xFF}));
    bool fatal = true;
    const auto errors = sequencer.getErrors(fatal);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 39);
    EXPECT_NE(errors[0].second.find(dir_.file("bad.qdt") + " @ "), std::string::npos) << errors[0].second;
    EXPECT_TRUE(errors[0].second.ends_with(" - ID: 0x1234")) << errors[0].second;
  }
  setInvalidMessageMode(1);
}

TEST(SequencerHelpers, HeaderPayloadOrderIsThatOfTheDecimalTexts) {
  auto record = [](std::vector<uint8_t> payload) {
    std::vector<uint8_t> bytes(14, 0);
    bytes[1] = static_cast<uint8_t>(12 + payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return MessageArray(bytes.data(), bytes.size());
  };
  EXPECT_TRUE(TraceSequencer2::headerPayloadLess(record({100}), record({99})));
  EXPECT_FALSE(TraceSequencer2::headerPayloadLess(record({99}), record({100})));
  EXPECT_TRUE(TraceSequencer2::headerPayloadLess(record({5}), record({12})));
  EXPECT_FALSE(TraceSequencer2::headerPayloadLess(record({}), record({1})));
  EXPECT_EQ(TraceSequencer2::mainboardNumberOf("can|12x"), 12);
  EXPECT_EQ(TraceSequencer2::mainboardNumberOf("can|"), 0);
  EXPECT_EQ(TraceSequencer2::mainboardNumberOf("can"), -1);
}

}  // namespace
}  // namespace TraceSequencerTest
