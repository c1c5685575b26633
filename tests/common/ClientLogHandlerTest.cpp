/*
 * Drives the process-wide client log and reads back what arrives in its outputs: the file, the
 * listeners, standard output and the debugger. A log line goes to all outputs that are switched
 * on, a host entry to the file alone, and a file grown past its maximum is rotated into numbered
 * backups. The tests take lines apart with one pattern and compare the fields. Log file, listeners
 * and limits are shared state, so the fixture resets the log before and after each test. Zipped
 * backups are read by Python, independently of the code that wrote them.
 */
#include "common/ClientLogHandler.h"
#include "common/LogInstance.h"
#include "common/LogTestSupport.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace ClientLogHandlerTest {

namespace fs = std::filesystem;
using logtest::captured;
using testsupport::readFile;

namespace {

// time stamp, level, instance, sub-name, thread id, method, text; the file's lines end in a line
// feed, the listeners' do not
const char* const kLine =
    R"(([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) \[(INFO|WARNING|ERROR|DEBUG)\]\[([^]]*)\]\[([^]]*)\])"
    R"(\[TID=([0-9]{4,})\]\[([^]]*)\] )" "([^\n]*)\n?";

// The members stand in the order of the groups of kLine, since parse() fills them by position from
// m[1] to m[7].
struct ParsedLine {
  std::string time, level, instance, sub, tid, method, text;
};

ParsedLine parse(const std::string& line) {
  std::vector<std::string> m;
  if (!logtest::matchRegex(kLine, line, &m)) {
    // The failure is recorded without ending the test, and the empty result keeps the code from
    // reading groups that were not matched.
    ADD_FAILURE() << "not a log line: [" << line << "]";
    return {};
  }
  return {m[1], m[2], m[3], m[4], m[5], m[6], m[7]};
}

// Splits file content into lines that keep their line feed.
std::vector<std::string> fileLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // Content that ends without a line feed still gives its last piece: for a\nb the second round
    // has start 2 and end 2 and takes the b.
    if (end == std::string::npos) end = content.size() - 1;
    lines.push_back(content.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> texts(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(parse(l).text);
  return out;
}

// Opening writes these five lines and closing the three below, which is why the first line of a
// test has index 5 and an open and close pair adds 8 lines.
const std::vector<std::string> kOpenBanner = {"", "=====================================================",
                                              "========= KRNXClientLib Logfile opened ==============",
                                              "=====================================================", ""};
const std::vector<std::string> kCloseBanner = {"=====================================================",
                                               "========== KRNXClientLib Logfile closed =============",
                                               "====================================================="};

class ClientLogTest : public ::testing::Test {
 protected:
  void SetUp() override { logtest::resetLog(); }
  // The debug sink may be a lambda that refers to a local of the test, so it must be gone before
  // the next test writes. The temporary folder is a member and is destroyed only after this, when
  // the log has been reset.
  void TearDown() override {
    logtest::resetLog();
    platform::setDebugOutputSink({});
  }

  std::string logPath() const { return dir.file("client.log"); }

  testsupport::TempDir dir;
};

TEST_F(ClientLogTest, LineCarriesTimeLevelIdentityThreadMethodAndText) {
  // Stands before the ScopedClock that uses it, so it is destroyed after it.
  testsupport::FixedSystemClock fixed(logtest::makeTime(2019, 3, 7, 9, 5, 1, false));
  platform::ScopedClock scoped(fixed);
  ClientLogHandler::addLogListener(logtest::captureListener);

  const struct {
    LogLevel level;
    const char* name;
  } levels[] = {{LogLevel::Info, "INFO"}, {LogLevel::Warning, "WARNING"}, {LogLevel::Error, "ERROR"},
                {LogLevel::Debug, "DEBUG"}};
  LogInstance writer("Inst", "Sub");
  for (const auto& l : levels) writer.writeLog(l.level, "TraceFileManager::createTraceFiles", "text with ] and [");

  const auto lines = captured().take();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < lines.size(); ++i) {
    // The text may hold brackets; the fixed fields come first.
    EXPECT_TRUE(lines[i].starts_with(std::string("2019-03-07 09:05:01 [") + levels[i].name + "][Inst][Sub][TID="))
        << lines[i];
    ParsedLine p = parse(lines[i]);
    EXPECT_EQ(p.level, levels[i].name);
    EXPECT_EQ(std::stoll(p.tid), ClientLogHandler::currentThreadId());
    EXPECT_EQ(p.method, "TraceFileManager::createTraceFiles");
    EXPECT_EQ(p.text, "text with ] and [");
  }

  // A writer without identity leaves both fields empty.
  ClientLogHandler::log(LogLevel::Error, "XCPDeviceInfoReader::handleError", "x");
  EXPECT_TRUE(captured().take().at(0).starts_with("2019-03-07 09:05:01 [ERROR][][][TID="));
}

// While an identity waits out a repeated failure, its warnings and errors are written once and
// then counted; the counts come when the wait ends, and every minute while it lasts (the line
// is then written afresh). Information lines and other identities are written as ever.
TEST_F(ClientLogTest, RepeatedFailuresOfAWaitingIdentityAreCountedNotWritten) {
  // Repeats are timed by now(), which moves only when the test adds seconds, so a minute passes
  // without waiting.
  struct HandClock final : platform::Clock {
    std::atomic<int64_t> seconds{1000};
    TimePoint now() const override { return TimePoint(std::chrono::seconds(seconds.load())); }
    std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
    void sleepFor(Duration) override {}
    Duration toRealDuration(Duration d) const override { return d; }
  } clock;
  platform::ScopedClock scoped(clock);
  ClientLogHandler::addLogListener(logtest::captureListener);
  LogInstance waiting("Host", "dl");
  LogInstance other("Other", "dl");
  // Collapsing goes by the instance name: the other writer has the same sub-name, method and text
  // and is still written each time.
  ClientLogHandler::beginCollapsingRepeats("Host");
  // Of five equal failures the first is written and four are counted, for the error and the
  // warning separately. The information line is written five times.
  for (int i = 0; i < 5; ++i) {
    waiting.logError("CurlFTP::checkConnection2", "CURL Error: 7");
    waiting.logWarning("DownloadFileTask::tryToDownload", "Download file error, error code: 7");
    waiting.logInfo("DownloadFileTask::downloadFile", "Download file: a.qdt");
    other.logError("CurlFTP::checkConnection2", "CURL Error: 7");
  }
  // Exactly 60 seconds later the next error brings out the count of 4 and is written again; the
  // error after it starts a new count at 1.
  clock.seconds += 60;
  waiting.logError("CurlFTP::checkConnection2", "CURL Error: 7");
  waiting.logError("CurlFTP::checkConnection2", "CURL Error: 7");
  // Ending the wait writes the open count of 1, and the error after it is written as usual.
  ClientLogHandler::endCollapsingRepeats("Host");
  waiting.logError("CurlFTP::checkConnection2", "CURL Error: 7");
  const std::vector<std::string> seen = texts(captured().take());
  // Whole texts are compared, so a line with a count in brackets does not add to the plain ones.
  const auto count = [&](const std::string& text) { return std::count(seen.begin(), seen.end(), text); };
  EXPECT_EQ(count("CURL Error: 7"), 5 + 1 + 1 + 1) << "the other's five, the host's first, after a minute, after the wait";
  EXPECT_EQ(count("CURL Error: 7 (4 more times)"), 1);
  EXPECT_EQ(count("Download file error, error code: 7"), 1);
  EXPECT_EQ(count("Download file error, error code: 7 (4 more times)"), 1);
  EXPECT_EQ(count("CURL Error: 7 (1 more times)"), 1) << "the second minute's count, when the wait ended";
  EXPECT_EQ(count("Download file: a.qdt"), 5);
}

TEST_F(ClientLogTest, TimeStampIgnoresTheStreamsFormatAndLeavesItAlone) {
  testsupport::FixedSystemClock fixed(logtest::makeTime(2021, 1, 2, 3, 4, 5, false));
  platform::ScopedClock scoped(fixed);
  std::ostringstream os;
  // With hex and a '*' fill set, a time stamp that used the stream's own format would show stars
  // in 01 or 03; the ff afterwards shows that hex is still in force.
  os << std::hex << std::setfill('*');
  ClientLogHandler::writeLogTimeStamp(os);
  os << 255;
  EXPECT_EQ(os.str(), "2021-01-02 03:04:05 ff");
  EXPECT_EQ(os.fill(), '*');

  std::ostringstream tid;
  ClientLogHandler::writeThreadId(tid);
  // Thread ids are written with at least four digits, as kLine expects.
  EXPECT_GE(tid.str().size(), 4u);
  EXPECT_EQ(std::stoll(tid.str()), ClientLogHandler::currentThreadId());
}

TEST_F(ClientLogTest, OpeningAndClosingWriteTheirBanners) {
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  EXPECT_TRUE(ClientLogHandler::isLogFileOpen());
  LogInstance("A", "B").logInfo("Test::run", "between");
  ClientLogHandler::closeLogFile();
  EXPECT_FALSE(ClientLogHandler::isLogFileOpen());
  EXPECT_EQ(ClientLogHandler::getLogFileName(), logPath());

  auto lines = fileLines(readFile(logPath()));
  std::vector<std::string> expected = kOpenBanner;
  expected.push_back("between");
  expected.insert(expected.end(), kCloseBanner.begin(), kCloseBanner.end());
  EXPECT_EQ(texts(lines), expected);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Index 5 is the line written between the banners, with its own identity and method.
    if (i == 5) continue;
    ParsedLine p = parse(lines[i]);
    EXPECT_EQ(p.level, "INFO");
    EXPECT_EQ(p.instance + p.sub, "");
    EXPECT_EQ(p.method, i < 5 ? "ClientLogHandler::openLogFile" : "ClientLogHandler::closeLogFile");
  }

