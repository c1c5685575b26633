// Discovery through the client against the simulated logger's discovery side on loopback:
// loggers found, changed and lost as both kinds of listener hear them, cycles that never
// overlap, listeners that call back into the client or remove themselves during a call, the
// gateway listener, and the record of one logger asked by its address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "device/base/DiscoveryTestSupport.h"
#include "device/base/LoggerDetector.h"

namespace ClientDiscoveryTest {
namespace {

using clienttest::ClientHandle;
using clienttest::Host;

class ClientDiscovery : public clienttest::ClientTest {
 protected:
  ClientDiscovery() {
    LoggerDetector::setDefaultSettings(disctest::loopbackSettings(peer.port()));
    KRNXClient::setDiscoveryReplyWindow(150);
  }
  ~ClientDiscovery() override {
    KRNXClient::setDiscoveryReplyWindow(0);
    LoggerDetector::setDefaultSettings(DiscoverySettings());
  }

  disctest::SimDiscoveryPeer peer;
};

TEST_F(ClientDiscovery, LoggersFoundChangedAndLostReachBothKindsOfListener) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.3 mbnr=300 name=Three"));
  ClientHandle client;
  Host host(*client);
  client.client().scanNetworkForLogger();
  EXPECT_EQ(host.heard("onLogger"), (std::vector<std::string>{"onLoggerDetected Two", "onLoggerDetected Three"}));

  // Known loggers that answer as before raise nothing.
  host.log.take();
  client.client().scanNetworkForLogger();
  EXPECT_TRUE(host.heard("onLogger").empty());

  // One goes silent: changed at its first missed reply, lost after three.
  ASSERT_TRUE(peer.command("udp remove 127.0.0.3"));
  for (int i = 0; i < 3; ++i) client.client().scanNetworkForLogger();
  EXPECT_EQ(host.heard("onLogger"), (std::vector<std::string>{"onLoggerChanged Three", "onLoggerLost Three"}));

  // Back again: a new logger once more.
  host.log.take();
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.3 mbnr=300 name=Three"));
  client.functions().scanTerminalNetwork();
  EXPECT_EQ(host.heard("onLogger"), (std::vector<std::string>{"onLoggerDetected Three"}));
}

TEST_F(ClientDiscovery, ListenerMayCallBackIntoTheClientAndRemoveItselfDuringACall) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.3 mbnr=300 name=Three"));
  ClientHandle client;
  Host host(*client);
  listenertest::EventLog ownLog;
  listenertest::RecordingListener leaving("B", ownLog);
  client->addListener(&leaving);
  std::vector<std::string> inside;
  leaving.during = [&](const std::string& operation) {
    if (operation != "onLoggerDetected") return;
    // A nested cycle returns at once; other operations run; the listener then leaves.
    client.client().scanNetworkForLogger();
    client.client().activateGatewayLoggerDetection();
    inside.push_back(std::to_string(client.client().isConnected()));
    inside.push_back(client.client().getInstanceName());
    client->removeListener(&leaving);
  };
  client.client().scanNetworkForLogger();
  EXPECT_EQ(inside, (std::vector<std::string>{"0", client.client().getInstanceName()}));
  // It heard the first logger only; the host's listeners heard both, once each.
  EXPECT_EQ(ownLog.lines(), (std::vector<std::string>{"B onLoggerDetected Two"}));
  EXPECT_EQ(host.heard("onLogger"), (std::vector<std::string>{"onLoggerDetected Two", "onLoggerDetected Three"}));
  EXPECT_EQ(peer.count("PING "), 1u);
}

TEST_F(ClientDiscovery, SecondCycleWhileOneRunsReturnsAtOnceWithoutEvents) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  ClientHandle client;
  Host host(*client);
  std::mutex mutex;
  std::condition_variable changed;
  bool inCycle = false;
  bool secondDone = false;
  host.listener.during = [&](const std::string& operation) {
    if (operation != "onLoggerDetected") return;
    std::unique_lock<std::mutex> lock(mutex);
    inCycle = true;
    changed.notify_all();
    // The first cycle stays inside its listener until the second caller has returned.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return secondDone; });
  };
  std::thread first([&] { client.client().scanNetworkForLogger(); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inCycle; }));
  }
  client.client().scanNetworkForLogger();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    secondDone = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(host.heard("onLoggerDetected"), (std::vector<std::string>{"onLoggerDetected Two"}));
  EXPECT_EQ(peer.count("PING "), 1u);
}

TEST_F(ClientDiscovery, GatewayListenerRunsAfterActivation) {
  ClientHandle client;
  client.client().activateGatewayLoggerDetection();
  client.client().activateGatewayLoggerDetection();
  // The detector lives as long as the client; its gateway listener runs.
  EXPECT_TRUE(client->gatewayDetectionRuns());
}

TEST_F(ClientDiscovery, RecordOfOneAddressComesFromDiscoveryOrHoldsOnlyTheAddress) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  ClientHandle client;
  const OnlineLoggerInfo* known = client.client().getOnlineLoggerInfo("127.0.0.2");
  ASSERT_NE(known, nullptr);
  EXPECT_STREQ(known->name, "Two");
  EXPECT_STREQ(known->mainboardNumber, "200");
  const OnlineLoggerInfo* unknown = client.client().getOnlineLoggerInfo("127.0.0.9");
  EXPECT_EQ(unknown, known);  // the client's one record, replaced
  EXPECT_STREQ(unknown->ipAddress, "127.0.0.9");
  EXPECT_STREQ(unknown->name, "");
  EXPECT_STREQ(unknown->mainboardNumber, "");
}

}  // namespace
}  // namespace ClientDiscoveryTest
