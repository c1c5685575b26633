#include "device/base/GatewayLoggerDetector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "device/base/GatewayPortListener.h"
#include "device/base/UdpSocket.h"

namespace GatewayLoggerDetectorTest {

namespace {

using namespace std::chrono_literals;
using disctest::SimDiscoveryPeer;

// A port that was free a moment ago: the detectors under test share it by its number.
uint16_t freePort() {
  UdpSocket probe("127.0.0.1", 0);
  return probe.localPort();
}

std::string announce(uint16_t port, const std::string& from, int count = 1, int size = 4) {
  return "udp gateway " + std::to_string(port) + " " + from + " " + std::to_string(count) + " " +
         std::to_string(size);
}

TEST(GatewayLoggerDetector, TwoDetectorsOnOnePortBothHearEverySender) {
  SimDiscoveryPeer peer;
  const uint16_t port = freePort();
  GatewayLoggerDetector first(port);
  GatewayLoggerDetector second(port);
  first.start();
  second.start();
  ASSERT_EQ(first.listeningPort(), port);
  ASSERT_EQ(second.listeningPort(), port);
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.5")));
  // A datagram longer than any buffer of the old listener, and an empty one, count as well.
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.10", 1, 2000)));
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.9", 2, 0)));
  ASSERT_TRUE(first.waitForAddresses(3, 10s));
  ASSERT_TRUE(second.waitForAddresses(3, 10s));
  const std::vector<std::string> expected = {"127.0.0.10", "127.0.0.5", "127.0.0.9"};
  EXPECT_EQ(first.getGatewayAddresses(), expected);
  EXPECT_EQ(second.getGatewayAddresses(), expected);

  // One stops; the other keeps listening on the shared socket.
  first.stop();
  EXPECT_TRUE(first.getGatewayAddresses().empty());
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.6")));
  ASSERT_TRUE(second.waitForAddresses(4, 10s));
  EXPECT_TRUE(first.getGatewayAddresses().empty());
}

TEST(GatewayLoggerDetector, SendersNotHeardForSixSecondsAreGoneAndTheListIsCapped) {
  disctest::ManualClock clock;
  platform::ScopedClock scoped(clock);
  SimDiscoveryPeer peer;
  GatewayLoggerDetector detector(0);
  detector.start();
  const uint16_t port = detector.listeningPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.5")));
  ASSERT_TRUE(detector.waitForAddresses(1, 10s));
  clock.advance(5s);
  ASSERT_TRUE(peer.command(announce(port, "127.0.0.6")));
  ASSERT_TRUE(detector.waitForAddresses(2, 10s));
  clock.advance(2s);
  EXPECT_EQ(detector.getGatewayAddresses(), (std::vector<std::string>{"127.0.0.6"}));

  // Any sender may write to the port: the list stays bounded and keeps the latest senders.
  const size_t senders = GatewayLoggerDetector::kMaxAddresses + 20;
  auto sender = [](size_t i) { return "127.0." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250); };
  for (size_t i = 0; i < senders; ++i) {
    // One at a time, each heard later than the one before, so that "oldest" is well defined.
    clock.advance(1ms);
    ASSERT_TRUE(peer.command(announce(port, sender(i))));
    ASSERT_TRUE(detector.waitForAddress(sender(i), 10s)) << sender(i);
  }
  const std::vector<std::string> kept = detector.getGatewayAddresses();
  EXPECT_EQ(kept.size(), GatewayLoggerDetector::kMaxAddresses);
  // The first senders made way for the last ones.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), sender(0)), 0);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), sender(senders - 1)), 1);
}

TEST(GatewayLoggerDetector, StartAndStopEdges) {
  GatewayLoggerDetector detector(0);
  detector.stop();  // never started
  EXPECT_FALSE(detector.isRunning());
  detector.start();
  const uint16_t port = detector.listeningPort();
  detector.start();  // the same listener
  EXPECT_EQ(detector.listeningPort(), port);
  detector.stop();
  EXPECT_FALSE(detector.isRunning());
  EXPECT_EQ(detector.listeningPort(), 0);
  detector.start();  // again after stop
  EXPECT_TRUE(detector.isRunning());
  EXPECT_NE(detector.listeningPort(), 0);
}

TEST(GatewayLoggerDetector, UnusablePortIsLoggedOnceAndGivesNoAddresses) {
  // A socket without address reuse keeps its port to itself.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  socklen_t length = sizeof local;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
  disctest::LogCapture log;
  GatewayLoggerDetector detector(ntohs(local.sin_port));
  detector.start();
  detector.start();
  EXPECT_TRUE(detector.isRunning());
  EXPECT_TRUE(detector.getGatewayAddresses().empty());
  const auto lines = log.take();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("Failed to create udp socket") != std::string::npos; }),
            1);
  ::close(fd);
}

// What the callbacks of one listener heard, in order.
class Heard {
 public:
  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

void announceTo(uint16_t port) {
  UdpSocket sender("127.0.0.1", 0);
  const uint8_t byte = 0xA5;
  ASSERT_TRUE(sender.sendTo("127.0.0.1", port, &byte, 1));
}

TEST(GatewayPortListener, ACallbackMayUnsubscribeItselfAndSubscribeAnother) {
  std::shared_ptr<GatewayPortListener> listener = GatewayPortListener::acquire(0);
  ASSERT_TRUE(listener->isListening());
  Heard heard;
  GatewayPortListener* own = listener.get();
  std::atomic<int> onceId{0};
  onceId = listener->subscribe([&](const std::string& from) {
    heard.add("once " + from);
    own->unsubscribe(onceId);
    // Hears from the next datagram on.
    own->subscribe([&](const std::string& later) { heard.add("later " + later); });
    heard.add("left");
  });
  listener->subscribe([&](const std::string& from) { heard.add("always " + from); });
  announceTo(listener->boundPort());
  if (!heard.waitFor(3)) {
    // The listener's thread is stuck: leave it rather than wait for it forever.
    new std::shared_ptr<GatewayPortListener>(std::move(listener));
    FAIL() << "the callback did not come back from unsubscribing itself";
  }
  announceTo(listener->boundPort());
  ASSERT_TRUE(heard.waitFor(5));
  EXPECT_EQ(heard.events(), (std::vector<std::string>{"once 127.0.0.1", "left", "always 127.0.0.1",
                                                      "always 127.0.0.1", "later 127.0.0.1"}));
}

TEST(GatewayPortListener, AForkedChildThatLetsGoOfItLeavesTheParentsListenerRunning) {
  std::shared_ptr<GatewayPortListener> listener = GatewayPortListener::acquire(0);
  ASSERT_TRUE(listener->isListening());
  Heard heard;
  listener->subscribe([&](const std::string& from) { heard.add(from); });
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A child that hangs ends with the alarm.
    ::alarm(20);
    // The last hold in the child: the listener's thread is the parent's.
    listener.reset();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  announceTo(listener->boundPort());
  EXPECT_TRUE(heard.waitFor(1));
}

}  // namespace

}  // namespace GatewayLoggerDetectorTest