  // Reopening appends, with a new opening banner; closing a closed log writes nothing.
  ClientLogHandler::closeLogFile();
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  ClientLogHandler::closeLogFile();
  EXPECT_EQ(fileLines(readFile(logPath())).size(), lines.size() + 8);
}

// A second open is refused without creating its file, and lines keep going into the first.
TEST_F(ClientLogTest, OpeningWhileOpenKeepsTheFirstFile) {
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  EXPECT_FALSE(ClientLogHandler::openLogFile(dir.file("other.log")));
  EXPECT_FALSE(fs::exists(dir.file("other.log")));
  EXPECT_EQ(ClientLogHandler::getLogFileName(), logPath());
  ClientLogHandler::log(LogLevel::Info, "Test::run", "still here");
  EXPECT_NE(readFile(logPath()).find("] still here\n"), std::string::npos);
}

TEST_F(ClientLogTest, FileThatCannotBeOpenedLeavesOnlyTheOtherOutputs) {
  ClientLogHandler::addLogListener(logtest::captureListener);
  // A folder under the log's name cannot be opened for writing. The banner still reaches the
  // listener, although openLogFile() returns false.
  fs::create_directory(dir.file("folder.log"));
  EXPECT_FALSE(ClientLogHandler::openLogFile(dir.file("folder.log")));
  EXPECT_FALSE(ClientLogHandler::isLogFileOpen());
  EXPECT_EQ(texts(captured().take()), kOpenBanner);
  EXPECT_FALSE(ClientLogHandler::openLogFile(""));
}

