/*
 * Checks where platform::writeDebugOutput sends its text: to standard error by default, to an
 * installed sink instead, and in whole pieces when several threads write at once. The sink is
 * state shared by the tests and their threads. The sinks here capture locals by reference, so each
 * test installs an empty sink, which brings the default back, before those locals go out of scope.
 */
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(DebugOutput, GoesToStandardErrorUnlessASinkIsInstalled) {
  ::testing::internal::CaptureStderr();
  platform::writeDebugOutput("plain line\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "plain line\n");

  std::vector<std::string> seen;
  EXPECT_FALSE(platform::setDebugOutputSink([&](const std::string& t) { seen.push_back(t); }));
  ::testing::internal::CaptureStderr();
  platform::writeDebugOutput("hooked");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen, std::vector<std::string>{"hooked"});

  // Handing back the previous (default) sink restores standard error.
  EXPECT_TRUE(platform::setDebugOutputSink({}));
  ::testing::internal::CaptureStderr();
  platform::writeDebugOutput("again\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "again\n");
}

TEST(DebugOutput, TextsOfConcurrentWritersStayWhole) {
  // The sink copies character by character and yields in between, so unserialised calls
  // would interleave.
  std::string out;
  platform::setDebugOutputSink([&](const std::string& t) {
    for (char c : t) {
      out += c;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (char c = 'a'; c < 'e'; ++c)
    threads.emplace_back([c] {
      for (int i = 0; i < 50; ++i) platform::writeDebugOutput(std::string(20, c) + "\n");
    });
  for (auto& t : threads) t.join();
  platform::setDebugOutputSink({});
  // Four threads ('a' to 'd') write 50 lines of 21 characters, 20 letters and the line end, which
  // makes 4200.
  ASSERT_EQ(out.size(), 4u * 50 * 21);
  for (size_t pos = 0; pos < out.size(); pos += 21)
    EXPECT_EQ(out.substr(pos, 21), std::string(20, out[pos]) + "\n") << pos;
}

}  // namespace
