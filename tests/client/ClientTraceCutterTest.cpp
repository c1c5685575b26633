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

#include "ClientTestSupport.h"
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

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261219;
constexpr int32_t kMainboard = 77;

// Classic CAN frames on the first CAN channel, 100 ms apart plus a seeded jitter.
struct Recording {
  std::vector<uint64_t> times;
  std::vector<std::string> records;
};

Recording recording(int count) {
  std::mt19937 rng(kSeed);
  Recording r;
  uint64_t t = T0 + 1000;
  for (int i = 0; i < count; ++i) {
    t += 100000 + rng() % 100000;
    r.times.push_back(t);
    r.records.push_back(R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": 0, "can_id": )" +
                        std::to_string(rng() % 0x800) + R"(, "data": "0102", "fd": false, "extended": false})");
  }
  return r;
}

std::string run(const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(60);
  const platform::ProcessResult result = platform::runProcess(options);
  return result.standardOutput + result.standardError;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class ClientTraceCutter : public offlineset::ConversionOfSet {
 protected:
  void SetUp() override {
    offlineset::ConversionOfSet::SetUp();
    clienttest::startLibrary();
    registerOutputFormats();
    LibraryTempFolder::set(dir_.str() + "/lib/");
    client_ = std::make_unique<clienttest::ClientHandle>();
    const std::string set = clustertest::makeMemberFolderSet(dir_.str() + "/member/", std::to_string(kMainboard),
                                                             "4.2.0.901", 1, {}, 2);
    ASSERT_EQ(client_->client().setOfflineData(set.c_str()), 1);
    ASSERT_EQ(client_->client().initialize(), 1) << clienttest::lastError(client_->client());
    (*client_)->addListener(&listener);
    settings().setTraceCutterStorageActive(1);
    settings().setTraceCutterRawStorageActive(0);
    settings().setConvertedFilesInSubDirsActive(1);
    settings().setMidnightSplittingActive(1);
    set_ = ConversionSetRegistry::create();
    set_->addChannel(CH_CAN, 0, "CANOE", 1, 1, kMainboard, false, 0);
    target = dir_.str() + "/out";
    r = recording(300);
    RdbTraceBlockTbl blocks;
    ASSERT_NO_FATAL_FAILURE(placeAndDownload({{r.records, r.times.front(), r.times.back(), 0}}, "can", &blocks));
    zone = "CET-1CEST,M3.5.0,M10.5.0/3";
    for (RdbTraceBlock& block : blocks) {
      block.setMemberIndex(kMainboard);
      block.TimeZone = RdbText(zone);
    }
    krnx().session().deviceInterface()->getRdbWrapper()->setTables(blocks, RdbEventTbl{});
    loggerName = krnx().session().deviceInterface()->getDeviceImage()->getLoggerName();
  }
  void TearDown() override {
    ConversionSetRegistry::free(set_);
    if (client_) (*client_)->removeListener(&listener);
    client_.reset();
    LibraryTempFolder::set("");
    offlineset::ConversionOfSet::TearDown();
  }

  KRNXClient& krnx() { return **client_; }
  ClientPropertiesWrapper& settings() { return krnx().session().settings(); }
  std::string lastError() { return clienttest::lastError(client_->client()); }

  // Two spans with data (first and last third of the recording) around one without.
  void addThreeSpans() {
    set_->addTimeSpan(r.times[0], r.times[99], 0);
    set_->addTimeSpan(r.times.back() + 3600000000ULL, r.times.back() + 7200000000ULL, 0);
    set_->addTimeSpan(r.times[200], r.times[299], 0);
  }
  std::string spanName(const std::string& prefix, size_t first, size_t last, const std::string& ending) {
    return prefix + loggerName + "_" + timestampToFileNameString(r.times[first], false, zone) + "_" +
           timestampToFileNameString(r.times[last], false, zone) + ending;
  }
  std::vector<std::string> entriesOf(const std::string& zip) { return lines(run({"unzip", "-Z1", zip})); }
  // CAN frames python-can reads from the ASC files of the archive.
  size_t framesIn(const std::string& zip) {
    const std::string out = dir_.file("unpacked");
    fs::remove_all(out);
    run({"unzip", "-q", "-o", zip, "-d", out});
    size_t frames = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.path().extension() != ".asc") continue;
      for (const std::string& line :
           lines(run({"/usr/bin/python3", KRNX_ASCREAD_SCRIPT, entry.path().string()})))
        if (line.rfind("msg ", 0) == 0) ++frames;
    }
    return frames;
  }
  std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  listenertest::EventLog events;
  listenertest::RecordingListener listener{"host", events};
  std::unique_ptr<clienttest::ClientHandle> client_;
  ConversionSet* set_ = nullptr;
  std::string target;
  Recording r;
  std::string zone;
  std::string loggerName;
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
