// Test drives and their failures from a logger's events: which events open and close a drive,
// how failures are numbered and matched to the caller's spans, the information texts, and the
// data size of each failure.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "clientops/TestReportDrives.h"
#include "messages/system/NgEventTypes.h"

namespace TestReportDrivesTest {

RdbEvent ev(uint64_t id, int32_t type, uint64_t time, const std::string& comment = "") {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = static_cast<eventid_t>(type);
  e.EventTimeUTC = time;
  e.Comment = comment;
  e.EventTimeZone = "XXX-2";
  return e;
}
// A start carries its session id in the second field, as information events do; a marker carries
// it in the first.
RdbEvent start(uint64_t id, uint64_t time, const std::string& session) {
  return ev(id, EVENT_START_TESTDRIVE, time, "x|" + session + "|y");
}
// The session here is s whatever drive is open: the drives S and B in the cases below are closed
// by it all the same, so a stop is not matched by session id.
RdbEvent stop(uint64_t id, uint64_t time) { return ev(id, EVENT_STOP_TESTDRIVE, time, "x|s"); }
RdbEvent marker(uint64_t id, uint64_t time, const std::string& session) {
  return ev(id, EVENT_MARKER, time, session + "|m");
}
RdbEvent info(uint64_t id, uint64_t time, const std::string& text) { return ev(id, EVENT_TESTDRIVE_INFO, time, text); }

// A caller's set whose spans select the markers with these ids (span i: 1000i to 1000i + 500).
ConversionSet spansFor(const std::vector<uint64_t>& markerIds) {
  ConversionSet set;
  set.addChannel(2, 0, "BLF", 1, 1, 0, false, 0);
  // The span times have nothing to do with the events' times, which stay below 100: with ids 2 and
  // 4 the spans are 1000 to 1500 for marker 2 and 2000 to 2500 for marker 4. A match can therefore
  // come only from the marker id.
  for (size_t i = 0; i < markerIds.size(); ++i) set.addTimeSpan(1000 * (i + 1), 1000 * (i + 1) + 500, markerIds[i]);
  return set;
}

// "drive: number session stop-time [failure-number@session ...] {key=value ...}" per drive.
std::string summary(const std::vector<TestDrive>& drives) {
  std::ostringstream out;
  for (const TestDrive& d : drives) {
    out << d.number() << " " << d.sessionId() << " stop=" << d.stopEvent().EventTimeUTC << " [";
    for (const auto& [session, f] : d.getSortedFailures()) {
      out << " " << f.number() << "@" << session;
      for (const auto& [key, i] : f.infos()) out << " " << key << "=" << i.value;
    }
    out << " ] {";
    for (const auto& [key, i] : d.infos()) out << " " << key << "=" << i.value;
    out << " }\n";
  }
  return out.str();
}

TEST(TestDrives, EventsBecomeDrivesWithNumberedFailures) {
  // A failure's number counts the markers met, not those matched: with spans for markers 2 and 4
  // only, three markers count 1, 2, 3 and the result is 1@a 3@c. Drive numbers go the same way, so
  // A and C are 1 and 3 when B has no matched failure. A second start at 50 makes up a stop at 49
  // for the open drive; at time 0 the subtraction would wrap to 2^64 - 1.
  const struct Case {
    const char* name;
    RdbEventTbl events;
    std::vector<uint64_t> spanMarkers;
    std::string drives;
  } cases[] = {
      {"start, two markers, stop",
       {start(1, 10, "S"), marker(2, 20, "a"), marker(3, 30, "b"), stop(4, 40)},
       {2, 3},
       "1 S stop=40 [ 1@a 2@b ] { }\n"},
      {"a second start closes the first a microsecond before it; numbers start again",
       {start(1, 10, "A"), marker(2, 20, "a"), start(3, 50, "B"), marker(4, 60, "b"), stop(5, 70)},
       {2, 4},
       "1 A stop=49 [ 1@a ] { }\n2 B stop=70 [ 1@b ] { }\n"},
      {"a drive left open ends at the last event of the list",
       {start(1, 10, "S"), marker(2, 20, "a"), ev(3, EVENT_SHUTDOWN, 99)},
       {2},
       "1 S stop=99 [ 1@a ] { }\n"},
      {"a drive without matched failures is left out, its number is not given again",
       {start(1, 10, "A"), marker(2, 20, "a"), stop(3, 30), start(4, 40, "B"), marker(5, 45, "b"), stop(6, 50),
        start(7, 60, "C"), marker(8, 65, "c"), stop(9, 70)},
       {2, 8},
       "1 A stop=30 [ 1@a ] { }\n3 C stop=70 [ 1@c ] { }\n"},
      {"a marker without a span uses up its number",
       {start(1, 10, "S"), marker(2, 20, "a"), marker(3, 30, "b"), marker(4, 40, "c"), stop(5, 50)},
       {2, 4},
       "1 S stop=50 [ 1@a 3@c ] { }\n"},
      {"a second marker of the same session id adds nothing",
       {start(1, 10, "S"), marker(2, 20, "a"), marker(3, 30, "a"), stop(4, 50)},
       {2, 3},
       "1 S stop=50 [ 1@a ] { }\n"},
      {"a start without \"|\" opens nothing; its markers are skipped",
       {ev(1, EVENT_START_TESTDRIVE, 10, "nobar"), marker(2, 20, "a"), stop(3, 30)},
       {2},
       ""},
      {"markers outside a drive are skipped",
       {marker(1, 5, "a"), start(2, 10, "S"), marker(3, 20, "b"), stop(4, 30), marker(5, 40, "c")},
       {1, 3, 5},
       "1 S stop=30 [ 1@b ] { }\n"},
      {"a start's session id is everything after the first \"|\" when there is no second",
       {ev(1, EVENT_START_TESTDRIVE, 10, "x|tail"), marker(2, 20, "a"), stop(3, 30)},
       {2},
       "1 tail stop=30 [ 1@a ] { }\n"},
      // The made-up stop of a drive started at time 0 stays at 0 rather than wrapping round.
      {"a start at time 0 followed by another start",
       {start(1, 0, "A"), marker(2, 0, "a"), start(3, 0, "B")},
       {2},
       "1 A stop=0 [ 1@a ] { }\n"},
  };
  const LogInstance log("client", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The size callback returns 0 because summary does not print sizes.
    const std::vector<TestDrive> drives =
        TestReportDrives::collect(c.events, spansFor(c.spanMarkers), log, [](const ConversionSet&) { return 0; });
    EXPECT_EQ(summary(drives), c.drives);
  }
}

TEST(TestDrives, InformationGoesToTheDriveOrToTheFailureOfItsSessionId) {
  // The second field picks the target: S is the drive, fa and fb are the failures opened by the
  // two markers. The drive's infos are expected by ascending key (0, 1, 4), not in the order they
  // arrived.
  const RdbEventTbl events = {
      start(1, 10, "S"), marker(2, 20, "fa"), marker(3, 25, "fb"),
      info(4, 30, "x|S|1|Drive A"),
      info(5, 31, "x|S|1|Drive B"),        // a second TESTNAME is ignored
      info(6, 32, "x|fa|262|door open"),   // 262: low byte 6, FAILURE_TEXT
      info(7, 33, "x|fb|-1|other"),        // -1: 255, MISC
      info(8, 34, "x|S|abc|zero"),         // no digits: key 0
      info(9, 35, "x|S| +4|m1|tail"),      // blanks and a sign; the fifth field is dropped
      info(10, 36, "x|nobody|2|lost"),     // no failure of that id: dropped
      info(11, 37, "x|S|3"),               // three fields: invalid
      info(12, 38, "x|S|3|"),              // a "|" after the third field and nothing behind it
      stop(13, 40)};
  // The capture has to exist before collect runs, or the messages counted below would be missed.
  testsupport::LogCapture capture;
  const std::vector<TestDrive> drives = TestReportDrives::collect(events, spansFor({2, 3}), LogInstance("c", ""),
                                                                   [](const ConversionSet&) { return 0; });
  EXPECT_EQ(summary(drives),
            "1 S stop=40 [ 1@fa FAILURE_TEXT=door open 2@fb MISC=other ] "
            "{ MISC=zero TESTNAME=Drive A MAP_VERSION=m1 }\n");
  ASSERT_EQ(drives.size(), 1u);
  // Starts non-empty to show that getInfo clears the value when the key is absent and no default
  // is given.
  std::string value = "stale";
  EXPECT_FALSE(drives[0].getInfo(VIN, value));
  EXPECT_EQ(value, "");
  // The two come from events 11 and 12. Event 10 is well formed and only lacks a matching failure,
  // so it is not counted here.
  EXPECT_EQ(capture.count("Found invalid test drive info event: "), 2u);
  EXPECT_TRUE(capture.contains("Comment=x|S|3|"));
}

TEST(TestDrives, InfoTextFieldsAndKeys) {
  // The number is read up to the first character that is no digit, so 12x7 gives 12 and abc gives
  // 0. A missing fourth field is told from an empty one by what follows: 7||w is valid with an
  // empty value, while 7| with nothing behind it is not.
  const struct Case {
    const char* text;
    bool valid;
    int key;
    const char* value;
  } cases[] = {
      {"t|s|1|Drive A", true, 1, "Drive A"},  {"t|s|262|v", true, 6, "v"},   {"t|s|-1|v", true, 255, "v"},
      {"t|s|abc|v", true, 0, "v"},            {"t|s|12x7|v", true, 12, "v"}, {"t|s|7|v|w|z", true, 7, "v"},
      {"t|s|7||w", true, 7, ""},              {"t|s|7|", false, 0, ""},      {"t|s|7", false, 0, ""},
      {"", false, 0, ""},
      // Many digits: only the low byte counts, whatever the length (99999999999 mod 256 = 255).
      {"t|s|99999999999|v", true, 255, "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestReportDrives::InfoText parsed;
    ASSERT_EQ(TestReportDrives::parseTestDriveInfoText(c.text, parsed), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(static_cast<int>(parsed.key), c.key);
    EXPECT_EQ(parsed.value, c.value);
    EXPECT_EQ(parsed.sessionId, "s");
  }
}

TEST(TestDrives, StopWithoutStartIsLoggedAndEachFailureGetsTheSizeOfItsOwnSpan) {
  testsupport::LogCapture capture;
  const RdbEventTbl events = {stop(1, 5), start(2, 10, "S"), marker(3, 20, "z"), marker(4, 30, "a"), stop(5, 40)};
  // Marker 3, session z, gets the span starting at 1000 and marker 4, session a, the one starting
  // at 2000. The callback returns three times the start, so a size shows which span was asked
  // about: 3000 for z, 6000 for a.
  ConversionSet caller = spansFor({3, 4});
  std::vector<std::vector<ConversionSpan>> asked;
  const std::vector<TestDrive> drives =
      TestReportDrives::collect(events, caller, LogInstance("c", ""), [&](const ConversionSet& set) {
        asked.push_back(set.getDataSelectionSpans());
        return set.getDataSelectionSpans().at(0).start * 3;
      });
  EXPECT_EQ(capture.count("Found stop test drive without start: "), 1u);
  ASSERT_EQ(drives.size(), 1u);
  // One span per question: the failure's, with no event id; asked in session-id order.
  ASSERT_EQ(asked.size(), 2u);
  for (const auto& spans : asked) {
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].type, ConversionSpan::TIME);
    // The marker id has done its work once the span is matched; the size question carries the time
    // bounds without it.
    EXPECT_EQ(spans[0].markerNumber, 0u);
  }
  const TestDrive::SortedFailures sorted = drives[0].getSortedFailures();
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].first, "z") << "failure number order, not session-id order";
  EXPECT_EQ(sorted[0].second.dataSize(), 3000u);
  EXPECT_EQ(sorted[1].second.dataSize(), 6000u);
  // The drive keeps the caller's channels without its spans; the caller's set is untouched.
  EXPECT_EQ(drives[0].conversionSet().getNumChannels(), 1u);
  EXPECT_TRUE(drives[0].conversionSet().getDataSelectionSpans().empty());
  EXPECT_EQ(caller.getDataSelectionSpans().size(), 2u);
}

