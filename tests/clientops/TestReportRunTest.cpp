// The test-drive report: the page's texts and cells, the escaping of what comes from the
// recording, the media of a failure's data folder (camera files remuxed by Debian's ffmpeg),
// and the run that writes one folder per test drive with a conversion per failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "clientops/TestReportSupport.h"
#include "client/base/ClientLanguage.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "clientops/TestReportPage.h"
#include "clientops/TestReportRun.h"
#include "conversion/sets/ConversionSetRegistry.h"

namespace TestReportRunTest {

namespace fs = std::filesystem;
using reporttest::ev;
using reporttest::FakeHost;

// Both results are checked together, as the time and the date come from one call and one time
// zone. A zone that cannot be read makes the call return false, yet both texts are still filled,
// with placeholders that can stand on the page.
TEST(TestReportPage, TimeTexts) {
  const struct Case {
    // Microseconds since 1970: 1709539200500000 is 1709539200.5 seconds, and the half second is
    // dropped, not rounded up.
    uint64_t time;
    // Zones follow the POSIX notation, whose sign is the reverse of the usual one: "XXX-2" is
    // ahead of UTC, so 08:00:00 becomes 10:00:00.
    const char* zone;
    bool ok;
    const char* timeText;
    const char* dateText;
  } cases[] = {
      {0, "", true, "00:00:00", "01-01-1970"},
      // 2024-03-04 08:00:00.5 UTC; two hours east of UTC.
      {1709539200500000ull, "XXX-2", true, "10:00:00", "04-03-2024"},
      {1709539200500000ull, "", true, "08:00:00", "04-03-2024"},
      {1709539200500000ull, "no zone at all", false, "[Corrupted time]", "[Corrupted date]"},
      // Seconds beyond 32 bits: 2106-02-07 06:28:16 UTC, not a wrap round to 1970.
      {4294967296000000ull, "", true, "06:28:16", "07-02-2106"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // A value from before the call, so a path through the function that leaves an output untouched
    // shows up as "stale".
    std::string time = "stale";
    std::string date = "stale";
    EXPECT_EQ(TestReportPage::formatTimeStampText(c.time, c.zone, time, date), c.ok);
    EXPECT_EQ(time, c.timeText);
    EXPECT_EQ(date, c.dateText);
  }
}

// What comes from the recording can neither add markup nor lead a link or a folder elsewhere.
TEST(TestReportPage, EscapingOfRecordedTexts) {
  // One recorded text runs through three different escapings, as each place has its own special
  // characters. In HTML, control characters turn into the replacement character while a tab stays.
  // In a link, everything special is percent-encoded except the slash, so files in subfolders stay
  // reachable. In a folder name, separators and characters such as < > : " ? become underscores,
  // so "../.." shrinks to the single name ".._..", and an empty text still gives a usable name.
  const struct Case {
    std::string text;
    std::string html;
    std::string link;    // as a file name in failure 3's data folder
    std::string folder;  // as a test name in a folder name
  } cases[] = {
      {"plain-name_1.jpeg", "plain-name_1.jpeg", "failure_%233/data/plain-name_1.jpeg", "plain-name_1.jpeg"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "failure_%233/data/%3Cscript%3Ealert%281%29%3C/script%3E", "_script_alert(1)__script_"},
      {"../..", "../..", "failure_%233/data/../..", ".._.."},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d", "failure_%233/data/a%22b%27c%26d", "a_b'c&d"},
      {std::string("bell\x07 nul\x01 tab\t"), "bell\xEF\xBF\xBD nul\xEF\xBF\xBD tab\t",
       "failure_%233/data/bell%07%20nul%01%20tab%09", "bell_ nul_ tab_"},
      {"A/B:C", "A/B:C", "failure_%233/data/A/B%3AC", "A_B_C"},
      {"x#y?z%", "x#y?z%", "failure_%233/data/x%23y%3Fz%25", "x#y_z%"},
      {"", "", "failure_%233/data/", "NO_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TestReportPage::escapeHtml(c.text), c.html);
    // The # of the folder "failure_#3" has to be written %23 in a link, because a browser would
    // otherwise take the rest as a fragment of the page.
    EXPECT_EQ(TestReportPage::mediaLink(3, c.text), c.link);
    EXPECT_EQ(TestReportRun::folderNamePart(c.text), c.folder);
  }
}

// A drive with one failure (number 1) of the given comment and information texts.
TestDrive driveWithFailure(uint16_t number = 1) {
  // The times are chosen to be read off the page: the start at 0 gives 00:00:00, the stop at
  // 3600000000 microseconds gives 01:00:00. The empty zone replaces the default of ev(), which
  // would move them by two hours.
  TestDrive drive(LogInstance("c", ""), 7, ev(1, EVENT_START_TESTDRIVE, 0, "x|S", ""), "S", ConversionSet());
  drive.setStopEvent(ev(9, EVENT_STOP_TESTDRIVE, 3600000000ull, "", ""));
  RdbEvent marker = ev(2, EVENT_MARKER, 60000000ull, "f", "");
  // The failure's number comes from the marker's TypeIndex, which ev() does not set. It appears in
  // the row as "#1" and must match the number used for the data folder.
  marker.TypeIndex = number;
  // The failure is stored under "f", the key the media test looks it up with. An empty span is
  // enough here, as the page tests convert nothing.
  drive.addFailure("f", TestDriveFailure(marker, ConversionSpan{}));
  return drive;
}

TEST(TestReportPage, OverviewAndRowWithoutInformation) {
  testsupport::TempDir dir;
  // The target folder is empty, so the page has to be built without any data folder for the
  // failure.
  const std::string html = TestReportPage::toHtml(driveWithFailure(), dir.str() + "/", nullptr);
  // Labels with empty values, the times in UTC (no zone), the count of failures.
  EXPECT_NE(html.find("<title>Test drive #7 result</title>\n"), std::string::npos);
  EXPECT_NE(html.find("<div id=\"dyn_info\">\n<br>\n<nobr>01-01-1970</nobr> 00:00:00\n<br>\n<nobr>01-01-1970</nobr> "
                      "01:00:00\n<div id=\"vin\"></div>\n<div id=\"test_name\"></div>\n<div id=\"sw\"></div>\n"
                      "<div id=\"map\"></div>\n\n<br>1\n</div>"),
            std::string::npos)
      << html;
  // No data folder: three "None" cells; no position, no reproducibility.
  EXPECT_NE(html.find("<tr>\n<td> #1</td>\n<td>None</td>\n<td>None</td>\n<td>None</td>\n"
                      "<td><nobr>01-01-1970</nobr> 00:01:00</td>\n<td></td>\n<td>n/a</td>\n<td>Once</td>\n</tr>\n"),
            std::string::npos)
      << html;
  // "</html>" and the line break are 8 characters, so the last match must start 8 before the end:
  // nothing may follow the closing tag.
  EXPECT_EQ(html.rfind("</html>\n"), html.size() - 8);
}

TEST(TestReportPage, MediaCellsFromTheDataFolder) {
  testsupport::TempDir dir;
  const std::string target = dir.str() + "/";
  const std::string data = TestReportPage::failureDataFolder(target, 4);
  // Endings are compared without regard to case, and subfolders are searched too: a.JPEG, c.Wav
  // and sub/d.jpeg are found. b.jpg and e.txt land in no list, as only the ending "jpeg" counts as
  // a picture here.
  for (const char* name : {"a.JPEG", "b.jpg", "c.Wav", "sub/d.jpeg", "e.txt"}) testsupport::writeFile(data + name, "x");
  TestDrive drive = driveWithFailure(4);
  const TestReportPage::FailureMedia media =
      TestReportPage::collectFailureMedia(drive, target, drive.failures().at("f"), nullptr);
  EXPECT_EQ(media.audio, std::vector<std::string>{"c.Wav"});
  EXPECT_TRUE(media.videos.empty());
  std::vector<std::string> pictures = media.pictures;
  // A directory is read in no fixed order, so the pictures are sorted before they are compared
  // with a fixed list.
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (std::vector<std::string>{"a.JPEG", "sub/d.jpeg"}));

  // The page gathers the media from the same target folder by itself. In "failure_%234" the escape
  // is %23 and the 4 after it is the failure's number.
  const std::string html = TestReportPage::toHtml(drive, target, nullptr);
  // Two pictures: a nested table, one properly closed row per picture, titles -1 and -2.
  EXPECT_NE(html.find("<td>\n<table>\n<tr>\n<td>\n<a href=\"failure_%234/data/"), std::string::npos) << html;
  EXPECT_NE(html.find("data-title=\"Failure #4-1\""), std::string::npos);
  EXPECT_NE(html.find("data-title=\"Failure #4-2\""), std::string::npos);
  EXPECT_NE(html.find("</a>\n</td>\n</tr>\n</table>\n</td>\n"), std::string::npos);
  // One audio file: a single entry, no table.
  EXPECT_NE(html.find("<td>\n<audio controls>\n<source src=\"failure_%234/data/c.Wav\" type=\"audio/wav\">\n"
                      "<a href=\"failure_%234/data/c.Wav\">KLICK</a>\n</audio>\n</td>\n"),
            std::string::npos)
      << html;
}

TEST(TestReportPage, CameraFilesAreRemuxedOrLeftInPlace) {
  // A missing ffmpeg fails this test instead of skipping it, so a machine without the program
  // cannot pass unnoticed.
  ASSERT_TRUE(testsupport::haveProgram("ffmpeg")) << "ffmpeg (scripts/packages.txt) is needed";
  testsupport::TempDir dir;
  const std::string target = dir.str() + "/";
  const std::string data = TestReportPage::failureDataFolder(target, 1);
  fs::create_directories(data);
  // The file holds a real MP4 stream under the camera's ending, because makeMedia names the
  // container itself and does not derive it from the file name.
  ASSERT_TRUE(reporttest::makeMedia(dir, data + "v.mpeg4", "h264"));
  testsupport::writeFile(data + "broken.mpeg4", "no video");
  TestDrive drive = driveWithFailure(1);
  // Building the page is also the step that changes the folder: the camera files are converted
  // during this call, so the files on disk can be checked only after it.
  const std::string html = TestReportPage::toHtml(drive, target, nullptr);
  // After a successful conversion the new file takes the place of the camera file. After a failed
  // one the camera file stays and no half-written .mp4 is left behind.
  EXPECT_TRUE(fs::exists(data + "v.mp4"));
  EXPECT_FALSE(fs::exists(data + "v.mpeg4"));
  EXPECT_TRUE(fs::exists(data + "broken.mpeg4")) << "a file that does not convert stays";
  EXPECT_FALSE(fs::exists(data + "broken.mp4"));
  EXPECT_NE(html.find("<td>\n<video height=\"200\" controls>\n<source src=\"failure_%231/data/v.mp4\" "
                      "type=\"video/mp4\">\n<a href=\"failure_%231/data/v.mp4\">KLICK</a>\n</video>\n</td>\n"),
            std::string::npos)
      << html;
}

// ---- the run --------------------------------------------------------------------------------

class ReportRun : public ::testing::Test {
 protected:
  // The set has to come from the registry, as the run refuses one that is not registered with
  // error 33.
  void SetUp() override { set_ = ConversionSetRegistry::create(); }
  void TearDown() override {
    // The registry owns the set, so it is given back there. The language is shared by the whole
    // process and one test switches it to German, so it is set back after each test.
    ConversionSetRegistry::free(set_);
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  }
  // Every call builds a new TestReportRun on the same host_, so what the host has recorded adds up
  // over several calls unless the test replaces it.
  int32_t run(const std::string& target, const IConversionSet* set = nullptr) {
    TestReportRun report(host_, assets_.str());
    return report.run(set != nullptr ? set : set_, target);
  }

  testsupport::TempDir dir_;
  // Stands for the installed files: the run copies the "html" folder below it into each test
  // drive's folder.
  testsupport::TempDir assets_;
  FakeHost host_;
  ConversionSet* set_ = nullptr;
};

// The name of drive 1 is the fourth field of the information event's comment "x|S1|1|A/B:C" and
// becomes A_B_C in the folder name. Drive 2 has no such event and falls back to NO_NAME.
TEST_F(ReportRun, OneFolderPerDriveWithAFolderPerFailure) {
  // Drive 1 "A/B:C": failures 1 and 3 (2 has no span); failure 3 finds no data (34). Drive 2
  // has no name and one failure.
  host_.eventList = {ev(1, EVENT_START_TESTDRIVE, 1000, "x|S1"), ev(2, EVENT_TESTDRIVE_INFO, 1001, "x|S1|1|A/B:C"),
                  ev(3, EVENT_MARKER, 1100, "m1"),           ev(4, EVENT_MARKER, 1200, "m2"),
                  ev(5, EVENT_MARKER, 1300, "m3"),           ev(6, EVENT_STOP_TESTDRIVE, 1400, ""),
                  ev(7, EVENT_START_TESTDRIVE, 2000, "x|S2"), ev(8, EVENT_MARKER, 2100, "n1"),
                  ev(9, EVENT_STOP_TESTDRIVE, 2200, "")};
  set_->addChannel(2, 0, "BLF", 1, 1, 0, false, 0);
  // The last argument is the event id of the marker the span belongs to: 3, 5 and 8. Marker 4 has
  // no span, so nothing is converted for it, but it keeps its number and the next failure is still
  // number 3.
  set_->addTimeSpan(1050, 1150, 3);
  set_->addTimeSpan(1250, 1350, 5);
  set_->addTimeSpan(2050, 2150, 8);
  // The key is the span's start. Error 34 means no data was found, and unlike other codes it
  // neither stops the drive nor makes the run return 0.
  host_.conversionCodes = {{1250, 34}};
  testsupport::writeFile(assets_.file("html/qdvo_style.css"), "body {}");
  testsupport::writeFile(assets_.file("html/extra/deep.txt"), "deep");

  // The target is not in its plain form: "reports/./x/.." must end up as "reports". The checks
  // below read that folder, so the test stops here if the run fails.
  ASSERT_EQ(run(dir_.str() + "/reports/./x/.."), 1) << host_.lastError;
  const std::set<std::string> tree = testsupport::treeOf(dir_.path() / "reports");
  // The whole tree is compared, so a leftover file would fail the test too. failure_#3/data exists
  // though its conversion wrote nothing, and the lightbox folders are there though the assets hold
  // none.
  const std::set<std::string> expected = {
      "Test_drive_#1_(A_B_C)", "Test_drive_#1_(A_B_C)/report.html", "Test_drive_#1_(A_B_C)/failure_#1",
      "Test_drive_#1_(A_B_C)/failure_#1/data", "Test_drive_#1_(A_B_C)/failure_#1/data/converted.txt",
      "Test_drive_#1_(A_B_C)/failure_#3", "Test_drive_#1_(A_B_C)/failure_#3/data",
      "Test_drive_#1_(A_B_C)/html", "Test_drive_#1_(A_B_C)/html/qdvo_style.css", "Test_drive_#1_(A_B_C)/html/extra",
      "Test_drive_#1_(A_B_C)/html/extra/deep.txt", "Test_drive_#1_(A_B_C)/html/lightbox",
      "Test_drive_#1_(A_B_C)/html/lightbox/css", "Test_drive_#1_(A_B_C)/html/lightbox/img",
      "Test_drive_#1_(A_B_C)/html/lightbox/js", "Test_drive_#2_(NO_NAME)", "Test_drive_#2_(NO_NAME)/report.html",
      "Test_drive_#2_(NO_NAME)/failure_#1", "Test_drive_#2_(NO_NAME)/failure_#1/data",
      "Test_drive_#2_(NO_NAME)/failure_#1/data/converted.txt", "Test_drive_#2_(NO_NAME)/html",
      "Test_drive_#2_(NO_NAME)/html/qdvo_style.css", "Test_drive_#2_(NO_NAME)/html/extra",
      "Test_drive_#2_(NO_NAME)/html/extra/deep.txt", "Test_drive_#2_(NO_NAME)/html/lightbox",
      "Test_drive_#2_(NO_NAME)/html/lightbox/css", "Test_drive_#2_(NO_NAME)/html/lightbox/img",
      "Test_drive_#2_(NO_NAME)/html/lightbox/js"};
  EXPECT_EQ(tree, expected);
  // Each conversion got a registered set of its own with the channels and one span, id 0.
  ASSERT_EQ(host_.conversions.size(), 3u);
  EXPECT_EQ(host_.conversions[0], "1050-1150/0 channels 1 registered");
  EXPECT_EQ(host_.conversions[1], "1250-1350/0 channels 1 registered");
  EXPECT_EQ(host_.conversions[2], "2050-2150/0 channels 1 registered");
  EXPECT_EQ(host_.statusTexts,
            (std::vector<std::string>{"Create testreports", "Create testreport #1 (A_B_C)",
                                      "Create defect #1 for testreport #1 (A_B_C)",
                                      "Create defect #3 for testreport #1 (A_B_C)", "Create testreport #2 (NO_NAME)",
                                      "Create defect #1 for testreport #2 (NO_NAME)"}));
  // One progress part per failure, in conversion order, each moved on after its conversion.
  EXPECT_EQ(host_.partSizes, (std::vector<uint64_t>{100, 100, 100}));
  // Three, because the failure without data moves the progress on as well; otherwise the bar would
  // stop short of its end.
  EXPECT_EQ(host_.nextParts, 3);
  // The report settings are switched once for the whole run, not once per drive or failure.
  EXPECT_EQ(host_.reportModeLog, "off on");
  EXPECT_EQ(set_->getDataSelectionSpans().size(), 3u) << "the caller's set is not changed";
  const std::string page = testsupport::readFile(dir_.path() / "reports/Test_drive_#1_(A_B_C)/report.html");
  EXPECT_NE(page.find("<tr>\n<td> #3</td>"), std::string::npos) << "a failure without data keeps its row";
}

TEST_F(ReportRun, RefusalsLeaveTheSwitchesAsTheyWere) {
  // A language other than the default shows that the status texts follow the client's language.
  ClientLanguage::setLanguageID(ClientLanguage::kGerman);
  const std::string base = dir_.str() + "/";
  // Fills the path up to exactly 150 characters, the longest target accepted; one more is refused
  // with error 26. The temporary folder's own path must be shorter than 150, or the subtraction
  // wraps round.
  const std::string at150 = base + std::string(150 - base.size(), 'a');
  const std::string at151 = base + std::string(151 - base.size(), 'b');
  struct Case {
    const char* name;
    std::string target;
    std::function<void()> prepare;
    int32_t error;
    // Tells on which side of creating the target folder a refusal comes: the path length and the
    // initialisation are checked before it, the set and the test drives after it.
    bool rootMade;
    std::string lastText;
  } cases[] = {
      {"151 characters", at151, [] {}, 26, false, ""},
      {"no test drive", at150, [] {}, 92,  true,
       "Für die gewählten Testfahrten sind keine Fehlerpunkte zum Konvertieren vorhanden."},
      {"not initialised", at150, [this] { host_.initialised = false; }, 29, false, ""},
      {"foreign set", at150, [] {}, 33, true, "Erstelle Testreports"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three cases share the same target, so a folder made by one of them would spoil the check of
    // rootMade in the next.
    fs::remove_all(c.target);
    // The reset has to come before prepare(), which changes a field of this new host.
    host_ = FakeHost();
    c.prepare();
    // Built directly and so unknown to the registry. The event list is empty here too, but the
    // error is 33 and not 92: the set is checked before the test drives.
    ConversionSet foreign;
    const int32_t result = run(c.target, std::string(c.name) == "foreign set" ? &foreign : nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host_.lastErrorCode, c.error);
    EXPECT_EQ(fs::exists(c.target), c.rootMade);
    if (c.rootMade) {
      // The folder itself may stay after a refusal, but nothing may have been written into it.
      EXPECT_EQ(testsupport::treeOf(c.target).size(), 0u);
    }
    // Either the switches were never touched or they were put back; a lone "off" would mean that
    // the refusal left them changed.
    EXPECT_TRUE(host_.reportModeLog.empty() || host_.reportModeLog == "off on") << host_.reportModeLog;
    if (!c.lastText.empty()) {
      EXPECT_EQ(host_.statusTexts.back(), c.lastText);
    }
  }
}

TEST_F(ReportRun, AFailedConversionFailsTheRunButLaterDrivesAreWritten) {
  host_.eventList = {ev(1, EVENT_START_TESTDRIVE, 1000, "x|S1"), ev(2, EVENT_MARKER, 1100, "a"),
                  ev(3, EVENT_MARKER, 1200, "b"),            ev(4, EVENT_STOP_TESTDRIVE, 1300, ""),
                  ev(5, EVENT_START_TESTDRIVE, 2000, "x|S2"), ev(6, EVENT_MARKER, 2100, "c"),
                  ev(7, EVENT_STOP_TESTDRIVE, 2200, "")};
  set_->addTimeSpan(1050, 1150, 2);
  set_->addTimeSpan(1150, 1250, 3);
  set_->addTimeSpan(2050, 2150, 6);
  // Unlike 34, code 10 is a real failure: it ends drive 1 before its second failure and turns the
  // result of the whole run into 0.
  host_.conversionCodes = {{1050, 10}};
  EXPECT_EQ(run(dir_.str()), 0);
  // Drive 2 is converted successfully after the error, and that success must not overwrite the
  // code the caller reads.
  EXPECT_EQ(host_.lastErrorCode, 10) << "the failed conversion's error stays readable";
  EXPECT_EQ(host_.lastErrorDetail, "detail of 10");
  // Drive 1 stops after its failed failure, but its page is written; drive 2 follows.
  EXPECT_TRUE(fs::exists(dir_.path() / "Test_drive_#1_(NO_NAME)/report.html"));
  EXPECT_FALSE(fs::exists(dir_.path() / "Test_drive_#1_(NO_NAME)/failure_#2"));
  EXPECT_TRUE(fs::exists(dir_.path() / "Test_drive_#2_(NO_NAME)/failure_#1/data/converted.txt"));
  EXPECT_EQ(host_.reportModeLog, "off on");
}

TEST_F(ReportRun, AnExceptionInAConversionEndsReportModeAndFreesTheFailureSet) {
  host_.eventList = {ev(1, EVENT_START_TESTDRIVE, 1000, "x|S1"), ev(2, EVENT_MARKER, 1100, "a"),
                  ev(3, EVENT_STOP_TESTDRIVE, 1300, "")};
  set_->addTimeSpan(1050, 1150, 2);
  host_.throwInConversion = true;
  // The exception is not swallowed or turned into an error code; it reaches the caller after the
  // clean-up has been done on the way out.
  EXPECT_THROW(run(dir_.str()), std::runtime_error);
  EXPECT_EQ(host_.reportModeLog, "off on");
  ASSERT_NE(host_.lastConvertedSet, nullptr);
  // The set may no longer exist, so its address is only looked up in the registry and never read
  // through.
  EXPECT_EQ(ConversionSetRegistry::find(host_.lastConvertedSet), nullptr);
}

// A disk that fills while the report is written: the run fails with the write error naming the
// file, and neither a cut page nor a cut style sheet stands under its name (nor a temporary
// file beside it).
TEST_F(ReportRun, AFullDiskFailsTheRunAndLeavesNoCutFile) {
  host_.eventList = {ev(1, EVENT_START_TESTDRIVE, 1000, "x|S1"), ev(2, EVENT_MARKER, 1100, "a"),
                     ev(3, EVENT_STOP_TESTDRIVE, 1300, "")};
  set_->addTimeSpan(1050, 1150, 2);
  // 262144 characters, more than the larger of the two disks can take, so the copy of this file
  // has to fail there.
  testsupport::writeFile(assets_.file("html/qdvo_style.css"), std::string(256 << 10, 'c'));
  struct Case {
    const char* what;
    size_t disk;
    const char* failing;  // below the test drive's folder
    // The exact contents of the drive's folder after the failure; a temporary file left beside the
    // target would show up as an extra entry.
    std::set<std::string> left;
  };
  // The two sizes follow the order of writing: converted data, page, then the html folder. With 1
  // << 10 the page no longer fits and html is never made; with 64 << 10 the page is complete and
  // the style sheet fails.
  const Case cases[] = {
      // The page takes more than the disk has left after the converted data.
      {"page", 1 << 10, "report.html", {"failure_#1", "failure_#1/data", "failure_#1/data/converted.txt"}},
      {"style sheet", 64 << 10, "html/qdvo_style.css",
       {"failure_#1", "failure_#1/data", "failure_#1/data/converted.txt", "report.html", "html", "html/lightbox",
        "html/lightbox/css", "html/lightbox/img", "html/lightbox/js"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run is a child of its own: what one wrote is not seen by the next.
    testsupport::expectOnSmallDisks(c.disk, [&](const std::string& folder) {
      const std::string drive = folder + "/Test_drive_#1_(NO_NAME)/";
      // A mismatch is reported through the return value, since the check runs inside the child.
      // The error detail must be the full path of the file that failed.
      if (run(folder) != 0 || host_.lastErrorCode != 23 || host_.lastErrorDetail != drive + c.failing) return false;
      if (testsupport::treeOf(drive) != c.left) return false;
      const std::string page = testsupport::readFile(drive + "report.html");
      // In the page case the file must be absent, which the tree has shown already. In the other
      // case it must be whole, up to its closing tag.
      return c.left.count("report.html") == 0 || page.ends_with("</html>\n");
    });
  }
}

}  // namespace TestReportRunTest
