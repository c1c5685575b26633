/*
 * Runs the detection cycle of LoggerDetector against a simulated peer on loopback and checks what
 * ends up in the host table and what the listeners hear. A cycle sends its pings, collects replies
 * for a limited time, and then updates the table and reports the differences. The peer is steered
 * by text commands that add identities or make it fail in a chosen way; these stay in force until
 * cleared or used up. Later tests cover the parts that need no cycle: socket failure, duplicate
 * removal, the state change text, the choice of ping targets and the query for one address.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "device/base/LoggerDetector.h"
#include "device/base/LoggerReplyDecoder.h"

namespace DiscoveryCycleTest {

namespace {

using disctest::isDefaultEntry;
using disctest::RecordingListener;
using disctest::SimDiscoveryPeer;

class DiscoveryCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = disctest::loopbackSettings(peer.port());
    makeDetector();
  }
  // Builds a fresh detector with an empty host table from the current settings. A test that
  // changes settings must call this afterwards, because the detector from SetUp was made with the
  // old ones. The local port 0 lets the system choose a free one.
  void makeDetector() {
    detector = std::make_unique<LoggerDetector>(settings);
    detector->setReceiveTime(150);
    detector->setLogging(true);
    ASSERT_TRUE(detector->init(settings.primaryPort, 0));
  }
  // Keeps the order of the host table, so comparisons with it also check the sorting.
  std::vector<std::string> addresses() const {
    std::vector<std::string> result;
    for (const auto& host : detector->hosts()) result.push_back(host.ipAddress);
    return result;
  }

  // Declared before the detector and therefore destroyed after it, so the peer is still there
  // while the detector shuts down.
  SimDiscoveryPeer peer;
  DiscoverySettings settings;
  std::unique_ptr<LoggerDetector> detector;
};

// The identities are added in reverse, so the expected order shows that the table is sorted and
// does not follow the order of the commands. The second cycle still pings but has no news, which
// is why the listener hears nothing.
TEST_F(DiscoveryCycle, FindsEveryIdentityThroughTheLoopbackBroadcastAndReportsEachOnce) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.3 mbnr=300 name=Three"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  RecordingListener listener;
  detector->addListener(&listener);
  detector->detectionCycle();
  EXPECT_EQ(addresses(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"detected 127.0.0.2", "detected 127.0.0.3"}));
  detector->detectionCycle();
  EXPECT_TRUE(listener.take().empty());
  EXPECT_EQ(peer.count("PING "), 2u);

  // A listener added later hears of the known loggers at once.
  RecordingListener late;
  detector->addListener(&late);
  EXPECT_EQ(late.take().size(), 2u);
}

// The first missed cycle marks the logger, and the third offers it for removal. After the
// listener's no, the count starts again, so cycles 4 to 6 bring one more offer but no second mark.
// The silence of 6 pings is then used up, and cycle 7 gets an answer.
TEST_F(DiscoveryCycle, SilentLoggerIsMarkedOnceOfferedAfterThreeCyclesAndKeptWhenTheListenerSaysNo) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  RecordingListener listener(false);
  detector->addListener(&listener);
  detector->detectionCycle();
  // Throws away the report of the first detection, so the next check sees just what the silence
  // causes.
  listener.take();
  ASSERT_TRUE(peer.command("udp fault silence 6"));
  for (int i = 0; i < 3; ++i) detector->detectionCycle();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"changed 127.0.0.2 missed", "disappeared 127.0.0.2"}));
  ASSERT_EQ(detector->hosts().size(), 1u);
  EXPECT_TRUE(detector->hosts()[0].pingMissed);
  for (int i = 0; i < 3; ++i) detector->detectionCycle();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"disappeared 127.0.0.2"}));
  // Answers again: reported as changed, heard.
  detector->detectionCycle();
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"changed 127.0.0.2"}));
  EXPECT_FALSE(detector->hosts()[0].pingMissed);
}

// The listener's answer decides: true lets the entry go after the third missed cycle.
TEST_F(DiscoveryCycle, ListenerThatAgreesRemovesTheSilentLogger) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  RecordingListener listener(true);
  detector->addListener(&listener);
  detector->detectionCycle();
  ASSERT_TRUE(peer.command("udp clear"));
  for (int i = 0; i < 3; ++i) detector->detectionCycle();
  EXPECT_TRUE(detector->hosts().empty());
}

TEST_F(DiscoveryCycle, EntriesAreUpdatedAlsoWithoutListeners) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Before user=ann"));
  detector->detectionCycle();
  // The old identity is removed first so that one logger answers with the new data. Address and
  // mainboard number stay the same, so the entry is updated and not doubled.
  ASSERT_TRUE(peer.command("udp clear"));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=After user=ben"));
  detector->detectionCycle();
  ASSERT_EQ(detector->hosts().size(), 1u);
  EXPECT_EQ(detector->hosts()[0].name, "After");
  EXPECT_EQ(detector->hosts()[0].connectedWith, "ben");
}

TEST_F(DiscoveryCycle, FaultModesOfTheLogger) {
  struct Case {
    const char* fault;
    size_t entries;
  };
  // Each reply is answered by the identity 127.0.0.2 (mainboard 200).
  const std::vector<Case> cases = {
      {"udp fault duplicate", 1},  // twice the same reply: one logger
      {"udp fault cut", 0},        // half a record: dropped
      {"udp fault oversize", 1},   // a reply of 2000 bytes is read whole
      {"udp fault unknown", 1},    // unknown kind and a foreign record besides the good one
      {"udp fault late 600", 0},   // after the cycle has stopped listening
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The peer is shared by the cases, so the fault and the identity of the case before must be
    // removed first. The new detector below does the same for the host table; without it, a logger
    // found earlier would still be counted in a case that expects none.
    ASSERT_TRUE(peer.command("udp fault none"));
    ASSERT_TRUE(peer.command("udp clear"));
    // The long name makes damage visible: it must come back with its full 100 characters in the
    // cases that expect an entry.
    ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=" + std::string(100, 'n')));
    ASSERT_TRUE(peer.command(c.fault));
    makeDetector();
    disctest::LogCapture log;
    detector->detectionCycle();
    EXPECT_EQ(detector->hosts().size(), c.entries);
    if (c.entries == 1) {
      EXPECT_EQ(detector->hosts()[0].name, std::string(100, 'n'));
    }
  }
}

TEST_F(DiscoveryCycle, ReplyLongerThanTheBufferIsDroppedWithAWarningNotParsedCut) {
  // Smaller than the oversize reply of 2000 bytes, which the default settings in the test above
  // can read.
  settings.receiveBufferSize = 1024;
  makeDetector();
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  ASSERT_TRUE(peer.command("udp fault oversize"));
  disctest::LogCapture log;
  detector->detectionCycle();
  EXPECT_TRUE(detector->hosts().empty());
  EXPECT_TRUE(log.contains("longer than the buffer"));
}

TEST_F(DiscoveryCycle, AFloodCannotHoldTheCallerBeyondTheCycleCap) {
  // Limits the whole receive phase, whereas the receive time set in makeDetector limits the wait
  // for the next reply.
  settings.maxReceivePhase = std::chrono::milliseconds(400);
  makeDetector();
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200"));
  ASSERT_TRUE(peer.command("udp fault flood 20000"));
  const auto start = std::chrono::steady_clock::now();
  detector->detectionCycle();
  const auto took = std::chrono::steady_clock::now() - start;
  // Ends the flood before any check that could leave the test early.
  ASSERT_TRUE(peer.command("udp fault none"));
  // Without the cap every junk datagram would restart the wait for as long as the flood lasts.
  EXPECT_LT(took, std::chrono::seconds(5));
  // The real reply must still be found among the junk.
  EXPECT_EQ(detector->hosts().size(), 1u);
}

TEST_F(DiscoveryCycle, ChainedLoggersFormOneClusterNumberedFromTheLowestChainEnd) {
  // 1 - 2 - 3 over Ethernet; the chain ends are 1 (mainboard 500) and 3 (300).
  ASSERT_TRUE(peer.command(
      "udp identity kind=1 ip=127.0.0.11 mbnr=500 eth0=0.0.0.0 eth1=127.0.0.12 qlxname=\"One\""));
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.12 mbnr=200 eth0=127.0.0.11 eth1=127.0.0.13 qlxname=Two"));
  ASSERT_TRUE(peer.command("udp identity kind=1 ip=127.0.0.13 mbnr=300 eth0=127.0.0.12 eth1=0.0.0.0 qlxname=Three"));
  detector->detectionCycle();
  ASSERT_EQ(detector->hosts().size(), 3u);
  // Ordered by member position.
  const std::vector<std::pair<std::string, int>> expected = {{"127.0.0.13", 0}, {"127.0.0.12", 1}, {"127.0.0.11", 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(detector->hosts()[i].ipAddress, expected[i].first);
    EXPECT_EQ(detector->hosts()[i].qlxMemberId, expected[i].second);
    EXPECT_EQ(detector->hosts()[i].qlxNetworkId, 300);
    EXPECT_EQ(detector->hosts()[i].qlxName, "Three");
  }
}

// One reply yields two entries, one for each nb part. Both carry the mainboard number of the
// replying logger as network id, and the value does not fit a signed 32-bit number, hence the cast
// before comparing.
TEST_F(DiscoveryCycle, ClusterReplyListsItsMembers) {
  ASSERT_TRUE(peer.command("udp identity kind=2 ip=127.0.0.20 mbnr=3000000000 qlxname=W "
                           "nb=A/S1/601/7/20010/21/11001/0/5000 nb=B/S2/602/3/20011/22/11002/1/5001"));
  detector->detectionCycle();
  ASSERT_EQ(detector->hosts().size(), 2u);
  for (const auto& host : detector->hosts()) {
    EXPECT_EQ(static_cast<uint32_t>(host.qlxNetworkId), 3000000000u);
    EXPECT_TRUE(LoggerReplyDecoder::isQlxMember(host));
  }
}

// Just one ping is swallowed, so the retry has to come within the same cycle: two pings are
// counted, and the logger is neither marked as missed nor reported.
TEST_F(DiscoveryCycle, SilentWlanLoggerIsAskedDirectly) {
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 iface=3"));
  detector->detectionCycle();
  ASSERT_EQ(detector->hosts().size(), 1u);
  // The broadcast goes unanswered; the direct retry in the same cycle is answered.
  ASSERT_TRUE(peer.command("udp fault silence 1"));
  const size_t before = peer.count("PING ");
  RecordingListener listener;
  detector->addListener(&listener);
  // Adding a listener reports the known logger at once; that event is dropped here so the last
  // check sees the cycle alone.
  listener.take();
  detector->detectionCycle();
  EXPECT_EQ(peer.count("PING ") - before, 2u);
  EXPECT_TRUE(listener.take().empty());
  EXPECT_FALSE(detector->hosts()[0].pingMissed);
}

TEST_F(DiscoveryCycle, AGatewayIsPingedAndListedUnderItsOwnAddressOnly) {
  // The only adapter is 127.0.0.1/32: its broadcast address is itself, 127.0.0.9 lies outside.
  settings.interfaces = [] { return std::vector<LocalInterface>{{"127.0.0.1", "255.255.255.255"}}; };
  makeDetector();
  detector->startThread();
  // Asked for after startThread, and read back from the detector because the announcement further
  // down must go to the port really in use.
  const uint16_t gatewayPort = detector->gatewayDetector().listeningPort();
  ASSERT_NE(gatewayPort, 0);
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.1 mbnr=200 name=Local"));
  // A remote host that answers for itself, for other remote addresses, and under the local
  // logger's mainboard number.
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.9 mbnr=900 name=Gateway"));
  ASSERT_TRUE(peer.command("udp identity ip=10.66.6.6 mbnr=666 at=127.0.0.9"));
  ASSERT_TRUE(peer.command("udp identity ip=8.8.8.8 mbnr=888 at=127.0.0.9"));
  ASSERT_TRUE(peer.command("udp identity ip=10.66.6.7 mbnr=200 name=Moved at=127.0.0.9"));
  detector->detectionCycle();
  EXPECT_EQ(addresses(), (std::vector<std::string>{"127.0.0.1"}));

  ASSERT_TRUE(peer.command("udp gateway " + std::to_string(gatewayPort) + " 127.0.0.9"));
  // The announcement arrives on its own, independent of the cycle. Without this wait, the cycle
  // could run before the address is known and would not ping it.
  ASSERT_TRUE(detector->gatewayDetector().waitForAddresses(1, std::chrono::seconds(10)));
  // The local logger misses this cycle's ping; the remote host answers.
  ASSERT_TRUE(peer.command("udp fault silence 1"));
  detector->detectionCycle();
  EXPECT_EQ(addresses(), (std::vector<std::string>{"127.0.0.1", "127.0.0.9"}));
  for (const auto& host : detector->hosts()) {
    // The remote host also claims number 200, under another address and the name "Moved", just
    // when the local logger is silent. Since duplicates go by mainboard number, that claim could
    // otherwise replace the local entry.
    if (host.mainboardNumber == "200") {
      EXPECT_EQ(host.ipAddress, "127.0.0.1");
      EXPECT_EQ(host.name, "Local");
    }
  }
}

// A table that merely kept silent loggers would grow by three entries a round. The addresses run
// from 10 to 12 in the first round up to 19 to 21 in the fourth, and those last three must be what
// remains.
TEST_F(DiscoveryCycle, TheHostTableIsCappedAsTheRepliesAre) {
  settings.maxRepliesPerPhase = 3;
  settings.maxHosts = 3;
  // Loggers that vanish are kept when nobody listens or the listener says no; each round three
  // new ones answer and the three of the round before are silent.
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listener keeps them" : "no listener");
    makeDetector();
    RecordingListener listener(false);
    if (listening) detector->addListener(&listener);
    std::vector<std::string> latest;
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(peer.command("udp clear"));
      latest.clear();
      for (int i = 0; i < 3; ++i) {
        // Gives each round its own numbers: round 2, i = 1 is 10 + 6 + 1 = 17. As no number comes
        // back, a logger of an earlier round stays silent from then on.
        const int n = 10 + round * 3 + i;
        latest.push_back("127.0.0." + std::to_string(n));
        ASSERT_TRUE(peer.command("udp identity ip=" + latest.back() + " mbnr=" + std::to_string(n)));
      }
      detector->detectionCycle();
      EXPECT_LE(detector->hosts().size(), 3u);
    }
    // The silent ones made way for those that answer.
    EXPECT_EQ(addresses(), latest);
    // Making room goes ahead although this listener answers no, but it is still told of the logger
    // that went.
    if (listening) {
      EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), "disappeared 127.0.0.10"),
                listener.events.end());
    }
  }

  // A full table of loggers that all answer takes no more; the rest are left out with a warning.
  settings.maxRepliesPerPhase = 10;
  // Needed for the raised reply limit to take effect. With room for 10 replies, the five loggers
  // below all get through, so it is the table limit of 3 that cuts the list.
  makeDetector();
  ASSERT_TRUE(peer.command("udp clear"));
  for (int n = 2; n < 7; ++n)
    ASSERT_TRUE(peer.command("udp identity ip=127.0.0." + std::to_string(n) + " mbnr=" + std::to_string(n)));
  disctest::LogCapture log;
  detector->detectionCycle();
  EXPECT_EQ(addresses(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
  EXPECT_TRUE(log.contains("host table"));
}

// No cycle is run first, as the query sends its own request. If no member has the wanted port, the
// first entry of the address is taken, so port 1 gives "A". Without an answer the result is a
// default entry, not an error.
TEST_F(DiscoveryCycle, DeviceInfoOfOneAddressPrefersTheTcpPort) {
  ASSERT_TRUE(peer.command("udp identity kind=2 ip=127.0.0.20 mbnr=77 nb=A/S1/601/3/20010/21/11001/0/5000 "
                           "nb=B/S2/602/3/20011/22/11002/1/5001"));
  EXPECT_EQ(detector->getDeviceInfo("127.0.0.20", 20011).name, "B");
  EXPECT_EQ(detector->getDeviceInfo("127.0.0.20", 1).name, "A");
  ASSERT_TRUE(peer.command("udp clear"));
  EXPECT_TRUE(isDefaultEntry(detector->getDeviceInfo("127.0.0.20", 1)));
}

TEST(LoggerDetector, WithoutSocketCyclesDoNothingAndTheErrorIsLogged) {
  // A socket without address reuse keeps its port to itself.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  // The port in local is still 0, so the system picks a free one, and getsockname then tells which
  // port is taken.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
  disctest::LogCapture log;
  LoggerDetector detector(disctest::loopbackSettings(9));
  EXPECT_FALSE(detector.init(9, ntohs(local.sin_port)));
  EXPECT_TRUE(log.contains("Could not create DatagramSocket"));
  EXPECT_FALSE(detector.isInitialised());
  // After a failed init the object stays usable: scans give an empty list and a query gives a
  // default entry, so callers need not check first.
  EXPECT_TRUE(detector.scan(0).empty());
  EXPECT_TRUE(detector.scan(3).empty());
  EXPECT_TRUE(isDefaultEntry(detector.getDeviceInfo("127.0.0.1", 1)));
  ::close(fd);
}

TEST(LoggerDetector, DuplicatesGoByHostIdentity) {
  auto entry = [](const std::string& ip, const std::string& mbnr) {
    LoggerConnectionInfo e;
    e.ipAddress = ip;
    e.mainboardNumber = mbnr;
    return e;
  };
  std::vector<LoggerConnectionInfo> replies = {entry("10.0.0.3", "5"), entry("10.0.0.1", "5"), entry("10.0.0.2", "0"),
                                               entry("10.0.0.4", "0"), entry("10.0.0.4", "")};
  LoggerDetector::removeDuplicates(replies);
  std::vector<std::string> ips;
  for (const auto& r : replies) ips.push_back(r.ipAddress);
  // Same mainboard number: one; without one ("0", ""), told apart by address.
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
}

// The name and the ping state differ, and the text gives the old value of each beside the new one.
// The address and the number are there to identify the device, and an empty serial number leaves
// "SN=" with nothing after it.
TEST(LoggerDetector, StateChangeLineNamesWhatChanged) {
  LoggerConnectionInfo before;
  before.ipAddress = "10.0.0.1";
  before.mainboardNumber = "5";
  before.name = "old";
  before.pingMissed = true;
  LoggerConnectionInfo after = before;
  after.name = "new";
  after.pingMissed = false;
  const std::string line = LoggerDetector::stateChangeText(before, after);
  EXPECT_NE(line.find("Device state changed: 10.0.0.1(LAN), MbNr=5, SN=, Name=new (was old)"), std::string::npos)
      << line;
  EXPECT_NE(line.find(", Device is not a QLX-Member"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(", Ping response: received (was \"missed\")")) << line;
}

}  // namespace

}  // namespace DiscoveryCycleTest

namespace DiscoveryCycleTest {

namespace {

using Targets = std::vector<std::pair<std::string, uint16_t>>;

// Targets are only computed here, never pinged: these addresses are not loopback.
TEST(LoggerDetectorTargets, BroadcastPortsByNetworkAndMode) {
  struct Case {
    const char* what;
    std::vector<LocalInterface> adapters;
    bool terminal;
    Targets targets;
  };
  const std::vector<Case> cases = {
      {"one LAN", {{"192.168.10.7", "255.255.255.0"}}, false, {{"192.168.10.255", 11104}}},
      {"internal network",
       {{"10.1.255.252", "255.255.255.0"}, {"192.168.10.7", "255.255.255.0"}},
       false,
       {{"10.1.255.255", 11105}, {"10.1.255.255", 11103}, {"192.168.10.255", 11104}}},
      {"same broadcast off the internal network", {{"10.1.255.1", "255.255.255.0"}}, false, {{"10.1.255.255", 11104}}},
      {"terminal mode", {{"10.1.255.252", "255.255.255.0"}}, true, {{"10.1.255.255", 11106}}},
      {"no adapters", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscoverySettings settings;
    settings.gatewayPort = 0;
    // Holds a reference to the case, which is fine because the detector using it ends with the
    // same pass of the loop.
    settings.interfaces = [&c] { return c.adapters; };
    LoggerDetector detector(settings);
    ASSERT_TRUE(detector.init(settings.primaryPort, 0));
    detector.setTerminalMode(c.terminal);
    EXPECT_EQ(detector.detectionTargets(), c.targets);
  }
}

TEST(LoggerDetectorTargets, DeviceInfoFromIpAsksThroughBothFactoryDetectors) {
  SimDiscoveryPeer peer;
  // The static query takes no settings of its own, so the process-wide defaults are what leads it
  // to the peer.
  LoggerDetector::setDefaultSettings(disctest::loopbackSettings(peer.port()));
  ASSERT_TRUE(peer.command("udp identity ip=127.0.0.2 mbnr=200 name=Two"));
  const LoggerConnectionInfo found = LoggerDetector::getDeviceInfoFromIp("127.0.0.2", 20010);
  EXPECT_EQ(found.name, "Two");
  disctest::LogCapture log;
  // An address that does not answer is no error for the caller: the entry comes back with the
  // address asked for and no name, and the log carries the warning.
  const LoggerConnectionInfo missing = LoggerDetector::getDeviceInfoFromIp("127.0.0.3", 20010);
  EXPECT_EQ(missing.ipAddress, "127.0.0.3");
  EXPECT_TRUE(missing.name.empty());
  EXPECT_TRUE(log.contains("Could not retrieve device info from ip 127.0.0.3, use empty instance"));
  // The defaults outlast this test, so they are set to the idle loopback port again and later
  // tests do not inherit the port of a peer that is gone.
  LoggerDetector::setDefaultSettings(disctest::loopbackSettings(9));
}

}  // namespace

}  // namespace DiscoveryCycleTest