// A cluster's loggers each record the test driver's events; their databases merged into the
// cluster's give one drive, not three. The same events in one logger's database give the same.
TEST(TestDrives, ALoggerAndAClusterOfThreeGiveTheSameDrive) {
  // The three loggers record the same times and comments and differ only in their event ids: 101
  // to 107, 201 to 207 and 301 to 307. Session m stands first in the marker's comment and second
  // in the information event's, as the parsing expects.
  const auto memberEvents = [](uint64_t base) {
    return RdbEventTbl{ev(base + 1, EVENT_STARTUP, 100),
                       ev(base + 2, EVENT_START_TESTDRIVE, 200, "x|S"),
                       ev(base + 3, EVENT_TESTDRIVE_INFO, 210, "x|S|1|Round trip"),
                       ev(base + 4, EVENT_MARKER, 300, "m|x"),
                       ev(base + 5, EVENT_TESTDRIVE_INFO, 310, "x|m|6|Lane lost"),
                       ev(base + 6, EVENT_STOP_TESTDRIVE, 400, "x|S"),
                       ev(base + 7, EVENT_SHUTDOWN, 900)};
  };
  testsupport::TempDir dir;
  // The merger is given raw pointers, so the wrappers must outlive it. Holding them through
  // unique_ptr keeps their addresses fixed while the vector grows.
  std::vector<std::unique_ptr<RdbWrapper>> members;
  const std::string clusterPath = dir.file("cluster.sqlite");
  {
    // The inner scope destroys the merger before the cluster file is opened for reading.
    QLXRdbMerger merger(clusterPath);
    for (int32_t mbnr = 1; mbnr <= 3; ++mbnr) {
      members.push_back(std::make_unique<RdbWrapper>(nullptr));
      members.back()->setTables(RdbTraceBlockTbl{}, memberEvents(static_cast<uint64_t>(mbnr) * 100));
      QLXTblEntry entry;
      entry.Mainboardnumber = mbnr;
      entry.Name = "logger" + std::to_string(mbnr);
      entry.IP = "127.0.0." + std::to_string(mbnr);
      merger.addMember(entry, members.back().get());
    }
    ASSERT_TRUE(merger.writeMergedRdb("4.2.0.710"));
  }
  QLXRdbWrapper cluster(nullptr);
  ASSERT_TRUE(cluster.initialiseFromRdbFile(clusterPath, false, "", 0));
  const std::string loggerPath = dir.file("logger.sqlite");
  // The single logger goes through a file as well, so both databases are compared as read back
  // from disk.
  ASSERT_TRUE(members[0]->saveToRdbFile(loggerPath, "1.4.0"));
  RdbWrapper logger(nullptr);
  ASSERT_TRUE(logger.initialiseFromRdbFile(loggerPath, false, "", 0));

  // Both pointers are cast to the base class because a braced list in a range-for needs one
  // element type.
  for (RdbWrapper* rdb : {static_cast<RdbWrapper*>(&logger), static_cast<RdbWrapper*>(&cluster)}) {
    const RdbEventTbl events = rdb->getEventTbl();
    // The caller selects the failure by its marker's id in this database.
    ConversionSet set;
    // The ids are taken from the table just read, not assumed from memberEvents, so the selection
    // holds whatever ids the merged database gives. Had the merge kept three markers, each would
    // get a span.
    for (const RdbEvent& e : events)
      if (e.Type == EVENT_MARKER) set.addTimeSpan(250, 350, e.DataBaseEntryId);
    std::ostringstream all;
    for (const RdbEvent& e : events) all << e.Type << "@" << e.EventTimeUTC << ":" << e.Comment << "\n";
    SCOPED_TRACE(all.str());
    const auto noSize = [](const ConversionSet&) { return 0; };
    // The stop is at 400, not at the shutdown at 900: the stop event closes the drive and the
    // later event leaves it alone.
    EXPECT_EQ(summary(TestReportDrives::collect(events, set, LogInstance("c", ""), noSize)),
              "1 S stop=400 [ 1@m FAILURE_TEXT=Lane lost ] { TESTNAME=Round trip }\n");
  }
}

TEST(TestDrives, KeyNamesAndFailureDefaults) {
  std::ostringstream names;
  // 0 and 8 have no name of their own and print as MISC, as 255 does.
  for (int key : {1, 2, 3, 4, 5, 6, 7, 255, 0, 8}) names << static_cast<testDriveInfoKey_t>(key) << " ";
  EXPECT_EQ(names.str(),
            "TESTNAME VIN TD_VERSION MAP_VERSION KILOMETERS FAILURE_TEXT FAILURE_REPRODUCABILITY MISC MISC MISC ");
  TestDriveFailure failure(marker(1, 2, "a"), ConversionSpan{});
  std::string value;
  // With a third argument the result is still false for an absent key, but the value becomes that
  // default instead of empty.
  EXPECT_FALSE(failure.getInfo(FAILURE_REPRODUCABILITY, value, "Once"));
  EXPECT_EQ(value, "Once");
}

}  // namespace TestReportDrivesTest