TEST_F(ClientLogTest, FileHeldByAnotherWriterIsSkippedForANumberedName) {
  // Another process writing the log holds its lock; a second open file description in this
  // process conflicts the same way.
  const std::string held[] = {logPath(), logPath() + "1"};
  // The descriptors are kept open during the check, since flock() holds its lock as long as the
  // open file description lives.
  std::vector<int> fds;
  for (const auto& p : held) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    fds.push_back(fd);
  }
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  // The plain name and the name with 1 are locked, so the next one tried ends in 2.
  EXPECT_EQ(ClientLogHandler::getLogFileName(), logPath() + "2");
  ClientLogHandler::closeLogFile();
  // The skipped files stay empty: a file whose lock is taken gets no banner line.
  EXPECT_EQ(readFile(logPath()), "");
  EXPECT_EQ(readFile(logPath() + "1"), "");
  EXPECT_NE(readFile(logPath() + "2").find("Logfile opened"), std::string::npos);

  // Once released, the name itself is used again.
  for (int fd : fds) ::close(fd);
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  EXPECT_EQ(ClientLogHandler::getLogFileName(), logPath());
}

// The prefix shows which listener was called, and in which order, because both write to the same
// capture.
void listenerA(const char* line) { captured().add((std::string("A:") + line).c_str()); }
void listenerB(const char* line) { captured().add((std::string("B:") + line).c_str()); }

