/*
 * Exercises a LogForwarder that takes over std::cout and std::cerr, cuts the written text into
 * lines and hands them to registered receivers and, as an echo, to the console buffer it found.
 * The fixture swaps a string buffer into std::cout before a test creates its forwarder, and the
 * receiver collects lines in the process-wide captured() store, which take() reads and empties.
 * The forwarder is a local of the test body, so it is gone before TearDown restores the real
 * buffers.
 */
#include "common/LogForwarder.h"
#include "common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace LogForwarderTest {

namespace {

using logtest::captured;

void receiver(const char* line) { captured().add(line); }

// Points standard output at a string for the test, so the forwarder's echo can be seen.
class LogForwarderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store outlives the fixture, so lines left by an earlier test are dropped first.
    captured().take();
    LogForwarder::addLogReceiver(receiver);
    // Has to come before the forwarder exists, since the echo goes to the buffer that is in place
    // at that moment.
    savedCout_ = std::cout.rdbuf(console.rdbuf());
    savedCerr_ = std::cerr.rdbuf();
  }
  void TearDown() override {
    LogForwarder::removeLogReceiver(receiver);
    // console is a member and dies with the fixture, so std::cout must stop pointing at its buffer
    // here.
    std::cout.rdbuf(savedCout_);
    std::cerr.rdbuf(savedCerr_);
  }

  std::ostringstream console;

 private:
  std::streambuf* savedCout_ = nullptr;
  std::streambuf* savedCerr_ = nullptr;
};

TEST_F(LogForwarderTest, CapturesBothStandardStreamsLineByLineAndRestoresThem) {
  std::streambuf* coutBefore = std::cout.rdbuf();
  std::streambuf* cerrBefore = std::cerr.rdbuf();
  {
    // The enclosing block ends the forwarder's life early, so the checks behind it see the streams
    // handed back.
    LogForwarder forwarder;
    std::cout << "hello " << 42 << "\nworld\n";
    std::cerr << "error line" << std::endl;
    forwarder << "direct\n";
    // Without a line end this text reaches neither the receiver nor the echo.
    std::cout << "unfinished";
    EXPECT_EQ(captured().take(), (std::vector<std::string>{"hello 42", "world", "error line", "direct"}));
    // Echo goes to the console that was in place, with the line end.
    EXPECT_EQ(console.str(), "hello 42\nworld\nerror line\ndirect\n");
  }
  EXPECT_EQ(std::cout.rdbuf(), coutBefore);
  EXPECT_EQ(std::cerr.rdbuf(), cerrBefore);
  std::cout << "after\n";
  // Also shows that the pending "unfinished" was not delivered when the forwarder was destroyed.
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(LogForwarderTest, PrefixesEchoSwitchAndReceiverRemoval) {
  // Declared ahead of the object that installs it, so the clock is destroyed last. The time is
  // built as UTC and the expected prefix shows the same 09:05:01.
  testsupport::FixedSystemClock fixed(logtest::makeTime(2019, 3, 7, 9, 5, 1, true));
  platform::ScopedClock scoped(fixed);
  LogForwarder forwarder;
  forwarder.setEchoToConsole(false);
  forwarder.setThreadPrefix(true);
  std::cout << "a\n";
  forwarder.setTimePrefix(true);
  std::cout << "b\n";
  forwarder.setThreadPrefix(false);
  std::cout << "c\n";
  auto lines = captured().take();
  ASSERT_EQ(lines.size(), 3u);
  // The thread number differs between runs, so the pattern asks only for four or more digits. With
  // both prefixes on, the time stands in front.
  EXPECT_TRUE(logtest::matchRegex(R"(\[TID=[0-9]{4,}\] a)", lines[0])) << lines[0];
  EXPECT_TRUE(logtest::matchRegex(R"(2019-03-07 09:05:01 \| \[TID=[0-9]{4,}\] b)", lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "2019-03-07 09:05:01 | c");
  EXPECT_EQ(console.str(), "");

  // Every registration of the function goes at once.
  LogForwarder::addLogReceiver(receiver);
  // SetUp registered the function too, so two registrations exist here and one call must remove
  // both.
  LogForwarder::removeLogReceiver(receiver);
  std::cout << "d\n";
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(LogForwarderTest, ReadingGivesABlankAndConsumesNothing) {
  LogForwarder forwarder;
  // sgetc peeks without advancing; 32 is the code of the blank.
  EXPECT_EQ(forwarder.rdbuf()->sgetc(), 32);
  EXPECT_EQ(forwarder.rdbuf()->sgetc(), 32);
}

// ---- several writers

constexpr int kWriters = 4;
constexpr int kLinesPerWriter = 150;

// Each writer puts its lines together from several insertions, through standard output,
// standard error or the forwarder itself, as code that logs through the standard streams does.
void writeFromSeveralThreads(LogForwarder& forwarder) {
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([t, &forwarder] {
      // Writers 0 and 3 share std::cout, writer 1 takes std::cerr and writer 2 the forwarder, so
      // threads meet both on one stream and across streams.
      std::ostream& out = t % 3 == 0 ? std::cout : t % 3 == 1 ? std::cerr : static_cast<std::ostream&>(forwarder);
      // Length and letter depend on the writer, for example 24 times 'c' for writer 2, so text
      // mixed in from another line shows up in the comparison.
      const std::string padding(10 + t * 7, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesPerWriter; ++i) out << "writer " << t << " line " << i << ' ' << padding << '\n';
    });
  }
  for (auto& w : writers) w.join();
}

// Every line of every writer arrived once, whole, in its writer's order; `prefixed` allows
// a prefix in front of each line.
void expectWholeLines(const std::vector<std::string>& lines, bool prefixed) {
  // Holds the line number expected next from each writer; operator[] starts a new writer at 0.
  std::map<int, int> next;
  for (const std::string& line : lines) {
    const size_t at = line.find("writer ");
    ASSERT_NE(at, std::string::npos) << line;
    if (!prefixed) {
      EXPECT_EQ(at, 0u) << line;
    }
    int t = -1, i = -1;
    // %63s plus the terminator fills this buffer at most; the longest padding is 31 characters.
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str() + at, "writer %d line %d %63s", &t, &i, rest), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kWriters) << line;
    EXPECT_EQ(line.substr(at), "writer " + std::to_string(t) + " line " + std::to_string(next[t]) + " " +
                                   std::string(10 + t * 7, static_cast<char>('a' + t)));
    ++next[t];
  }
  // A writer whose lines were all lost has no map entry, so the loop below would not notice it.
  EXPECT_EQ(next.size(), size_t{kWriters});
  for (const auto& [t, n] : next) EXPECT_EQ(n, kLinesPerWriter) << "writer " << t;
}

