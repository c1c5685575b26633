/*
 * Checks the periodic pings and single messages of UDPMessageThread against a simulated peer,
 * which reports what it receives as numbered KEEPALIVE lines with the bytes in hex. The fixture
 * switches the peer on and learns its port before a sender exists, and the cases compare its lines
 * with the hex of the expected bytes. Where timing matters, a scaled clock is installed before the
 * sender is built, so that its waits run on that clock from the start.
 */
#include "device/base/UDPMessageThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "messages/system/PingMessage.h"

namespace UDPMessageThreadTest {

namespace {

using disctest::SimDiscoveryPeer;

// Two lower-case digits for each byte, with the leading zero kept (10 gives 0a), because the
// result is compared as text with the peer's lines.
std::string hex(const std::vector<uint8_t>& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

class KeepAlive : public ::testing::Test {
 protected:
  // After a fatal failure in SetUp gtest skips the test body, so no case runs with port 0.
  void SetUp() override {
    ASSERT_TRUE(peer.command("udp keepalive"));
    port = peer.portOf("keepalive");
    ASSERT_NE(port, 0);
  }
  bool waitForPings(size_t count) {
    return peer.sim().waitForLine(
        [count](const std::string& l) { return l.rfind("KEEPALIVE " + std::to_string(count) + " ", 0) == 0; });
  }

  SimDiscoveryPeer peer;
  uint16_t port = 0;
};

TEST_F(KeepAlive, SendsTheNamedPingEverySecondOfTheClock) {
  // A second of the clock lasts 10 ms.
  platform::FastClock fast(100.0);
  platform::ScopedClock scoped(fast);
  LogInstance owner("client", "sub");
  UDPMessageThread thread("127.0.0.1", port, &owner);
  ASSERT_TRUE(thread.setUserName("test_user"));
  // Too long for the ping's length byte: refused, not cut.
  EXPECT_FALSE(thread.setUserName(std::string(256, 'u')));
  ASSERT_TRUE(waitForPings(5));
  thread.close();
  const std::string named = hex(UDPMessageThread::pingBytes("test_user"));
  const auto lines = peer.sim().lines();
  size_t withName = 0;
  for (const std::string& l : lines)
    if (l.rfind("KEEPALIVE ", 0) == 0 && l.ends_with(" " + named)) ++withName;
  // The thread already sends before setUserName is called, so the first of the five pings may
  // carry another name. Three leaves room for that.
  EXPECT_GE(withName, 3u);
}

TEST_F(KeepAlive, CloseEndsTheWaitAtOnceAndLaterSendsFail) {
  // A second of this clock lasts a minute: a close that sat out the wait would show.
  platform::FastClock slow(1.0 / 60);
  platform::ScopedClock scoped(slow);
  disctest::LogCapture log;
  UDPMessageThread thread("127.0.0.1", port, nullptr);
  ASSERT_TRUE(waitForPings(1));
  const std::string expected = hex(UDPMessageThread::pingBytes(UDPMessageThread::currentUserName()));
  EXPECT_TRUE(peer.sim().waitForLine([&](const std::string& l) { return l == "KEEPALIVE 1 " + expected; }));
  const auto start = std::chrono::steady_clock::now();
  thread.close();
  // Half the minute that one wait takes on this clock: a close that sat it out would need about 60
  // seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  thread.close();
  EXPECT_FALSE(thread.isSending());
  EXPECT_FALSE(thread.sendMessageOnce(PingMessage(PingMessage::PING_NOTIFY, 0)));
  const auto lines = log.take();
  // Two calls of close but a single message: the second finds nothing left to close.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Successfully closed") != std::string::npos; }),
            1);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("socket is NULL ... sendMessageOnce() failed.") != std::string::npos;
  }));
}

TEST_F(KeepAlive, SendMessageOnceGoesToTheTargetAtOnce) {
  // Starts out aimed at port 9, not at the peer. The line can only appear there if setTarget
  // redirects the message.
  UDPMessageThread thread("127.0.0.1", 9, nullptr);
  thread.setPeriodicSending(false);
  thread.setTarget("127.0.0.1", port);
  PingMessage notify(PingMessage::PING_NOTIFY, 0);
  ASSERT_TRUE(thread.sendMessageOnce(notify));
  std::vector<uint8_t> bytes;
  notify.serialize(bytes, true, false);
  EXPECT_TRUE(peer.sim().waitForLine([&](const std::string& l) { return l.find(" " + hex(bytes)) != std::string::npos; }));
}

}  // namespace

}  // namespace UDPMessageThreadTest