// A listener hears the line without its line feed: a host that prints or stores lines adds its
// own line end.
TEST_F(ClientLogTest, ListenersRunInOrderWithDuplicatesAndAreRemovedByEquality) {
  ClientLogHandler::addLogListener(listenerA);
  ClientLogHandler::addLogListener(listenerB);
  ClientLogHandler::addLogListener(listenerA);
  // A null listener has no effect: the line written below reaches just the three others.
  ClientLogHandler::addLogListener(nullptr);
  const std::string written = ClientLogHandler::formatLogLine(LogLevel::Info, "", "", "T::m", "one");
  ASSERT_EQ(written.back(), '\n');
  const std::string line = written.substr(0, written.size() - 1);
  ClientLogHandler::writeLogLine(written);
  EXPECT_EQ(captured().take(), (std::vector<std::string>{"A:" + line, "B:" + line, "A:" + line}));

  // One call removes both registrations of listenerA, and listenerB stays.
  ClientLogHandler::removeLogListener(listenerA);
  ClientLogHandler::writeLogLine(written);
  EXPECT_EQ(captured().take(), (std::vector<std::string>{"B:" + line}));

  ClientLogHandler::clearLogListeners();
  ClientLogHandler::writeLogLine(written);
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(ClientLogTest, ConsoleAndDebuggerCopiesFollowTheirSwitches) {
  std::vector<std::string> debug;
  platform::setDebugOutputSink([&](const std::string& text) { debug.push_back(text); });
  const std::string line = ClientLogHandler::formatLogLine(LogLevel::Warning, "I", "S", "T::m", "copy");

  // Each switch returns the value it was given. Both copies get the line with its line feed,
  // unlike the listeners.
  EXPECT_TRUE(ClientLogHandler::setWriteToDebugView(true));
  EXPECT_TRUE(ClientLogHandler::setWriteToCout(true));
  ::testing::internal::CaptureStdout();
  ClientLogHandler::writeLogLine(line);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
  EXPECT_EQ(debug, std::vector<std::string>{line});

  EXPECT_FALSE(ClientLogHandler::setWriteToDebugView(false));
  EXPECT_FALSE(ClientLogHandler::setWriteToCout(false));
  ::testing::internal::CaptureStdout();
  ClientLogHandler::writeLogLine(line);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(debug.size(), 1u);
}

TEST_F(ClientLogTest, HostEntriesGoToTheFileOnlyWithoutTrailingLineEnds) {
  ClientLogHandler::addLogListener(logtest::captureListener);
  // Without an open file the entry is dropped, not kept for later: the file holds 7 lines at the
  // end, 5 of the banner and the 2 entries below.
  ClientLogHandler::writeLogEntry("before open", "[INFO]", "H", "S", "Host::main");
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  // Throws away the banner lines, so that the last check sees only what the entries cause.
  captured().take();
  const std::string bannerOnly = readFile(logPath());

  // Trailing line ends are cut first, which leaves an empty text here, and an empty or null text
  // writes nothing.
  ClientLogHandler::writeLogEntry("\r\n\n", "[ERROR]", "H", "S", "Host::main");
  ClientLogHandler::writeLogEntry(nullptr, "[ERROR]", "H", "S", "Host::main");
  EXPECT_EQ(readFile(logPath()), bannerOnly);

  ClientLogHandler::writeLogEntry("host text\r\n", "[WARNING]", "H", "S", "Host::main");
  // Null is accepted for identity and method; the line still matches the pattern.
  ClientLogHandler::writeLogEntry("no identity", "[INFO]", nullptr, nullptr, nullptr);
  auto lines = fileLines(readFile(logPath()));
  ASSERT_EQ(lines.size(), 7u);
  ParsedLine p = parse(lines[5]);
  EXPECT_EQ(p.level, "WARNING");
  EXPECT_EQ(p.instance, "H");
  EXPECT_EQ(p.sub, "S");
  EXPECT_EQ(p.method, "Host::main");
  EXPECT_EQ(p.text, "host text");
  EXPECT_EQ(parse(lines[6]).text, "no identity");
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(ClientLogTest, LinesOfManyThreadsNeverMix) {
  ClientLogHandler::addLogListener(logtest::captureListener);
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      LogInstance writer(std::string("W").append(std::to_string(t)), "sub");
      // Each writer has its own padding length, 0 to 259 characters, so a piece of another line
      // would show in the comparison.
      const std::string padding(t * 37, 'x');
      for (int i = 0; i < kLines; ++i)
        writer.logInfo("Worker::run", "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
    });
  }
  for (auto& th : threads) th.join();
  ClientLogHandler::closeLogFile();

  for (const auto& source : {fileLines(readFile(logPath())), captured().take()}) {
    std::map<std::string, int> next;  // per writer, the next expected line number
    for (const auto& line : source) {
      ParsedLine p = parse(line);
      if (p.method != "Worker::run") continue;
      const std::string t = p.instance.substr(1);
      // Because the number expected next is part of the text, a lost, doubled or swapped line of a
      // writer fails here. The order between writers is left free.
      EXPECT_EQ(p.text, "thread " + t + " line " + std::to_string(next[t]) + " " + std::string(std::stoi(t) * 37, 'x'));
      ++next[t];
    }
    // The loop below sees only writers that wrote something, so the size is what catches a missing
    // one.
    EXPECT_EQ(next.size(), size_t{kThreads});
    for (const auto& [t, n] : next) EXPECT_EQ(n, kLines) << t;
  }
}

