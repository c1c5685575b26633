// The trace cutter through the client: a recording on the simulated logger, downloaded into an
// offline data set, cut per span into zip archives named by the pattern; the archives are listed
// by unzip and their content converted back by python-can. Files that were there before stay
// out of the archive, an existing archive is replaced or the run ends, a pattern without ".zip"
// leaves folders, an archive that cannot be written loses no file, and the run's settings come
// back after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RecordedSetFixture.h"
#include "clientops/TraceCutterConversion.h"
#include "common/TimeStampTexts.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "platform/Process.h"
#include "rdb/RdbWrapper.h"
#include "support/ConversionOfSet.h"

namespace ClientTraceCutterTest {

using namespace ClientSpanConversion;  // NOLINT: the fixture's names, in this test's namespace only

// The trace cutter on, without raw traces; the settings it switches off for its run are on.
class ClientTraceCutter : public RecordedSet {
 protected:
  void SetUp() override {
    RecordedSet::SetUp();
    settings().setTraceCutterStorageActive(1);
    settings().setTraceCutterRawStorageActive(0);
    settings().setConvertedFilesInSubDirsActive(1);
    settings().setMidnightSplittingActive(1);
  }
};

// Three spans, the middle one without data: two archives named by the default pattern, each
// holding the converted traces of its span only; the span folders are gone, and the settings
// the run switched off are back on.
TEST_F(ClientTraceCutter, SpansBecomeNamedArchivesOfTheirConvertedTraces) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  addThreeSpans();
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  const std::string first = spanName("Converted_Traces_", 0, 99, ".zip");
  const std::string third = spanName("Converted_Traces_", 200, 299, ".zip");
  EXPECT_EQ(namesIn(target), (std::vector<std::string>{first, third}));
  for (const std::string& zip : {first, third}) {
    SCOPED_TRACE(zip);
    const std::vector<std::string> entries = entriesOf(target + "/" + zip);
    ASSERT_FALSE(entries.empty());
    for (const std::string& entry : entries) EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
    EXPECT_EQ(framesIn(target + "/" + zip), 100u);
  }
  EXPECT_EQ(settings().isConvertedFilesInSubDirsActive(), 1);
  EXPECT_EQ(settings().isMidnightSplittingActive(), 1);
  EXPECT_EQ(settings().isTraceCutterStorageActive(), 1);
}

// A file that was in a span's folder before the run and stays unchanged is neither packed nor
// deleted; a pattern without ".zip" leaves the span's output as a folder.
TEST_F(ClientTraceCutter, EarlierFilesStayAndFoldersWithoutZip) {
  addThreeSpans();
  const std::string folder = target + "/" + spanName("Converted_Traces_", 0, 99, "");
  fs::create_directories(folder);
  testsupport::writeFile(folder + "/notes.txt", "kept");
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"notes.txt"});
  const std::vector<std::string> entries = entriesOf(folder + ".zip");
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const std::string& e) { return e == "notes.txt"; }));

  fs::remove_all(target);
  settings().setTraceCutterConvertedZipPattern("Cut_%N_%T");
  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();
  const std::string plain = target + "/" + spanName("Cut_", 0, 99, "");
  ASSERT_TRUE(fs::is_directory(plain));
  EXPECT_FALSE(namesIn(plain).empty());
  for (const std::string& name : namesIn(target)) EXPECT_EQ(fs::path(name).extension(), "") << name;
}

// An existing archive: answered 1 it is replaced; answered 0 the run ends with -1, cancelled,
// and the old archive stays as it was.
TEST_F(ClientTraceCutter, ExistingArchiveIsReplacedOrEndsTheRun) {
  addThreeSpans();
  const std::string zip = target + "/" + spanName("Converted_Traces_", 0, 99, ".zip");
  struct Case {
    const char* answer;
    int32_t result;
    bool replaced;
  } cases[] = {{"1", 1, true}, {"0", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer ") + c.answer);
    fs::remove_all(target);
    testsupport::writeFile(zip, "old archive");
    listener.answers["onFileExists"] = c.answer;
    EXPECT_EQ(krnx().convertData(set_, target.c_str()), c.result) << lastError();
    if (c.replaced) EXPECT_EQ(framesIn(zip), 100u);
    else EXPECT_EQ(testsupport::readFile(zip), "old archive");
    EXPECT_EQ(krnx().isConversionAborted(), !c.replaced);
    EXPECT_EQ(settings().isMidnightSplittingActive(), 1);
  }
}

// An archive that cannot take its final name (a folder holding a file took the name while it
// was written) loses no converted file: they stay in the span's folder, and the run reports
// the archive (20) instead of success.
TEST_F(ClientTraceCutter, ArchiveThatCannotBeCompletedLosesNoFile) {
  set_->addTimeSpan(r.times[0], r.times[99], 0);
  const std::string zip = target + "/" + spanName("Converted_Traces_", 0, 99, ".zip");
  listener.during = [&](const std::string& operation) {
    if (operation == "onStatusText" && events.lines().back().find(TraceCutterConversion::kZippingText) != std::string::npos)
      testsupport::writeFile(zip + "/blocker", "x");
  };
  EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
  listener.during = nullptr;
  const std::string folder = target + "/" + spanName("Converted_Traces_", 0, 99, "");
  ASSERT_TRUE(fs::is_directory(folder));
  std::vector<std::string> asc;
  for (const std::string& name : namesIn(folder))
    if (fs::path(name).extension() == ".asc") asc.push_back(folder + "/" + name);
  ASSERT_EQ(asc.size(), 1u);
  size_t frames = 0;
  for (const std::string& line : lines(run({"/usr/bin/python3", KRNX_ASCREAD_SCRIPT, asc[0]})))
    if (line.rfind("msg ", 0) == 0) ++frames;
  EXPECT_EQ(frames, 100u);
  const uint32_t count = krnx().getNumConversionErrors();
  bool archiveError = false;
  for (uint32_t i = 0; i < count; ++i) archiveError = archiveError || krnx().getConversionError(i).code == 20;
  EXPECT_TRUE(archiveError);
}

// Pattern expansion: the logger's name and time text are one name piece each.
TEST(TraceCutterNames, PatternExpansion) {
  struct Case {
    const char* pattern;
    const char* logger;
    const char* expected;
  } cases[] = {
      {"Converted_Traces_%N_%T.zip", "LOG1", "Converted_Traces_LOG1_T.zip"},
      {"%n-%t-%x-%", "LOG1", "LOG1-T--"},
      {"Raw_%N.zip", "../../etc", "Raw_.._.._etc.zip"},
      {"Raw_%N.zip", "a\\b", "Raw_a_b.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceCutterConversion::expandPattern(c.pattern, c.logger, "T"), c.expected);
  ConversionSpan span;
  span.start = 1709288100ULL * 1000000;
  span.end = span.start + 90 * 1000000ULL;
  span.markerNumber = 4;
  RdbEvent marker;
  marker.EventTimeUTC = span.start + 30 * 1000000ULL + 250000;
  EXPECT_EQ(TraceCutterConversion::spanTimeText(span, nullptr, false, "UTC0"), "20240301_101500_20240301_101630");
  EXPECT_EQ(TraceCutterConversion::spanTimeText(span, &marker, false, "UTC0"),
            "Marker_#4_20240301_101530.250_Timing_-30s_+59s");
  EXPECT_EQ(TraceCutterConversion::spanTimeText(span, &marker, true, "UTC0"), "2024-03-01_10-15_#4");
}

}  // namespace ClientTraceCutterTest
