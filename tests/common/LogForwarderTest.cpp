#include "common/LogForwarder.h"
#include "common/LogTestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

using logtest::captured;

void receiver(const char* line) { captured().add(line); }

// Points standard output at a string for the test, so the forwarder's echo can be seen.
class LogForwarderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured().take();
    LogForwarder::addLogReceiver(receiver);
    savedCout_ = std::cout.rdbuf(console.rdbuf());
    savedCerr_ = std::cerr.rdbuf();
  }
  void TearDown() override {
    LogForwarder::removeLogReceiver(receiver);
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
    LogForwarder forwarder;
    std::cout << "hello " << 42 << "\nworld\n";
    std::cerr << "error line" << std::endl;
    forwarder << "direct\n";
    std::cout << "unfinished";
    EXPECT_EQ(captured().take(), (std::vector<std::string>{"hello 42", "world", "error line", "direct"}));
    // Echo goes to the console that was in place, with the line end.
    EXPECT_EQ(console.str(), "hello 42\nworld\nerror line\ndirect\n");
  }
  EXPECT_EQ(std::cout.rdbuf(), coutBefore);
  EXPECT_EQ(std::cerr.rdbuf(), cerrBefore);
  std::cout << "after\n";
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(LogForwarderTest, PrefixesEchoSwitchAndReceiverRemoval) {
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
  EXPECT_TRUE(logtest::matchRegex(R"(\[TID=[0-9]{4,}\] a)", lines[0])) << lines[0];
  EXPECT_TRUE(logtest::matchRegex(R"(2019-03-07 09:05:01 \| \[TID=[0-9]{4,}\] b)", lines[1])) << lines[1];
  EXPECT_EQ(lines[2], "2019-03-07 09:05:01 | c");
  EXPECT_EQ(console.str(), "");

  // Every registration of the function goes at once.
  LogForwarder::addLogReceiver(receiver);
  LogForwarder::removeLogReceiver(receiver);
  std::cout << "d\n";
  EXPECT_TRUE(captured().take().empty());
}

TEST_F(LogForwarderTest, ReadingGivesABlankAndConsumesNothing) {
  LogForwarder forwarder;
  EXPECT_EQ(forwarder.rdbuf()->sgetc(), 32);
  EXPECT_EQ(forwarder.rdbuf()->sgetc(), 32);
}

}  // namespace