// ---- rotation

std::set<std::string> folderNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(ClientLogTest, WithoutBackupsEveryRotationStartsTheFileEmpty) {
  ClientLogHandler::addLogListener(logtest::captureListener);
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  // With a maximum of 0 any line makes the file too large, and with no backups rotation just
  // empties it. It is set after opening, so the banner goes together with the first line.
  ClientLogHandler::setMaxLogFileSize(0);
  ClientLogHandler::log(LogLevel::Info, "T::m", "gone");
  EXPECT_TRUE(ClientLogHandler::isLogFileOpen());
  EXPECT_EQ(readFile(logPath()), "");
  EXPECT_EQ(folderNames(dir.path()), std::set<std::string>{"client.log"});
  // The listeners and the other copies still see every line.
  const auto seen = texts(captured().take());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "gone");

  // 200 bytes hold one such line, so the file is not rotated again.
  ClientLogHandler::setMaxLogFileSize(200);
  ClientLogHandler::log(LogLevel::Info, "T::m", "kept");
  EXPECT_EQ(texts(fileLines(readFile(logPath()))), std::vector<std::string>{"kept"});
}

// The one entry of a zip, read by Python's zipfile module (which also checks the CRC).
std::string zipEntry(const std::string& zip, const std::string& entry, const fs::path& scratch) {
  const fs::path out = scratch / "entry.txt";
  // A failed assertion ends the script with a non-zero exit code, which is turned into a test
  // failure and an empty string below. Comparing the whole name list proves there is no second
  // entry.
  const std::string script = "import sys,zipfile\n"
                             "z=zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.namelist()==[sys.argv[2]], z.namelist()\n"
                             "assert z.testzip() is None\n"
                             "open(sys.argv[3],'wb').write(z.read(sys.argv[2]))\n";
  testsupport::writeFile(scratch / "read.py", script);
  const int rc = testsupport::runCommand("/usr/bin/python3 " + (scratch / "read.py").string() + " '" + zip + "' '" +
                                         entry + "' '" + out.string() + "'");
  EXPECT_EQ(rc, 0) << zip;
  return rc == 0 ? readFile(out) : std::string();
}

