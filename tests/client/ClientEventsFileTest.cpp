// The converted-events file: which events a conversion's spans select, how each event and each
// day reads in English and German, and the file the client writes from them into a target
// folder (its name, an existing file of that name, a cancelled conversion).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "client/ClientConversionSide.h"
#include "client/base/ClientLanguage.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbWrapper.h"

namespace ClientEventsFileTest {
namespace {

namespace fs = std::filesystem;

// A conversion set that selects the spans.
ConversionSet setWith(const std::vector<ConversionSpan>& spans) {
  ConversionSet set;
  set.getDataSelectionSpans() = spans;
  return set;
}
using clienttest::ClientHandle;
using clienttest::Host;

// 2024-03-04 08:00:00 UTC, a Monday; in the zone two hours east of UTC it is 10:00 there.
constexpr uint64_t kMonday0800 = 1709539200ull * 1000000;
constexpr uint64_t kHour = 3600ull * 1000000;
constexpr const char* kEast2 = "XXX-2";

RdbEvent event(uint64_t id, int32_t type, uint64_t time, const std::string& comment = "", uint16_t index = 0,
               const std::string& zone = kEast2) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = static_cast<eventid_t>(type);
  e.EventTimeUTC = time;
  e.EventTimeZone = zone;
  e.TypeIndex = index;
  e.Comment = comment;
  return e;
}

std::vector<uint64_t> idsOf(const RdbEventTbl& events) {
  std::vector<uint64_t> ids;
  for (const RdbEvent& e : events) ids.push_back(e.DataBaseEntryId);
  return ids;
}

// Sets the client language for one test and gives the library's English back.
class Language {
 public:
  explicit Language(int32_t language) { ClientLanguage::setLanguageID(language); }
  ~Language() { ClientLanguage::setLanguageID(ClientLanguage::kEnglish); }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
};

// ---- the selection ---------------------------------------------------------------------------

TEST(ConvertedEvents, SpansSelectByIdOrTimeInclusiveAndEachEventOnce) {
  // Ids out of time order, so that the two kinds of span tell apart.
  const RdbEventTbl events = {event(30, EVENT_MARKER, 100), event(10, EVENT_STARTUP, 300),
                              event(20, EVENT_SHUTDOWN, 200), event(40, EVENT_INFO, 400)};
  const struct Case {
    const char* name;
    std::vector<ConversionSpan> spans;
    std::vector<uint64_t> ids;
  } cases[] = {
      {"no span", {}, {}},
      {"id span, both bounds inclusive", {{ConversionSpan::ID, 10, 30, 0}}, {10, 20, 30}},
      {"time span, both bounds inclusive", {{ConversionSpan::TIME, 200, 300, 0}}, {10, 20}},
      {"any other type is a time span", {{7, 100, 100, 0}}, {30}},
      {"overlapping spans select a shared event once", {{ConversionSpan::ID, 10, 20, 0}, {ConversionSpan::TIME, 200, 400, 0}},
       {10, 20, 40}},
      {"spans that select nothing", {{ConversionSpan::ID, 41, 99, 0}, {ConversionSpan::TIME, 401, 500, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(ConvertedEvents::select(events, c.spans)), c.ids);
  }
}

// ---- the text --------------------------------------------------------------------------------

// One event alone: its day header, for a start-up the section line, then its own line.
TEST(ConvertedEvents, EachEventTypeReadsInBothLanguages) {
  const std::string header[] = {"\n----- Monday, 04.03.2024\n", "\n----- Montag, 04.03.2024\n"};
  const struct Case {
    int32_t type;
    std::string comment;
    uint16_t index;
    std::string english;
    std::string german;
  } cases[] = {
      {EVENT_STARTUP, "", 0, "Section 1\n\t10:00:00.042\tStartup\n", "Abschnitt 1\n\t10:00:00.042\tAufstarten\n"},
      {EVENT_SHUTDOWN, "", 0, "\t10:00:00.042\tShutdown\n", "\t10:00:00.042\tEinschlafen\n"},
      {EVENT_MARKER, "", 17, "\t10:00:00.042\tMarker #17\n", "\t10:00:00.042\tMarker #17\n"},
      {EVENT_MARKER_CLEAR, "", 0, "\t10:00:00.042\tClear marker\n", "\t10:00:00.042\tMarker zurückgesetzt\n"},
      {EVENT_INFO, "Door open|MBNR|12", 0, "\t10:00:00.042\tInfo Door open\n", "\t10:00:00.042\tInfo Door open\n"},
      {EVENT_INFO, "Door open", 0, "\t10:00:00.042\tInfo Door open\n", "\t10:00:00.042\tInfo Door open\n"},
      {EVENT_INFO, "made up|FAKE|12", 0, "", ""},
      {EVENT_SLAVE_OFFSET, "-25", 0, "\t10:00:00.042\tCascading offset -25\n",
       "\t10:00:00.042\tKaskadierungs Offset -25\n"},
      {EVENT_SLAVE_TO_MASTER, "", 0, "\t10:00:00.042\tSlave to master\n", "\t10:00:00.042\tSlave ro master\n"},
      {EVENT_DATA_DELETED, "", 0, "\t10:00:00.042\tTrace data deleted\n",
       "\t10:00:00.042\tTrace-Daten wurden gelöscht\n"},
      {EVENT_TIME_SET, "", 0, "\t10:00:00.042\tTime synchronisation\n", "\t10:00:00.042\tZeit-Synchronisation\n"},
      {EVENT_NEW_TIME, "", 0, "\t10:00:00.042\tNew logger time\n", "\t10:00:00.042\tNeue Loggerzeit\n"},
      {EVENT_SUDDEN_DEATH, "", 0, "\t10:00:00.042\tPower down\n", "\t10:00:00.042\tSpannungsverlust\n"},
      // Types without a text: only the day header.
      {EVENT_QLX_SLAVE_OFFSET, "", 0, "", ""},
      {EVENT_CONFIGURATION, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.comment);
    // The microseconds beyond the milliseconds are cut, not rounded.
    const RdbEventTbl one = {event(5, c.type, kMonday0800 + 42999, c.comment, c.index)};
    EXPECT_EQ(ConvertedEvents::text(one), header[0] + c.english);
    const Language german(ClientLanguage::kGerman);
    EXPECT_EQ(ConvertedEvents::text(one), header[1] + c.german);
  }
}

TEST(ConvertedEvents, DaysSectionsAndLocalTimesOverSeveralDays) {
  const RdbEventTbl selection = {
      event(10, EVENT_STARTUP, kMonday0800),
      event(11, EVENT_MARKER, kMonday0800 + kHour / 2 + 5000, "", 3),
      // 22:30 UTC is half past midnight of Tuesday in the zone.
      event(12, EVENT_SHUTDOWN, kMonday0800 + 14 * kHour + kHour / 2),
      // A day of its own with no line: its header stands alone.
      event(13, EVENT_QLX_SLAVE_OFFSET, kMonday0800 + 49 * kHour),
      event(14, EVENT_STARTUP, kMonday0800 + 71 * kHour + kHour / 4),
      // The same instant in another zone (UTC) is still Thursday: no new header.
      event(15, EVENT_MARKER, kMonday0800 + 72 * kHour, "", 4, "UTC0"),
  };
  EXPECT_EQ(ConvertedEvents::text(selection),
            "\n----- Monday, 04.03.2024\n"
            "Section 1\n"
            "\t10:00:00.000\tStartup\n"
            "\t10:30:00.005\tMarker #3\n"
            "\n----- Tuesday, 05.03.2024\n"
            "\t00:30:00.000\tShutdown\n"
            "\n----- Wednesday, 06.03.2024\n"
            "\n----- Thursday, 07.03.2024\n"
            "Section 2\n"
            "\t09:15:00.000\tStartup\n"
            "\t08:00:00.000\tMarker #4\n");
}

TEST(ConvertedEvents, FirstEventOnTheSecondOfJanuary1970HasNoHeader) {
  // The day before the first event starts as 2 January 1970 in the event's zone.
  const uint64_t secondJanuary = 86400ull * 1000000 + 3 * kHour;
  EXPECT_EQ(ConvertedEvents::text({event(1, EVENT_SHUTDOWN, secondJanuary, "", 0, "UTC0")}),
            "\t03:00:00.000\tShutdown\n");
  EXPECT_EQ(ConvertedEvents::text({}), "");
}

TEST(ConvertedEvents, AZoneThatCannotBeReadGivesUtcTimes) {
  EXPECT_EQ(ConvertedEvents::text({event(1, EVENT_SHUTDOWN, kMonday0800, "", 0, "not a zone")}),
            "\n----- Monday, 04.03.2024\n\t08:00:00.000\tShutdown\n");
}

// ---- the file ----------------------------------------------------------------------------------

// A client initialised from an offline data set whose reference database holds the test's events.
class EventsFile : public clienttest::ClientTest {
 protected:
  EventsFile() {
    const std::string set =
        clustertest::makeMemberFolderSet(dir.str() + "/set/", "77", "4.2.0.901", 1, {{2, "b2.qdt"}}, 3);
    EXPECT_EQ(client_.client().setOfflineData(set.c_str()), 1);
    EXPECT_EQ(client_.client().initialize(), 1) << clienttest::lastError(client_.client());
    rdb().setTables(RdbTraceBlockTbl{}, RdbEventTbl{event(10, EVENT_STARTUP, kMonday0800),
                                                     event(11, EVENT_SHUTDOWN, kMonday0800 + 26 * kHour)});
    target = dir.str() + "/out/";
  }

  KRNXClient& client() { return *client_; }
  RdbWrapper& rdb() { return *client_->session().deviceInterface()->getRdbWrapper(); }
  ClientPropertiesWrapper& settings() { return client_->session().settings(); }
  // Every file in the target folder, by name.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    if (!fs::exists(target)) return names;
    for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string target;
  const std::vector<ConversionSpan> all{{ConversionSpan::ID, 0, ~uint64_t{0}, 0}};

 private:
  ClientHandle client_;
};

TEST_F(EventsFile, NameCarriesLoggerTesterAndFirstAndLastTimeAsSafeParts) {
  const std::string loggerName = client().session().deviceInterface()->getDeviceImage()->getLoggerName();
  ASSERT_FALSE(loggerName.empty());
  const struct Case {
    const char* name;
    bool alternative;
    std::string alternativeName;
    std::string tester;
    bool separated;
    std::string file;
  } cases[] = {
      {"image's logger name", false, "Other", "", false, "Events_" + loggerName + "_20240304_100000_20240305_120000.txt"},
      {"alternative name and tester", true, "Car/7", "Ann\\Lee", false,
       "Events_Car_7_Ann_Lee_20240304_100000_20240305_120000.txt"},
      {"empty alternative name", true, "", "Ann", true,
       "Events_Ann_[2024-03-04]_10.00.00_[2024-03-05]_12.00.00.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    settings().setAlternativeLoggerNameActive(c.alternative ? 1 : 0);
    settings().setAlternativeLoggerName(c.alternativeName.c_str());
    settings().setNameOfTester(c.tester.c_str());
    settings().setSeparatedTimeFormat(c.separated ? 1 : 0);
    EXPECT_TRUE(client().writeConvertedEventsFile(setWith(all), target.substr(0, target.size() - 1)));
    EXPECT_EQ(files(), std::vector<std::string>{c.file});
    EXPECT_EQ(testsupport::readFile(target + c.file),
              "\n----- Monday, 04.03.2024\nSection 1\n\t10:00:00.000\tStartup\n"
              "\n----- Tuesday, 05.03.2024\n\t12:00:00.000\tShutdown\n");
  }
}

TEST_F(EventsFile, NothingSelectedOrATestReportWritesNoFile) {
  EXPECT_TRUE(client().writeConvertedEventsFile(setWith({{ConversionSpan::ID, 50, 60, 0}}), target));
  EXPECT_TRUE(client().writeConvertedEventsFile(setWith({}), target));
  client().setTestReportActive(true);
  EXPECT_TRUE(client().writeConvertedEventsFile(setWith(all), target));
  EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(EventsFile, AnExistingFileIsReplacedOnlyWhenTheListenersSaySo) {
  const std::string name = "Events_Bench_20240304_100000_20240305_120000.txt";
  settings().setAlternativeLoggerNameActive(1);
  settings().setAlternativeLoggerName("Bench");
  const struct Case {
    const char* answer;
    bool result;
    bool replaced;
    std::vector<std::string> status;
  } cases[] = {
      {"1", true, true, {}},
      {"2", true, true, {}},
      {"3", true, false, {}},
      {"-1", true, false, {}},
      // Cancel: the old file stays, and the conversion ends as cancelled.
      {"0", false, false, {"onStatusText Conversion aborted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    fs::remove_all(target);
    testsupport::writeFile(target + name, "old");
    Host host(client());
    host.answer("onFileExists", c.answer);
    client().session().listeners().resetFileExistsAnswer();
    EXPECT_EQ(client().writeConvertedEventsFile(setWith(all), target), c.result);
    EXPECT_EQ(host.heard("onFileExists", false), std::vector<std::string>{"onFileExists " + target + name});
    EXPECT_EQ(host.heard("onStatusText"), c.status);
    EXPECT_EQ(testsupport::readFile(target + name) != "old", c.replaced);
    // No temporary file stays behind.
    EXPECT_EQ(files(), std::vector<std::string>{name});
  }
}

}  // namespace
}  // namespace ClientEventsFileTest