TEST_F(LogForwarderTest, LinesOfSeveralThreadsArriveWholeAndInTheirOrder) {
  LogForwarder forwarder;
  writeFromSeveralThreads(forwarder);
  const auto lines = captured().take();
  EXPECT_EQ(lines.size(), size_t{kWriters * kLinesPerWriter});
  expectWholeLines(lines, false);
  // The echo carries the same whole lines.
  std::vector<std::string> echoed;
  std::istringstream echo(console.str());
  for (std::string line; std::getline(echo, line);) echoed.push_back(line);
  expectWholeLines(echoed, false);
}

TEST_F(LogForwarderTest, SwitchesMayChangeWhileOtherThreadsWrite) {
  LogForwarder forwarder;
  std::atomic<bool> done{false};
  std::thread switching([&] {
    // The periods 2, 3 and 5 share no factor, so 30 rounds go through every combination of the
    // three switches.
    for (int round = 0; !done; ++round) {
      forwarder.setThreadPrefix(round % 2 == 0);
      forwarder.setTimePrefix(round % 3 == 0);
      forwarder.setEchoToConsole(round % 5 != 0);
      std::this_thread::yield();
    }
  });
  writeFromSeveralThreads(forwarder);
  // Set only after the writers have finished, so switching can overlap all of their output, and
  // before the join, which would otherwise never return.
  done = true;
  switching.join();
  // The echo is not compared, because it is switched off in some rounds.
  expectWholeLines(captured().take(), true);
}

}  // namespace

}  // namespace LogForwarderTest