TEST_F(ClientLogTest, RotationMovesZippedGenerationsUp) {
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  ClientLogHandler::setNumberOfBackups(3);
  // Set after opening: the first rotation takes the banner along with the first line, and that
  // generation is pushed out by the fourth. This is why each remaining zip holds a single line.
  ClientLogHandler::setMaxLogFileSize(0);
  // Each line fills the file past the maximum and is rotated into NAME.bak1.zip at once.
  for (const char* text : {"one", "two", "three", "four"}) ClientLogHandler::log(LogLevel::Info, "T::m", text);

  EXPECT_EQ(folderNames(dir.path()), (std::set<std::string>{"client.log", "client.log.bak1.zip", "client.log.bak2.zip",
                                                            "client.log.bak3.zip"}));
  EXPECT_EQ(readFile(logPath()), "");
  testsupport::TempDir scratch;
  // Each rotation moves a backup up by one: after four of them bak1 holds "four", bak2 "three" and
  // bak3 "two".
  const struct {
    int generation;
    const char* lastText;
  } expected[] = {{1, "four"}, {2, "three"}, {3, "two"}};
  for (const auto& e : expected) {
    const std::string zip = logPath() + ".bak" + std::to_string(e.generation) + ".zip";
    const auto lines = fileLines(zipEntry(zip, "client.log", scratch.path()));
    ASSERT_EQ(lines.size(), 1u) << zip;
    EXPECT_EQ(parse(lines[0]).text, e.lastText) << zip;
    if (testsupport::haveProgram("unzip")) {
      EXPECT_EQ(testsupport::runCommand("unzip -tq '" + zip + "' >/dev/null"), 0) << zip;
    }
  }

  // Generations that exist unzipped move up as well; the oldest of both forms goes.
  testsupport::writeFile(logPath() + ".bak2", "plain second");
  testsupport::writeFile(logPath() + ".bak3", "plain oldest");
  // Now "four" moves to bak2.zip, "three" to bak3.zip and "two" is deleted; the plain bak2 becomes
  // bak3 in place of the old plain one.
  ClientLogHandler::log(LogLevel::Info, "T::m", "five");
  EXPECT_EQ(readFile(logPath() + ".bak3"), "plain second");
  EXPECT_FALSE(fs::exists(logPath() + ".bak2"));
  EXPECT_EQ(parse(fileLines(zipEntry(logPath() + ".bak1.zip", "client.log", scratch.path())).at(0)).text, "five");
  EXPECT_EQ(parse(fileLines(zipEntry(logPath() + ".bak3.zip", "client.log", scratch.path())).at(0)).text, "three");
}

