/*
 * Runs the complex filter in-process through the client interface and checks the result code, the
 * error, the listener calls and the files left in the target. Input is a synthetic speed ramp on
 * one CAN frame, so the expected spans can be worked out by hand. A test hands ramps to
 * initialiseOn, which writes them as an offline data set and starts a client on it; then
 * writeSettings stores a configuration and run() filters the set into the target. That order
 * matters, because run() uses a client that exists only after initialiseOn. The fixture also
 * changes library-wide folders and hooks, which TearDown puts back for the next test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "ClientTestSupport.h"
#include "ComplexFilterSetFixture.h"
#include "ListenerTestHost.h"
#include "common/DiskSpaceCheck.h"
#include "common/XmlSafety.h"
#include "support/LogCapture.h"

namespace ClientComplexFilterTest {

namespace {

namespace fs = std::filesystem;
using namespace complexfilterset;
using testsupport::TempDir;

// In microseconds since the Unix epoch: 2023-11-14 22:13:20 UTC, a Tuesday. Expected file names
// and the day folder further down are derived from it, so they change with it.
constexpr uint64_t kStart = 1700000000000000ull;

// Low byte first, matching a 16-bit signal that starts at bit 0: 300 is 0x012C and becomes "2c01".
// Values above 65535 lose their upper bits.
std::string hex16(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x", value & 0xFF, (value >> 8) & 0xFF);
  return text;
}

// The files below a folder (relative paths), without the counter file.
std::vector<std::string> filesBelow(const fs::path& folder) {
  // A folder that was never made gives an empty list, so callers can test for "nothing written"
  // without knowing whether the run got as far as making the target. Empty subfolders do not show
  // up here either.
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).generic_string());
  // Directory iteration has no defined order; sorting lets two listings be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

// Fixture for one client, one listener and one temporary folder per test. The set, settings,
// target and library folder all lie below that folder, so tests do not see each other's files.
class FilterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    clienttest::startLibrary();
    LibraryTempFolder::set(dir.str() + "/lib/");
    // The old folder must be read before it is replaced, or TearDown would have nothing to
    // restore.
    previousSchemas_ = XmlSafety::defaultSchemaFolder();
    // The settings written by these tests carry no schema of their own, so the library's default
    // folder has to supply it.
    XmlSafety::setDefaultSchemaFolder(std::string(KRNX_SOURCE_TREE) + "/data/xsd/");
    target = dir.str() + "/out";
    settings = dir.str() + "/settings";
  }
  void TearDown() override {
    // Null when a test failed before initialiseOn made the client. The listener is taken off while
    // the client still exists.
    if (client_) {
      (*client_)->removeListener(&listener);
      client_.reset();
    }
    // Drops the replacement that the disk space test installs; left in place it would also answer
    // for later tests in this process.
    setFreeDiskSpaceFunction({});
    XmlSafety::setDefaultSchemaFolder(previousSchemas_);
    LibraryTempFolder::set("");
  }

  // A speed ramp on CAN 0x321 (1 per 100 ms, from 0) for the seconds given.
  ModuleFile speedRamp(unsigned seconds) {
    ModuleFile f{"can", {}, kStart, 0, {{"CAN", "0"}}};
    // Both ends are included: 3 seconds give 31 frames with the values 0 to 30, value i at i * 0.1
    // s.
    for (unsigned i = 0; i <= seconds * 10; ++i) {
      const uint64_t t = kStart + i * 100000ull;
      f.records.push_back(seqtest::canRecord(t, 0, 0x321, hex16(i)));
      // Ends up as the time of the last frame, which the set needs as the end of the file's time
      // range.
      f.last = t;
    }
    return f;
  }
  // An ASSERT leaves only the function it stands in, so callers wrap this in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void initialiseOn(const std::vector<ModuleFile>& files) {
    const std::string set = dir.str() + "/set";
    ASSERT_NO_FATAL_FAILURE(writeSet(dir, set, files));
    client_ = std::make_unique<clienttest::ClientHandle>();
    (*client_)->addListener(&listener);
    ASSERT_EQ(client().setOfflineData(set.c_str()), 1);
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
    (*client_)->session().settings().setConvertedFilesInSubDirsActive(0);
  }
  // The tests expect 1 for a finished run, 0 for a failed one and -1 for one ended by a listener's
  // answer.
  int run() { return client().filterSignals(settings.c_str(), target.c_str()); }
  IKRNXClient& client() { return client_->client(); }
  std::string lastError() { return clienttest::lastError(client()); }
  // Looks twice: first through the paths of the files, then through the target's direct entries,
  // since a leftover folder without files is missing from filesBelow. A target that does not exist
  // counts as having none, and must be caught before directory_iterator, which would throw.
  bool noTemporaryFolders() {
    for (const std::string& f : filesBelow(target))
      if (f.find("tmp_filter_#") != std::string::npos) return false;
    if (!fs::exists(target)) return true;
    for (const auto& e : fs::directory_iterator(target))
      if (e.path().filename().string().rfind("tmp_filter_#", 0) == 0) return false;
    return true;
  }
  // A level filter with no sampling, pre-time or post-time, so a span holds just the frames for
  // which the event is true. The event goes into XML as it stands, so callers must escape it, as
  // in &gt;.
  std::string speedFilter(const std::string& format = "CSV", const std::string& event = "CAN.signal1 &gt; 20") {
    return "<isActive>true</isActive><CANSignals>" + canSignal(1, "Speed", 0x321) + "</CANSignals>" +
           filterElement("speed", false, format, 0, 0, 0, event, {{"CAN", 1}});
  }

  TempDir dir;
  std::string target;
  std::string settings;
  listenertest::EventLog events;
  listenertest::RecordingListener listener{"host", events};
  // Declared after the listener and its log, so it is destroyed before them even if TearDown did
  // not release it.
  std::unique_ptr<clienttest::ClientHandle> client_;

 private:
  std::string previousSchemas_;
};

TEST_F(FilterRun, WritesTheSpansOfAFilterIntoTheTarget) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(5)}));
  writeSettings(settings, speedFilter("QDT"));
  ASSERT_EQ(run(), 1) << lastError();
  const std::vector<std::string> files = filesBelow(target);
  ASSERT_EQ(files.size(), 1u);
  // The name carries the span's first and last time in whole seconds: the start at 22:13:20 plus
  // 2.1 s gives 221322, plus 5.0 s gives 221325.
  EXPECT_TRUE(std::regex_match(files[0], std::regex("krnx77_speed_Block00001-20231114_221322_20231114_221325\\.qdt")))
      << files[0];
  EXPECT_TRUE(noTemporaryFolders());
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, std::string("'") + KRNX_QDTREAD_SCRIPT + "' '" + target + "/" + files[0] + "'",
                                   &output), 0) << output;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // From the first frame above 20 (2.1 s) to the last one (5.0 s), each frame one record.
  size_t records = 0;
  // Adds 1 for each line that holds the marker. The values 21 to 50 pass the event, which makes
  // 30.
  for (const std::string& l : lines) records += l.find(" 000b ") != std::string::npos;
  EXPECT_EQ(records, 30u);
  const std::vector<std::string> told = events.lines();
  for (const char* status : {"onStatusText ", "onProgressText 100 "})
    EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                            [&](const std::string& l) { return l.find(status) != std::string::npos; }))
        << status;
}

// One configuration that must be refused, with the error code and the part of the error text that
// tell why.
struct RefusedCase {
  const char* label;
  std::string body;
  int32_t code;
  const char* text;  // in the last error's text
};

// The cases share one client and one settings folder: each body overwrites the previous one, so a
// case also shows that the client still works after the refusal before it.
TEST_F(FilterRun, ConfigurationsThatCannotBeRunAreRefusedWithTheReason) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(1)}));
  // Common valid start of most cases, so that only the filter after it can be the reason for the
  // refusal. The channel case builds its own, since it needs a LIN signal on channel 3 while the
  // set holds only CAN channel 0.
  const std::string can = "<isActive>true</isActive><CANSignals>" + canSignal(1, "Speed", 0x321) + "</CANSignals>";
  const std::vector<RefusedCase> cases = {
      {"no filters", "<isActive>true</isActive>", 88, ""},
      {"not active", "<CANSignals>" + canSignal(1, "Speed", 0x321) + "</CANSignals>" +
                         filterElement("a", true, "CSV", 0, 0, 0, "CAN.signal1 &gt; 1", {{"CAN", 1}}),
       88, "no active filter"},
      {"syntax", can + filterElement("a", true, "CSV", 0, 0, 0, "CAN.signal1 &gt; 1 x", {{"CAN", 1}}), 88,
       "filter 'a': event does not compile: line 1 syntax error at 'x'"},
      {"unknown signal", can + filterElement("a", true, "CSV", 0, 0, 0, "CAN.signal2 &gt; 1", {{"CAN", 1}}), 88,
       "names a signal the configuration does not define: CAN.signal2"},
      {"deep nesting", can + filterElement("a", true, "CSV", 0, 0, 0, std::string(10000, '(') + "1", {}), 88,
       "memory exhausted"},
      {"name twice",
       can + filterElement("a", true, "CSV", 0, 0, 0, "CAN.signal1 &gt; 1", {}) +
           filterElement("a", false, "QDT", 0, 0, 0, "CAN.signal1 &gt; 1", {}),
       88, "filter name 'a' used twice"},
      {"channel without data",
       "<isActive>true</isActive><LINSignals><signal id=\"1\"><name>Door</name><channel>3</channel><linID>5</linID>"
       "<bits>8</bits></signal></LINSignals>" +
           filterElement("a", true, "CSV", 0, 0, 0, "LIN.signal1 &gt; 1", {{"LIN", 1}}),
       34, ""},
  };
  for (const RefusedCase& c : cases) {
    writeSettings(settings, c.body);
    EXPECT_EQ(run(), 0) << c.label;
    const ErrorInfo error = client().getLastError();
    // The text may be null, and a std::string must not be built from a null pointer, hence the
    // fallback here and below.
    EXPECT_EQ(error.code, c.code) << c.label << ": " << (error.text ? error.text : "");
    EXPECT_NE(std::string(error.text ? error.text : "").find(c.text), std::string::npos)
        << c.label << ": " << (error.text ? error.text : "");
    EXPECT_TRUE(noTemporaryFolders()) << c.label;
  }
}

// Neither the settings nor the library's folder hold the schema: the host's error names it and
// where it was looked for, and the reader's lines go to the client log, not to standard output.
TEST_F(FilterRun, AMissingSchemaIsNamedWithTheFoldersLookedIn) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(1)}));
  TempDir noSchemas;
  // Replaces the folder chosen in SetUp by an empty one; TearDown restores the original even if an
  // assertion fails.
  XmlSafety::setDefaultSchemaFolder(noSchemas.str());
  writeSettings(settings, speedFilter());
  testsupport::LogCapture log;
  testing::internal::CaptureStdout();
  // EXPECT rather than ASSERT, because leaving the test here would skip GetCapturedStdout and keep
  // the output captured.
  EXPECT_EQ(run(), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log.contains("[readConfigFile] cannot load schema: schema not found: ComplexFilter.xsd"));
  const ErrorInfo error = client().getLastError();
  EXPECT_EQ(error.code, 88);
  // Compared as a whole, which also fixes the order of the search: the settings' etc folder first,
  // then the library's.
  EXPECT_EQ(std::string(error.text ? error.text : ""),
            "Configuration does not contain signal based filter\n" + settings +
                "\nschema not found: ComplexFilter.xsd, looked in " + settings + "/etc/ (No such file or directory), " +
                noSchemas.str() + "/ (No such file or directory)");
  EXPECT_EQ(printed.find("schema not found"), std::string::npos) << printed;
  EXPECT_TRUE(noTemporaryFolders());
}

TEST_F(FilterRun, ClientStatesAndPathsAreCheckedFirst) {
  clienttest::ClientHandle fresh;
  // Written before the first call, so that error 29 comes from the client not being initialised
  // and not from absent settings.
  writeSettings(settings, speedFilter());
  EXPECT_EQ(fresh.client().filterSignals(settings.c_str(), target.c_str()), 0);
  EXPECT_EQ(fresh.client().getLastError().code, 29);
  EXPECT_EQ(fresh.client().filterSignalsFromOfflineData("x", (dir.str() + "/missing").c_str(), target.c_str()), 0);
  EXPECT_EQ(fresh.client().getLastError().code, 21);
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(1)}));
  // 247 characters are taken, 248 are not; nothing is made for those.
  const std::string base = dir.str() + "/";
  // The limit counts the whole path: with a base of 30 characters, 217 are added here and 218
  // below. The base must stay shorter than 247, since the subtraction is unsigned.
  const std::string ok = base + std::string(247 - base.size(), 'a');
  const std::string tooLong = base + std::string(248 - base.size(), 'b');
  EXPECT_EQ(client().filterSignals(settings.c_str(), tooLong.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 26);
  EXPECT_FALSE(fs::exists(tooLong));
  EXPECT_EQ(client().filterSignals(settings.c_str(), ok.c_str()), 1) << lastError();
  // An archive's name is tested as written: ".ZIP" is no archive, and a folder of that name
  // holds no configuration.
  EXPECT_EQ(client().filterSignals((dir.str() + "/settings.ZIP").c_str(), target.c_str()), 0);
  EXPECT_EQ(client().getLastError().code, 88);
}

TEST_F(FilterRun, SettingsInAZipArchiveAreUnpackedSafely) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(3)}));
  writeSettings(settings, speedFilter());
  const std::string zip = dir.str() + "/settings.zip";
  // Packed from inside the settings folder, so the entries begin with "etc/" and not with the
  // temporary path. Needs the zip command on the machine.
  ASSERT_EQ(testsupport::runCommand("cd '" + settings + "' && zip -qr '" + zip + "' etc"), 0);
  EXPECT_EQ(client().filterSignals(zip.c_str(), target.c_str()), 1) << lastError();
  EXPECT_EQ(filesBelow(target).size(), 1u);
}

// An entry that would land outside the unpacked folder fails the run wherever it stands in the
// archive, with a text that names it; the entries before it do not make a run of their own.
TEST_F(FilterRun, ASettingsArchiveWithARefusedEntryFailsTheRunAndNamesTheEntry) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(3)}));
  writeSettings(settings, speedFilter());
  const std::string configuration = "etc/ComplexFilter.xml=" + settings + "/etc/ComplexFilter.xml";
  const std::string hostile = "../evil.txt:=out";
  // With the refused entry last, a complete configuration stands before it in the archive, so the
  // run must fail although it could have been filtered with.
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "refused entry last" : "refused entry first");
    const std::string zip = dir.str() + (last ? "/last.zip" : "/first.zip");
    const std::string entries = last ? "'" + configuration + "' '" + hostile + "'" : "'" + hostile + "' '" + configuration + "'";
    std::string output;
    ASSERT_EQ(testsupport::runPython(dir, "'" + std::string(KRNX_SOURCE_TREE) + "/tests/support/offlinezip.py' make '" +
                                              zip + "' " + entries, &output),
              0)
        << output;
    EXPECT_EQ(client().filterSignals(zip.c_str(), target.c_str()), 0);
    const ErrorInfo error = client().getLastError();
    const std::string text = error.text ? error.text : "";
    EXPECT_EQ(error.code, 88) << text;
    EXPECT_NE(text.find("settings archive " + zip), std::string::npos) << text;
    EXPECT_NE(text.find("\"../evil.txt\""), std::string::npos) << text;
    EXPECT_TRUE(filesBelow(target).empty());
  }
  // Searches the whole test folder and not just the target, because the library's temporary folder
  // lies in it too and an entry climbing out of there would land beside it.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) EXPECT_NE(e.path().filename(), "evil.txt");
}

TEST_F(FilterRun, ExistingFilesAreReplacedOnlyAsTheListenersAnswer) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(3)}));
  writeSettings(settings, speedFilter());
  ASSERT_EQ(run(), 1) << lastError();
  const std::vector<std::string> first = filesBelow(target);
  ASSERT_EQ(first.size(), 1u);
  const std::string path = target + "/" + first[0];
  // The data and settings do not change between runs, so each later run arrives at this same file
  // name and meets this content.
  testsupport::writeFile(path, "mine");
  // "-1" keeps the file and the run still succeeds, "1" replaces it, and "0" keeps it and ends the
  // run with -1.
  for (const auto& [answer, replaced, result] :
       std::vector<std::tuple<const char*, bool, int>>{{"-1", false, 1}, {"1", true, 1}, {"0", false, -1}}) {
    testsupport::writeFile(path, "mine");
    listener.answers["onFileExists"] = answer;
    EXPECT_EQ(run(), result) << answer << " " << lastError();
    EXPECT_EQ(testsupport::readFile(path) != "mine", replaced) << answer;
    // Still one file: a kept file does not lead to a second one under another name.
    EXPECT_EQ(filesBelow(target).size(), 1u) << answer;
    EXPECT_TRUE(noTemporaryFolders());
  }
}

TEST_F(FilterRun, AllAnswersAreAskedOnceForEveryFileOfTheRun) {
  // Two spans of the ramp above 20 and below 40: two files.
  ModuleFile ramp = speedRamp(3);
  for (unsigned i = 0; i <= 30; ++i) {
    // The second ramp starts again from 0 at 4.0 s, which ends the first span. The event holds for
    // 21 to 30 in both, at 2.1 to 3.0 s and at 6.1 to 7.0 s.
    const uint64_t t = kStart + 4000000 + i * 100000ull;
    ramp.records.push_back(seqtest::canRecord(t, 0, 0x321, hex16(i)));
    ramp.last = t;
  }
  ASSERT_NO_FATAL_FAILURE(initialiseOn({ramp}));
  writeSettings(settings, speedFilter("CSV", "CAN.signal1 &gt; 20 &amp;&amp; CAN.signal1 &lt; 40"));
  ASSERT_EQ(run(), 1) << lastError();
  const std::vector<std::string> files = filesBelow(target);
  ASSERT_EQ(files.size(), 2u);
  // "-2" keeps every existing file and "2" replaces every one, each after a single question.
  for (const auto& [answer, replaced] : std::vector<std::pair<const char*, bool>>{{"-2", false}, {"2", true}}) {
    for (const std::string& f : files) testsupport::writeFile(target + "/" + f, "mine");
    listener.answers["onFileExists"] = answer;
    // Empties the log, so the count below covers this run alone. The second round is asked again,
    // so an answer for all files lasts for one run.
    events.take();
    EXPECT_EQ(run(), 1) << answer << " " << lastError();
    size_t asked = 0;
    for (const std::string& line : events.take()) asked += line.find("onFileExists") != std::string::npos;
    EXPECT_EQ(asked, 1u) << answer;
    for (const std::string& f : files) EXPECT_EQ(testsupport::readFile(target + "/" + f) != "mine", replaced) << answer;
    EXPECT_EQ(filesBelow(target), files);
  }
}

TEST_F(FilterRun, AFileThatCannotBeMovedFailsTheRunAndNamesIt) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(3)}));
  writeSettings(settings, speedFilter());
  (*client_)->session().settings().setConvertedFilesInSubDirsActive(1);
  // A file where the day folder must go.
  testsupport::writeFile(target + "/2023-11-14_Tuesday", "in the way");
  EXPECT_EQ(run(), 0);
  // The last error gives only the general code; the reason is in the list of conversion errors,
  // whose size is checked before the first entry is read.
  EXPECT_EQ(client().getLastError().code, 32);
  ASSERT_GE(client().getNumConversionErrors(), 1u);
  EXPECT_NE(std::string(client().getConversionError(0).text).find("cannot move"), std::string::npos);
  EXPECT_TRUE(noTemporaryFolders());
}

TEST_F(FilterRun, ACancelFromTheProgressEndsTheRunWithNothingLeftBehind) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(60)}));
  writeSettings(settings, speedFilter("CSV", "CAN.signal1 &gt; 0"));
  // "0" as the answer to a progress call asks for the cancel. The event is true from the second of
  // 601 frames on, so there is output to be discarded.
  listener.answers["onProgressText"] = "0";
  EXPECT_EQ(run(), -1);
  EXPECT_TRUE(filesBelow(target).empty());
  EXPECT_TRUE(noTemporaryFolders());
}

TEST_F(FilterRun, TooLittleDiskSpaceStopsTheRunAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(initialiseOn({speedRamp(3)}));
  writeSettings(settings, speedFilter());
  // Reports 1000 free bytes for whatever path is asked, so the outcome does not depend on the real
  // disk.
  setFreeDiskSpaceFunction([](const std::string&) { return int64_t{1000}; });
  listener.answers["onLowDiskSpace"] = "0";
  EXPECT_EQ(run(), -1);
  const uint32_t n = client().getNumConversionErrors();
  ASSERT_GE(n, 1u);
  // The low space entry is expected as the last one, hence n - 1; the check above keeps that from
  // wrapping at zero.
  EXPECT_EQ(client().getConversionError(static_cast<int32_t>(n - 1)).code, 57);
  EXPECT_TRUE(noTemporaryFolders());
}

}  // namespace

}  // namespace ClientComplexFilterTest