TEST_F(ClientLogTest, OpeningBannerSurvivesInTheOldestGeneration) {
  // A maximum above the banner keeps the banner and the first lines together in one file.
  ClientLogHandler::setMaxLogFileSize(600);
  // With a single backup a second rotation would delete the file with the banner, so the four
  // lines must cause exactly one.
  ClientLogHandler::setNumberOfBackups(1);
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  for (int i = 0; i < 4; ++i) ClientLogHandler::log(LogLevel::Info, "T::m", "line " + std::to_string(i));
  testsupport::TempDir scratch;
  const auto zipped = texts(fileLines(zipEntry(logPath() + ".bak1.zip", "client.log", scratch.path())));
  ASSERT_GE(zipped.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(zipped.begin(), zipped.begin() + 5), kOpenBanner);
  EXPECT_EQ(zipped[5], "line 0");
  const std::string current = readFile(logPath());
  EXPECT_LT(current.size(), 600u);
  EXPECT_EQ(texts(fileLines(current)).back(), "line 3");
}

TEST_F(ClientLogTest, RotationKeepsTheLogUnzippedWhenZippingFails) {
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  ClientLogHandler::setNumberOfBackups(1);
  // A folder where the zip should go makes the zip fail.
  fs::create_directory(logPath() + ".bak1.zip");
  ClientLogHandler::setMaxLogFileSize(0);
  ClientLogHandler::log(LogLevel::Info, "T::m", "first");

  // The backup has the plain name without .zip and holds the log up to the line that set off the
  // rotation.
  const auto backup = texts(fileLines(readFile(logPath() + ".bak1")));
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(backup.back(), "first");
  EXPECT_EQ(readFile(logPath()), "");
  EXPECT_TRUE(ClientLogHandler::isLogFileOpen());

  // When not even the unzipped generation can be made, the log itself goes on.
  fs::remove(logPath() + ".bak1");
  // The folder holds a file, so it can be neither replaced by a rename nor removed as an empty
  // folder. Both lines below then stay in the log although it is over the maximum of 0.
  testsupport::writeFile(dir.path() / "client.log.bak1" / "blocker", "");
  ClientLogHandler::log(LogLevel::Info, "T::m", "second");
  ClientLogHandler::log(LogLevel::Info, "T::m", "third");
  EXPECT_EQ(texts(fileLines(readFile(logPath()))), (std::vector<std::string>{"second", "third"}));
}

// The log content of every generation, oldest first, then the current file, as Python's
// zipfile module reads the zips; fails the test when a generation is missing or damaged.
std::string allGenerations(const fs::path& folder, const fs::path& scratch) {
  const fs::path out = scratch / "all.txt";
  // The numbers found must run from 1 without a gap. A higher number is an older generation, so
  // reading them downwards and the current file last gives the lines in the order they were
  // written. A name other than the log and its zips fails the script, so leftovers of a rotation
  // are noticed.
  const std::string script =
      "import os,re,sys,zipfile\n"
      "folder,out=sys.argv[1],sys.argv[2]\n"
      "gens={}\n"
      "for name in os.listdir(folder):\n"
      "    m=re.fullmatch(r'client\\.log\\.bak([0-9]+)\\.zip',name)\n"
      "    if m: gens[int(m.group(1))]=name\n"
      "    else: assert name=='client.log', name\n"
      "assert sorted(gens)==list(range(1,len(gens)+1)), sorted(gens)\n"
      "with open(out,'wb') as o:\n"
      "    for n in sorted(gens,reverse=True):\n"
      "        z=zipfile.ZipFile(os.path.join(folder,gens[n]))\n"
      "        assert z.namelist()==['client.log'], z.namelist()\n"
      "        assert z.testzip() is None\n"
      "        o.write(z.read('client.log'))\n"
      "    o.write(open(os.path.join(folder,'client.log'),'rb').read())\n";
  testsupport::writeFile(scratch / "all.py", script);
  const int rc = testsupport::runCommand("/usr/bin/python3 '" + (scratch / "all.py").string() + "' '" +
                                         folder.string() + "' '" + out.string() + "'");
  EXPECT_EQ(rc, 0);
  return rc == 0 ? readFile(out) : std::string();
}

TEST_F(ClientLogTest, RotationUnderSeveralWritersKeepsEveryLineWholeAndInOrder) {
  // Small files and enough generations that nothing is deleted: every line must be found
  // exactly once, whole, in its writer's order, across all generations.
  ClientLogHandler::addLogListener(logtest::captureListener);
  ClientLogHandler::setMaxLogFileSize(2048);
  // Four writers with 150 lines each and the host's 150 make 750 lines, far fewer than the backups
  // allowed.
  ClientLogHandler::setNumberOfBackups(100000);
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  constexpr int kWriters = 4, kLines = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([t] {
      LogInstance writer("W" + std::to_string(t), "sub");
      const std::string padding(t * 23, 'x');
      for (int i = 0; i < kLines; ++i)
        writer.logInfo("Worker::run", "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
    });
  }
  // The host's own lines go straight into the file, between the others.
  threads.emplace_back([] {
    for (int i = 0; i < kLines; ++i) {
      // The line end is cut by writeLogEntry(), so the text expected later has none.
      const std::string text = "thread H line " + std::to_string(i) + "\r\n";
      ClientLogHandler::writeLogEntry(text.c_str(), "[INFO]", "WH", "sub", "Worker::run");
    }
  });
  for (auto& th : threads) th.join();
  ClientLogHandler::closeLogFile();

  // A folder of its own, because the script accepts no foreign names in the log's folder.
  testsupport::TempDir scratch;
  const std::string content = allGenerations(dir.path(), scratch.path());
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(content.back(), '\n');
  // The listener expects one writer fewer, since the host's entries go to the file alone.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    size_t writers;
  } sources[] = {{"log files", fileLines(content), kWriters + 1}, {"listener", captured().take(), kWriters}};
  for (const auto& source : sources) {
    std::map<std::string, int> next;  // per writer, the next expected line number
    for (const auto& line : source.lines) {
      ParsedLine p = parse(line);
      if (p.method != "Worker::run") continue;
      const std::string t = p.instance.substr(1);
      // The host's text has neither padding nor the space before it, and its name H must not reach
      // stoi(), which throws without digits.
      const std::string padding = t == "H" ? "" : " " + std::string(std::stoi(t) * 23, 'x');
      EXPECT_EQ(p.text, "thread " + t + " line " + std::to_string(next[t]) + padding) << source.name;
      ++next[t];
    }
    EXPECT_EQ(next.size(), source.writers) << source.name;
    for (const auto& [t, n] : next) EXPECT_EQ(n, kLines) << source.name << " " << t;
  }
  // The opening banner is the first line of the oldest generation; the closing one ends the log.
  EXPECT_EQ(parse(fileLines(content).at(1)).text, kOpenBanner[1]);
  EXPECT_EQ(parse(fileLines(content).back()).text, kCloseBanner.back());
}

TEST_F(ClientLogTest, ClosedLogIsNeitherRotatedNorReopened) {
  ASSERT_TRUE(ClientLogHandler::openLogFile(logPath()));
  ClientLogHandler::closeLogFile();
  const std::string content = readFile(logPath());
  // A maximum of -1 is below any file size, so a rotation check after closing would act at once;
  // the unchanged content shows that no rotation takes place.
  ClientLogHandler::setMaxLogFileSize(-1);
  ClientLogHandler::log(LogLevel::Info, "T::m", "after close");
  EXPECT_FALSE(ClientLogHandler::isLogFileOpen());
  EXPECT_EQ(readFile(logPath()), content);
}

}  // namespace

}  // namespace ClientLogHandlerTest
