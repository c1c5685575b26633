// The logger member's connection, folders, versions and listener forwarding, against the
// simulated logger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientLogHandler.h"
#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "platform/Clock.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "common/HiddenSettings.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

namespace MemberTest {
namespace {

using membertest::DiscoveryTable;
using membertest::loggerScript;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;

const LogInstance kClientLog("client", "member");

// Registers the factories once, before the first test of the program runs, so that the tests
// themselves can construct members without any set-up of their own.
class MemberEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
// Runs during static initialisation, before main. The environment is added only in the program
// named member_tests; in a program of another name the pointer stays null and nothing is
// registered from here. GoogleTest takes ownership of the environment object, so there is no
// matching delete.
const auto* const kEnvironment =
    testsupport::runsProgram("member_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberEnvironment)
        : nullptr;

// Gives a member the control and FTP ports of the simulated logger. The name is left unset, and
// that makes a connect complete the record from discovery or from the logger's versions.
LoggerConnectionInfo infoFor(SimLoggerWithFtp& sim) {
  return loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
}

// The FTP account exists just for the duration of the connect and is gone when this returns. A
// test that connects by another way, such as ensureConnected or connectToLogger in its own
// threads, has to hold an account itself.
bool connectMember(QLXMember& member, bool udp = false) {
  const loggertest::TestFtpAccount account;
  return member.connectToLogger(udp);
}

// How many requests of the ID the logger has received so far. The logger reports what it got
// on its own thread; a marker request sent now, once seen, shows that every earlier request is
// counted too.
size_t requestCount(SimLoggerWithFtp& sim, QLXMember& member, uint8_t id) {
  // The request ID that getQDTVersion sends, used here as the marker. Because the helper adds one
  // such request per call, it cannot give a true count for this ID, and it needs a connected
  // member to send it.
  constexpr uint8_t kMarker = 0x7d;
  // Markers of earlier calls are still in the logger's records. Counting them first lets the wait
  // below ask for one more than before; waiting for a first marker would return at once on a
  // second call and prove nothing.
  size_t markers = 0;
  for (const auto& r : simlogger::requestsOf(sim.logger().records())) {
    if (r.protocolId() == kMarker) ++markers;
  }
  std::string ignored;
  member.getLoggerCommunication().getQDTVersion(ignored);
  // Blocks until the new marker is recorded. Requests on the link are recorded in the order they
  // arrive, so whatever the member sent before the marker is in the records by then.
  loggertest::requestsFor(sim.logger(), kMarker, markers + 1);
  size_t n = 0;
  for (const auto& r : simlogger::requestsOf(sim.logger().records())) {
    if (r.protocolId() == id) ++n;
  }
  return n;
}

// Matches the part anywhere in a line, because log lines carry a prefix before the text the tests
// look for. The order of the lines is kept, so front() is the earliest match.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// ---- versions parsing (no logger) -------------------------------------------------------------

TEST(MemberVersions, ParsesTheVersionsText) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t mainboardNumber;
    int32_t deviceType;
    std::string firmware;
  };
  // Numbers follow the C prefixes: 0123 is octal, 1*64 + 2*8 + 3 = 83, and 0x10 is 16. Text
  // without digits gives 0, and so does 4294967296, one more than 32 bits can hold. Type 255
  // stands for a description that is absent or unknown. The extension refines a qVLito mainboard,
  // and "Remote Control Palmo" must give 4 although it also contains "Palmo", which alone gives 6.
  const Case cases[] = {
      {"octal mainboard number", "mb SN=0123\nSystem SW=4.2", 83, 255, "4.2"},
      {"hexadecimal mainboard number", "mb SN=0x10", 16, 255, ""},
      {"decimal mainboard number", "mb SN=123", 123, 255, ""},
      {"no number", "mb SN=abc", 0, 255, ""},
      {"number beyond 32 bits", "mb SN=4294967296", 0, 255, ""},
      {"mainboard alone", "mb Description=qVLito Mainboard", 0, 1, ""},
      {"remote control", "mb Description=qVLito Mainboard\next Description=Remote Control Palmo", 0, 4, ""},
      {"fernel", "mb Description=qVLito Mainboard\next Description=Ferrowyn Fernel", 0, 5, ""},
      {"palmo", "mb Description=qVLito Mainboard\next Description=Ferrowyn Palmo", 0, 6, ""},
      {"veded with any extension", "mb Description=Ferrowyn Veded Mainboard\next Description=x", 0, 7, ""},
      {"first generation", "mb Description=KRNX Mainboard V1.x", 0, 2, ""},
      {"second generation", "mb Description=KRNX Mainboard V2.x", 0, 3, ""},
      {"unknown mainboard", "mb Description=Other", 0, 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh member per case, so no value of the case before can hide a field that parsing failed
    // to set. It has no address; parseVersions works on the text alone and the getters have no
    // logger to ask.
    QLXMember member(&kClientLog, LoggerConnectionInfo{});
    member.parseVersions(c.text);
    EXPECT_EQ(member.getMainboardNumber(), c.mainboardNumber);
    EXPECT_EQ(member.getDeviceType(), c.deviceType);
    EXPECT_EQ(member.getFirmwareVersion(), c.firmware);
    EXPECT_EQ(member.getDeviceInfos().versionsText, c.text);
  }
}

TEST(MemberVersions, ParsingOverwritesEveryValueButKeepsNameAndTraceFormat) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  DeviceInfos named;
  named.loggerName = "car 7";
  named.qdtVersion = "3.1";
  // The name and the trace format version do not occur in the versions text, so parsing has no new
  // value for them. They are set beforehand to show that the two parses below carry them over.
  member.setDeviceInfos(named);
  member.parseVersions("mb SN=9\nSystem SW=1.0\nDevice SN=55x\nDevice AN=A-1");
  // The serial number is read up to the first character that is no digit: "55x" gives 55.
  EXPECT_EQ(member.getDeviceSerialNumber(), 55u);
  EXPECT_EQ(member.getDeviceInfos().deviceAn, "A-1");
  // This text lacks the mainboard, serial and AN entries. Their old values must fall back to 0 or
  // empty, otherwise a member would show the data of the logger it was connected to before.
  member.parseVersions("System SW=2.0");
  EXPECT_EQ(member.getMainboardNumber(), 0u);
  EXPECT_EQ(member.getDeviceInfos().deviceSerialNumber, "");
  EXPECT_EQ(member.getDeviceInfos().deviceAn, "");
  EXPECT_EQ(member.getFirmwareVersion(), "2.0");
  EXPECT_EQ(member.getDeviceInfos().loggerName, "car 7");
  EXPECT_EQ(member.getDeviceInfos().qdtVersion, "3.1");
}

// ---- versions from the logger -----------------------------------------------------------------

TEST(MemberVersions, FetchesOnceAndAppendsSerialAndPowerBackupEntries) {
  struct Case {
    const char* name;
    std::string an;
    std::string pb;
    std::string expectedLine;
  };
  const std::string base = "System SW=4.1.0.5;mb SN=42;mb Description=KRNX Mainboard V2.x";
  const Case cases[] = {
      {"no power backup, no AN", "", "", "Versions: " + base + ";Device SN=SN-1"},
      {"with AN", "AN-9", "", "Versions: " + base + ";Device SN=SN-1;Device AN=AN-9"},
      {"with power backup", "", "01" "0203" "04050607" "0809" "0001e240",
       "Versions: " + base + ";Device SN=SN-1;PB SW=4.5.6.7;PB HW=2.3;PB CFG=8.9;PB SN=123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscoveryTable discovery;
    SimLoggerWithFtp sim(loggerScript("42", base, "SN-1", c.an, c.pb));
    QLXMember member(&kClientLog, infoFor(sim));
    LogCapture log;
    ASSERT_TRUE(connectMember(member));  // completes the name from the versions
    std::string text;
    member.getVersions(text);
    // The connect and the call above both need the versions, yet they are logged once, since the
    // second use is answered from the member's record.
    EXPECT_EQ(linesWith(log.lines(), "Versions: ").size(), 1u);
    // The count above is an EXPECT and lets the test run on after a failure; this ASSERT stops it
    // before front() is called on an empty vector.
    ASSERT_FALSE(linesWith(log.lines(), "Versions: ").empty());
    const std::string line = linesWith(log.lines(), "Versions: ").front();
    EXPECT_EQ(line.substr(line.find("Versions: ")), c.expectedLine);
    EXPECT_EQ(text.find(';'), std::string::npos) << "entries become lines";
    EXPECT_EQ(member.getMainboardNumber(), 42u);
    EXPECT_EQ(member.getDeviceType(), 3);
    EXPECT_EQ(member.getDeviceInfos().deviceAn, c.an);
    // Served from the record from now on.
    member.getVersions(text);
    member.getFirmwareVersion();
    // 0x0c is the versions request. The count has to be taken before the disconnect, because
    // requestCount sends its marker over the member's link.
    EXPECT_EQ(requestCount(sim, member, 0x0c), 1u);
    member.disconnect();
  }
}

// Cluster tasks and listener events read a member's versions while the client disconnects it:
// each read gets a whole record, either the logger's or the reset one.
TEST(MemberVersions, ReadersOnOtherThreadsGetWholeRecordsWhileDisconnectResetsThem) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("42", "System SW=4.1.0.5;mb SN=42;mb Description=KRNX Mainboard V2.x"));
  QLXMember member(&kClientLog, infoFor(sim));
  // Declared before the reader's future, as is the member: locals are destroyed in reverse order,
  // so the future, whose destructor waits for the task, goes before what the task uses.
  std::atomic<bool> done{false};
  auto reader = std::async(std::launch::async, [&] {
    size_t reads = 0;
    while (!done) {
      // Takes a copy of the whole record in one call. Two separate getters could straddle a
      // disconnect and mix old with new even if each of them was correct.
      const DeviceInfos infos = member.getDeviceInfos();
      // An empty text is the reset record and is fine. With a text present the firmware must
      // already be there; a record seen half filled or half cleared would fail here.
      if (!infos.versionsText.empty()) { EXPECT_EQ(infos.firmwareVersion, "4.1.0.5"); }
      ++reads;
    }
    return reads;
  });
  for (int i = 0; i < 4; ++i) {
    // A failure is noted and the loop left, instead of an ASSERT. An ASSERT would return while
    // done is still false, and the destructor of the future would then wait for a reader that does
    // not end.
    if (!connectMember(member)) {  // completes the name from the versions
      ADD_FAILURE() << "connect " << i;
      break;
    }
    EXPECT_EQ(member.getFirmwareVersion(), "4.1.0.5");
    member.disconnect();
  }
  done = true;
  // get() joins the reader, so the check after it runs with no other thread on the member. A count
  // above zero shows that the reader did overlap with something.
  EXPECT_GT(reader.get(), 0u);
  EXPECT_EQ(member.getDeviceInfos().versionsText, "");
}

// Type 255 does not count as known, so each call of the getter looks again, but in the text
// already held. Without that, an unknown mainboard would cost a request per call; the logger must
// have seen one in total.
TEST(MemberVersions, UnknownDeviceTypeReparsesWithoutAskingAgain) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("5", "mb Description=Other;mb SN=5"));
  QLXMember member(&kClientLog, infoFor(sim));
  ASSERT_TRUE(connectMember(member));
  EXPECT_EQ(member.getDeviceType(), 255);
  EXPECT_EQ(member.getDeviceType(), 255);
  EXPECT_EQ(requestCount(sim, member, 0x0c), 1u);
  member.disconnect();
}

// With no link and no stored text the getters return their neutral values, which are empty, 0 and
// 255, and do not try to connect.
TEST(MemberVersions, NotConnectedGettersAskNothing) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  std::string text = "x";
  EXPECT_EQ(member.getVersions(text), "");
  EXPECT_EQ(member.getMainboardNumber(), 0u);
  EXPECT_EQ(member.getDeviceType(), 255);
  EXPECT_EQ(member.getDeviceSerialNumber(), 0u);
}

TEST(MemberVersions, UpdateLoggerInfoWithoutDiscoveryTakesTheLoggersVersions) {
  struct Case {
    const char* name;
    std::string firmware;
    bool asksForSfpAddress;
  };
  const Case cases[] = {
      {"veded before the storage module address", "4.2.0.900", false},
      {"veded with the storage module address", "4.2.0.901", true},
      {"older veded", "4.1.9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscoveryTable discovery;
    const std::string versions = "System SW=" + c.firmware + ";mb SN=77;mb Description=Ferrowyn Veded Mainboard";
    // The logger refuses the address request 0xa5. The connect has to succeed all the same and the
    // rest of the info has to be filled in.
    SimLoggerWithFtp sim(loggerScript("77", versions, "900") + "request 0xa5 error 1 none\n");
    QLXMember member(&kClientLog, infoFor(sim));
    ASSERT_TRUE(connectMember(member));  // updates the info: the name is empty
    const LoggerConnectionInfo info = member.copyLoggerInfo();
    // Discovery knows no logger here, so the name is made up from the address, while the other
    // fields come from the logger's own answers.
    EXPECT_EQ(info.name, "Unknown (127.0.0.1)");
    EXPECT_EQ(info.mainboardNumber, "77");
    EXPECT_EQ(info.serialNumber, "900");
    EXPECT_EQ(info.deviceType, 7);
    EXPECT_EQ(info.firmwareVersion, c.firmware);
    EXPECT_EQ(requestCount(sim, member, 0xa5), c.asksForSfpAddress ? 1u : 0u);
    member.disconnect();
  }
}

TEST(MemberVersions, DiscoveryRecordReplacesTheConnectionData) {
  LoggerConnectionInfo found = loggertest::loggerAt(20010);
  found.name = "bench logger";
  found.mainboardNumber = "8";
  const DiscoveryTable discovery({{"127.0.0.1", found}});
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  // The address is the key under which discovery is searched, so it must be set before the update.
  // No link is needed: this member is never connected.
  member.setLoggerIp("127.0.0.1");
  member.updateLoggerInfo();
  EXPECT_EQ(member.getLoggerInfo().name, "bench logger");
  EXPECT_TRUE(member.isDiscoverable());
}

// ---- connection -------------------------------------------------------------------------------

TEST(MemberConnection, EmptyAddressFailsWithTextSixtyTwo) {
  RecordingMemberEvents events;
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  member.setClientListener(&events);
  LogCapture log;
  EXPECT_FALSE(member.connectToLogger(false));
  std::string text;
  // Taking the error hands over code and text and clears both, so a test can ask for them once; a
  // second take shows the cleared state.
  EXPECT_EQ(member.takeLastError(text), 3);
  EXPECT_EQ(text, "IP address not set.");
  EXPECT_TRUE(log.contains("Connect ip failed (empty ip): IP address not set."));
  EXPECT_FALSE(member.isConnected());
  // Taken: the second take is empty.
  EXPECT_EQ(member.takeLastError(text), 0);
  EXPECT_EQ(text, "");
}

TEST(MemberConnection, ReconnectWithoutAddressKeepsTheLastError) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  EXPECT_FALSE(member.connectToLogger(false));  // leaves code 3
  LogCapture log;
  // The failed reconnect writes its line with an empty reason and sets no error of its own, so
  // code 3 of the connect before is still there to be taken.
  EXPECT_FALSE(member.reconnect());
  EXPECT_TRUE(log.contains("Reconnect ip failed (empty ip): "));
  std::string text;
  EXPECT_EQ(member.takeLastError(text), 3);
}

// The simulated logger is reachable and the address is valid, so a refusal can come only from the
// offline switch. Code 2 is what ensureConnected, the last of the three calls, leaves behind.
TEST(MemberConnection, OfflineMemberNeverOpensAConnection) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("1", "mb SN=1"));
  QLXMember member(&kClientLog, infoFor(sim));
  member.setOfflineOnly(true);
  EXPECT_FALSE(connectMember(member));
  EXPECT_FALSE(member.reconnect());
  EXPECT_FALSE(member.ensureConnected());
  std::string text;
  EXPECT_EQ(member.takeLastError(text), 2);
  EXPECT_FALSE(member.isDiscoverable());
  // Every call above is synchronous: had one connected, the logger would list it by now.
  EXPECT_TRUE(sim.logger().records().empty());
  EXPECT_TRUE(linesWith(sim.logger().lines(), "CONNECTED").empty());
}

TEST(MemberConnection, FailedOpenSetsTheCommunicationError) {
  const DiscoveryTable discovery;
  // A port nobody listens on: a bound, closed socket's port.
  LoggerConnectionInfo info = loggertest::loggerAt(1, 1);
  QLXMember member(&kClientLog, info);
  LogCapture log;
  EXPECT_FALSE(connectMember(member));
  std::string text;
  // Only that there is an error is checked, not which one, since the way a refused port is
  // reported may differ between systems.
  EXPECT_NE(member.takeLastError(text), 0);
  EXPECT_TRUE(log.contains("Connect ip failed: "));
}

TEST(MemberConnection, MainboardNumberComesFromDiscoveryOrTheLogger) {
  struct Case {
    const char* name;
    std::string discovered;  // empty: discovery does not know the logger
    std::string fromLogger;
    uint32_t expected;
  };
  // In the first case discovery says 31 and the logger 99, and discovery wins. The versions text
  // has no mb SN entry, so the number cannot slip in from there. Text that is no number gives 0,
  // and the member is then counted under 0 like under any other number.
  const Case cases[] = {
      {"from discovery", "31", "99", 31},
      {"from the logger", "", "99", 99},
      {"logger text that is no number", "", "n/a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLoggerWithFtp sim(loggerScript(c.fromLogger, "System SW=1.0"));
    std::map<std::string, LoggerConnectionInfo> table;
    if (!c.discovered.empty()) {
      LoggerConnectionInfo found = infoFor(sim);
      found.name = "x";
      found.mainboardNumber = c.discovered;
      table.emplace("127.0.0.1", found);
    }
    const DiscoveryTable discovery(table);
    QLXMember member(&kClientLog, infoFor(sim));
    ASSERT_TRUE(connectMember(member));
    EXPECT_EQ(member.getDeviceInfos().mainboardNumber, c.expected);
    EXPECT_EQ(QLXMember::connectedMemberCount(c.expected), 1);
    member.disconnect();
    EXPECT_EQ(QLXMember::connectedMemberCount(c.expected), 0);
  }
}

// Wakes the test when the time-log task has written its line.
class TimeLineWatch {
 public:
  // The listener is registered as a plain function pointer, which cannot carry an object. That is
  // why onLine is static and the state lives in function-local statics shared by all watches. The
  // flag is not set back, so a wait tells something new only for the first watch in a process.
  TimeLineWatch() { ClientLogHandler::addLogListener(&TimeLineWatch::onLine); }
  ~TimeLineWatch() { ClientLogHandler::removeLogListener(&TimeLineWatch::onLine); }
  // Not copyable, because a copy's destructor would remove the listener while the first watch
  // still needs it.
  TimeLineWatch(const TimeLineWatch&) = delete;
  TimeLineWatch& operator=(const TimeLineWatch&) = delete;
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex());
    // The predicate is checked before sleeping, so a line written before the wait began counts as
    // well. After ten seconds without the line the result is false and the test fails instead of
    // hanging.
    return cv().wait_for(lock, std::chrono::seconds(10), [] { return seen(); });
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static bool& seen() {
    static bool s = false;
    return s;
  }
  // Called on the thread that logs, for whatever line is written. The flag changes under the mutex
  // so that the waiter cannot miss it between its check and its sleep; the notification follows
  // after the lock is released.
  static void onLine(const char* line) {
    if (std::string(line).find("[QLXMember::writeTimeToLog]") == std::string::npos) return;
    {
      const std::lock_guard<std::mutex> lock(mutex());
      seen() = true;
    }
    cv().notify_all();
  }
};

TEST(MemberConnection, AnnouncesTheUserAndLogsTheLoggerTime) {
  const DiscoveryTable discovery;
  // 2024-03-01 12:00:00 UTC
  SimLoggerWithFtp sim(loggerScript("4", "mb SN=4") + "request 0x05 ok 0000000065e1c340\n");
  QLXMember member(&kClientLog, infoFor(sim));
  LogCapture log;
  // Registered before the connect, since the connect starts the task that writes the line and the
  // line could otherwise pass unseen.
  TimeLineWatch watch;
  ASSERT_TRUE(connectMember(member));
  // The line comes from a task; disconnect would cut its request short.
  ASSERT_TRUE(watch.wait());
  member.disconnect();
  const auto lines = linesWith(log.lines(), "[QLXMember::writeTimeToLog] Logger time: ");
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  // The logger's answer 0x65e1c340 is 1709294400 seconds since 1970, which must appear as this
  // date and time. The system time after it changes from run to run and is left out of the
  // comparison.
  EXPECT_NE(lines.front().find("Logger time: [2024-03-01]_12.00.00, System time: ["), std::string::npos) << lines.front();
  // The control unit's text travels routed to its server.
  const std::string announcement = "Client connected!   ";
  // The logger prints routed payloads in hexadecimal, so the text is turned into the same form
  // before it is searched for.
  const std::string hex = simlogger::toHex(reinterpret_cast<const uint8_t*>(announcement.data()), announcement.size());
  // The logger reports what it received on its own output, which may come after the connect
  // returned: wait for the line, then count it.
  EXPECT_TRUE(sim.logger().waitForLine(
      [&hex](const std::string& line) { return line.rfind("ROUTED ", 0) == 0 && line.find(hex) != std::string::npos; }));
  EXPECT_EQ(linesWith(sim.logger().linesStartingWith("ROUTED "), hex).size(), 1u);
}

// The second connect comes without a disconnect in between. It must end the thread of the first
// one, and as it asks for no UDP, none may be left.
TEST(MemberConnection, SecondConnectReplacesTheUdpMessageThread) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("6", "mb SN=6"));
  QLXMember member(&kClientLog, infoFor(sim));
  ASSERT_TRUE(connectMember(member, true));
  EXPECT_TRUE(member.hasUDPMessageThread());
  ASSERT_TRUE(connectMember(member, false));
  EXPECT_FALSE(member.hasUDPMessageThread());
  member.disconnect();
}

// A logger reached over WLAN: the connection asks, in a task, which ports it forwards and
// whether it is the master; disconnect waits for that task.
TEST(MemberConnection, WlanLoggerLearnsItsForwardedPorts) {
  ForwardedPortEntry entry;
  // Fills the ports with 1000 to 1019, so that a port in the result tells its position in the
  // list: the 1011 expected below is the entry with index 11.
  for (uint16_t i = 0; i < 20; ++i) entry.ports.push_back(static_cast<uint16_t>(1000 + i));
  entry.serialNumber = "SN";
  entry.mbnr = "100";
  const QDPResponseGetForwardedPorts response({entry});
  const std::vector<uint8_t> payload = response.getPayloadBytes();
  SimLoggerWithFtp sim(loggerScript("9", "mb SN=9") + "request 0x7f ok " +
                       simlogger::toHex(payload.data(), payload.size()) + "\n");
  LoggerConnectionInfo found = infoFor(sim);
  found.name = "wlan logger";
  found.mainboardNumber = "9";
  // The WLAN flag stands in the discovery record, not in the info the member starts with. The
  // member learns it when the connect takes over that record, and then asks for the ports.
  found.isWlan = true;
  const DiscoveryTable discovery({{"127.0.0.1", found}});
  QLXMember member(&kClientLog, infoFor(sim));
  LogCapture log;
  ASSERT_TRUE(connectMember(member));
  // The ports come from a task of the connection; a disconnect closes the link before it waits
  // for that task, so the test lets the task finish first.
  ASSERT_TRUE(log.waitFor("WLAN MASTER:"));
  member.disconnect();
  EXPECT_TRUE(member.isMaster());
  EXPECT_TRUE(log.contains("WLAN MASTER: true"));
  RequestState::SimpleQLXCluster ports;
  // The entry is looked up by its mainboard number, here 100, and not by the number 9 of the
  // connected logger. A number that was not reported, such as 101, gives false.
  ASSERT_TRUE(member.getForwardedPortForOnlineMonitor(100, ports));
  EXPECT_EQ(ports.ports.front(), 1011);
  EXPECT_FALSE(member.getForwardedPortForOnlineMonitor(101, ports));
}

// The count of connected members per mainboard number decides when the password entry goes,
// with its logins: a member that is destroyed while connected leaves as one that disconnects,
// so a later client of the logger inherits no rights.
TEST(MemberConnection, PasswordEntryLeavesWithTheLastMemberOfItsNumber) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("4242", "mb SN=4242"));
  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "last member destroyed while connected" : "last member disconnected");
    QLXMember first(&kClientLog, infoFor(sim));
    // Held by pointer so that one round can destroy the member while it is still connected and the
    // other can disconnect it first.
    auto second = std::make_unique<QLXMember>(&kClientLog, infoFor(sim));
    ASSERT_TRUE(connectMember(first));
    ASSERT_TRUE(connectMember(*second));
    {
      // The block limits the lock to this one change. The mutex must be free again before the
      // members leave, because their leaving works on the same table. The index operator creates
      // the entry when there is none.
      const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
      PasswordHandler::passwordFiles()[4242].protectionActive = true;
    }
    EXPECT_EQ(QLXMember::connectedMemberCount(4242), 2);
    // The count falls from 2 to 1 and the entry has to stay; it goes when the second member takes
    // the count to 0.
    first.disconnect();
    EXPECT_EQ(PasswordHandler::copyPasswordFiles().count(4242), 1u);
    if (destroyed) {
      second.reset();
    } else {
      second->disconnect();
    }
    EXPECT_EQ(PasswordHandler::copyPasswordFiles().count(4242), 0u);
    EXPECT_EQ(QLXMember::connectedMemberCount(4242), 0);
  }
}

TEST(MemberConnection, CountedOnceAndNeverBelowZero) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("515", "mb SN=515"));
  {
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    // A member that was never connected has mainboard number 0. The entry planted under 0 would
    // vanish if its disconnect were treated like that of a connected member.
    PasswordHandler::passwordFiles()[0].protectionActive = true;
  }
  QLXMember never(&kClientLog, infoFor(sim));
  never.disconnect();
  EXPECT_EQ(QLXMember::connectedMemberCount(0), 0);
  EXPECT_EQ(PasswordHandler::copyPasswordFiles().count(0), 1u) << "nobody was connected under 0";

  QLXMember member(&kClientLog, infoFor(sim));
  ASSERT_TRUE(connectMember(member));
  // Connecting again under the same number must not count twice, or a single disconnect would
  // leave the count at 1 and the password entry behind.
  ASSERT_TRUE(connectMember(member));
  EXPECT_EQ(QLXMember::connectedMemberCount(515), 1);
  member.disconnect();
  member.disconnect();
  EXPECT_EQ(QLXMember::connectedMemberCount(515), 0);
  // The table belongs to the whole process, so the planted entry is taken out again for the tests
  // that follow. The lock is the last local and is released first, before the destructors of the
  // two members run.
  const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
  PasswordHandler::passwordFiles().erase(0);
}

TEST(MemberConnection, ParallelMembersKeepTheCountExact) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("616", "mb SN=616"));
  constexpr int kMembers = 4;
  std::vector<std::unique_ptr<QLXMember>> members;
  for (int i = 0; i < kMembers; ++i) members.push_back(std::make_unique<QLXMember>(&kClientLog, infoFor(sim)));
  // One account spans the four connects. connectMember would create and end an account in each
  // thread while the others are still connecting.
  const loggertest::TestFtpAccount account;
  std::vector<std::future<bool>> connects;
  // The lambda refers to the vector's element, which stays in place because the vector is no
  // longer changed. The count is checked after every future has been collected, when no connect is
  // under way.
  for (auto& m : members) connects.push_back(std::async(std::launch::async, [&m] { return m->connectToLogger(false); }));
  for (auto& f : connects) EXPECT_TRUE(f.get());
  EXPECT_EQ(QLXMember::connectedMemberCount(616), kMembers);
  std::vector<std::future<void>> disconnects;
  for (auto& m : members) disconnects.push_back(std::async(std::launch::async, [&m] { m->disconnect(); }));
  for (auto& f : disconnects) f.get();
  EXPECT_EQ(QLXMember::connectedMemberCount(616), 0);
}

TEST(MemberConnection, EnsureConnectedReconnectsOrFailsWithCodeTwo) {
  const DiscoveryTable discovery;
  SimLoggerWithFtp sim(loggerScript("3", "mb SN=3"));
  QLXMember member(&kClientLog, infoFor(sim));
  ASSERT_TRUE(connectMember(member));
  // Cuts the link below the member without its own disconnect, as a lost connection would, so the
  // member still has its address and can reconnect.
  member.getLoggerCommunication().disconnect();
  {
    const loggertest::TestFtpAccount account;
    EXPECT_TRUE(member.ensureConnected());
  }
  EXPECT_TRUE(member.isConnected());
  member.disconnect();

  QLXMember empty(&kClientLog, LoggerConnectionInfo{});
  EXPECT_FALSE(empty.ensureConnected());
  // Starts with some text to show that takeLastError overwrites it: this failure has a code but no
  // text.
  std::string text = "left";
  EXPECT_EQ(empty.takeLastError(text), 2);
  EXPECT_EQ(text, "");
}

// ---- shutdown ---------------------------------------------------------------------------------

// A logger that never answers the time request and the marker: the connection's time-log task
// waits for the one, a marker operation (which holds the member) for the other. Destroying the
// member, or disconnecting it meanwhile, ends those waits at once: they end with the lost
// link, not at their time-out. The clock runs ten times faster, so that a wait that is not
// ended still lets the test end.
TEST(MemberShutdown, DestructionEndsTheWaitOfTheConnectionTasks) {
  const DiscoveryTable discovery;
  platform::FastClock fast(10);
  const platform::ScopedClock scoped(fast);
  SimLoggerWithFtp sim(loggerScript("6", "mb SN=6") + "request 0x05 silent\n");
  LogCapture log;
  {
    QLXMember member(&kClientLog, infoFor(sim));
    ASSERT_TRUE(connectMember(member));
    // Waits until the time request has reached the logger. Without this the member could be
    // destroyed before the task is waiting, and the test would pass without having tried anything.
    loggertest::requestsFor(sim.logger(), 0x05);
  }
  EXPECT_TRUE(log.contains("Link lost while waiting for")) << ::testing::PrintToString(log.lines());
  EXPECT_FALSE(log.contains("Timeout reached for request"));
  // The task must still finish in order after the link is lost: it writes its one line, with n/a
  // in place of the time.
  EXPECT_EQ(linesWith(log.lines(), "Logger time: n/a").size(), 1u);
}

TEST(MemberShutdown, DisconnectEndsTheWaitOfAnOperationThatHoldsTheMember) {
  const DiscoveryTable discovery;
  platform::FastClock fast(10);
  const platform::ScopedClock scoped(fast);
  SimLoggerWithFtp sim(loggerScript("7", "mb SN=7") + "request 0x05 silent\nrequest 0x0a silent\n");
  LogCapture log;
  QLXMember member(&kClientLog, infoFor(sim));
  ASSERT_TRUE(connectMember(member));
  // Runs in its own thread because it blocks in the request that the logger leaves unanswered, and
  // it keeps the member busy for that long.
  auto marker = std::async(std::launch::async, [&member] { return member.setMarker(); });
  // Both requests must have arrived before the disconnect, so that it meets two waits in progress,
  // the marker's and the time-log task's.
  loggertest::requestsFor(sim.logger(), 0x0a);
  loggertest::requestsFor(sim.logger(), 0x05);
  member.disconnect();
  // Collected before the error is taken, since it is the marker operation that records the lost
  // connection when its wait ends.
  EXPECT_FALSE(marker.get());
  std::string text;
  EXPECT_EQ(member.takeLastError(text), QLXMember::kErrorNotAvailable) << text;
  EXPECT_EQ(text, "Lost connection to QDP bus server.");
  EXPECT_FALSE(log.contains("Timeout reached for request")) << ::testing::PrintToString(log.lines());
  EXPECT_FALSE(member.isConnected());
  EXPECT_EQ(QLXMember::connectedMemberCount(7), 0);
}

// ---- folders ----------------------------------------------------------------------------------

TEST(MemberFolders, ImageFolderIsCreatedAndRemovedWithTheMember) {
  testsupport::TempDir dir;
  const std::string base = dir.str() + "/";
  LoggerConnectionInfo info = loggertest::loggerAt(20010);
  // Kept outside the member's scope so that the path can still be checked after the member is
  // gone.
  std::string folder;
  {
    QLXMember member(&kClientLog, info);
    ASSERT_TRUE(member.createTmpImageFolder(base));
    folder = member.getTmpImageFolder();
    // Address, port, member number and process ID together keep the folders of several members and
    // of several running programs apart. The closing slash belongs to the name, so a file name can
    // be appended directly.
    const std::string expected = base + "DU2Zuz_127.0.0.1_20010_" + std::to_string(member.getMemberNumber()) +
                                 "_PID" + std::to_string(getpid()) + "/";
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The stream is a temporary and closes at the end of the statement, so the file is on disk
    // before the folder is made a second time.
    std::ofstream(folder + "leftover.txt") << "x";
    // An existing folder of the same name is emptied and made again.
    ASSERT_TRUE(member.createTmpImageFolder(base));
    EXPECT_EQ(member.getTmpImageFolder(), expected);
    EXPECT_FALSE(std::filesystem::exists(folder + "leftover.txt"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(MemberFolders, GivesUpAfterFourAttemptsWithoutRealWaiting) {
  testsupport::TempDir dir;
  // A file where the base folder should be: nothing can be created below it.
  const std::string blocker = dir.str() + "/file";
  std::ofstream(blocker) << "x";
  // The pauses between the attempts go by this clock, which runs a thousand times faster, so the
  // test does not sit through them.
  platform::FastClock fast(1000.0);
  const platform::ScopedClock clock(fast);
  QLXMember member(&kClientLog, loggertest::loggerAt(20010));
  LogCapture log;
  EXPECT_FALSE(member.createTmpImageFolder(blocker + "/"));
  // Four attempts have three gaps: the message about trying again follows the first three
  // failures, while the fourth ends the call.
  EXPECT_EQ(log.count("We try again."), 3u);
  EXPECT_EQ(log.count("Failed to create temp image path "), 4u);
  // The path of the last attempt is kept even though it failed. Its name ends with the number of
  // the attempt, and "try4/" is five characters long.
  const std::string last = member.getTmpImageFolder();
  EXPECT_EQ(last.substr(last.size() - 5), "try4/");
}

// The member is created and destroyed without createTmpImageFolder having been called, so its path
// is still unset when the destructor cleans up.
TEST(MemberFolders, DestroyingAMemberWithoutImageFolderDeletesNothing) {
  testsupport::TempDir dir;
  std::ofstream(dir.str() + "/keep.txt") << "x";
  { QLXMember member(&kClientLog, loggertest::loggerAt(20010)); }
  EXPECT_TRUE(std::filesystem::exists(dir.str() + "/keep.txt"));
}

// ---- listener forwarding and small operations ------------------------------------------------

TEST(MemberEvents, CommunicationEventsReachTheClient) {
  struct Case {
    const char* name;
    void (*raise)(QLXMember&);
    std::string expected;
  };
  const Case cases[] = {
      {"deletion progress carries the mainboard number", [](QLXMember& m) { m.onDeleteDataProgress(40); },
       "progress 40 7"},
      {"reconnect after an update, single logger", [](QLXMember& m) { m.onFirmwareUpdateReconnected(); },
       "updateReconnected 1"},
      {"device analysis progress", [](QLXMember& m) { m.onXcpDeviceAnalysisProgress(5, "slave 1"); },
       "xcpAnalysis 5 slave 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMemberEvents events;
    QLXMember member(&kClientLog, LoggerConnectionInfo{});
    member.setClientListener(&events);
    // Gives the member mainboard number 7, which is the last figure of the expected "progress 40
    // 7".
    member.parseVersions("mb SN=7");
    c.raise(member);
    EXPECT_EQ(events.events(), std::vector<std::string>{c.expected});
  }
}

// Passes when the three calls return: without a listener set there is nobody to call, and the
// events must be dropped without touching a null pointer.
TEST(MemberEvents, WithoutClientListenerEventsGoNowhere) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  member.onDeleteDataProgress(10);
  member.onFirmwareUpdateReconnected();
  member.onXcpDeviceAnalysisProgress(1, "x");
  SUCCEED();
}

TEST(MemberEvents, InterruptSetsEveryFlag) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  EXPECT_FALSE(member.isInterrupted());
  // Interrupts come from another thread than the one that initialises the member. The join makes
  // sure the call is over before the result is read.
  std::thread other([&member] { member.interruptInit(); });
  other.join();
  EXPECT_TRUE(member.isInterrupted());
}

TEST(MemberEvents, MemberNumbersRunUpAndTheTemporaryFolderComesFromTheClient) {
  RecordingMemberEvents events;
  events.temporary = "/work/tmp/";
  QLXMember a(&kClientLog, LoggerConnectionInfo{});
  QLXMember b(&kClientLog, LoggerConnectionInfo{});
  // The numbers come from one counter for the process, so this holds as long as no other thread
  // creates a member between these two lines.
  EXPECT_EQ(b.getMemberNumber(), a.getMemberNumber() + 1);
  a.setClientListener(&events);
  EXPECT_EQ(a.getTempDirectory(), "/work/tmp/");
  // A folder set on the member itself takes precedence over the one the client offers, even with
  // the client's listener in place.
  a.setTempDirectory("/other/");
  EXPECT_EQ(a.getTempDirectory(), "/other/");
}

// Only a storage model with an SFP address is probed. One without an address (its data go by
// FTP) is told to leave jumbo frames off, as a failed probe leaves it, with no datagram tried
// and nothing logged as an error; a logger that lacks the storage-module service and refuses
// that command is no error either.
TEST(MemberEvents, JumboFrameCheckOnlyForAStorageModelWithAnSfpAddress) {
  struct Case {
    const char* name;
    uint8_t deviceType;
    const char* lssRule;  // the logger's answer to the storage-module command
    size_t lssRequests;
  };
  const Case cases[] = {
      {"another model", 3, "request 0x9a ok\n", 0},
      {"storage model without an SFP address", 7, "request 0x9a ok\n", 1},
      {"the same, the command refused as not available", 7, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscoveryTable discovery;
    SimLoggerWithFtp sim(loggerScript("2", "mb SN=2") + c.lssRule);
    LoggerConnectionInfo info = infoFor(sim);
    // A name is set so that the connect does not fill the info from the logger's versions; those
    // name no mainboard type and would not lead to the device type under test.
    info.name = "veded";
    info.deviceType = c.deviceType;
    info.firmwareVersion = "4.2.1";
    QLXMember member(&kClientLog, info);
    ASSERT_TRUE(connectMember(member));
    // Capturing starts after the connect, so that lines of the connect itself are not searched for
    // errors.
    LogCapture log;
    EXPECT_FALSE(member.checkAndSetJumboFrameSupport());
    EXPECT_EQ(requestCount(sim, member, 0x9a), c.lssRequests);
    // (The member's own start-up requests may still be answered meanwhile.)
    for (const std::string& line : log.lines()) {
      const bool probe = line.find("QDPID_LSS_SET_COMMAND") != std::string::npos || line.find("SFP") != std::string::npos;
      EXPECT_FALSE(probe && line.find("[ERROR]") != std::string::npos) << line;
    }
    member.disconnect();
  }
}

TEST(MemberEvents, JumboFrameProbeOfTheStorageModel) {
  struct Case {
    const char* name;
    bool fileAllocationTable;  // the probe's file -1 exists
    bool supported;
  };
  const Case cases[] = {
      {"probe answered", true, true},
      {"probe file missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscoveryTable discovery;
    SimLoggerWithFtp sim(loggerScript("2", "mb SN=2") + "request 0x9a ok\n");
    LoggerConnectionInfo info = infoFor(sim);
    info.name = "veded";
    info.deviceType = 7;
    info.firmwareVersion = "4.2.1";
    info.sfpAddress = "127.0.0.1";
    // The SFP server is started for this test and returns its port. Address and port must be in
    // the info before the member is created from it.
    info.sfpPort = sim.logger().startSfp();
    // File -1 is what the probe reads. With it in place the probe gets its data; with it removed
    // the probe fails and jumbo frames count as not supported.
    ASSERT_TRUE(sim.logger().sfp(c.fileAllocationTable ? "fat 1:1" : "remove -1"));
    QLXMember member(&kClientLog, info);
    ASSERT_TRUE(connectMember(member));
    LogCapture log;
    EXPECT_EQ(member.checkAndSetJumboFrameSupport(), c.supported);
    EXPECT_TRUE(log.contains(std::string("Check Jumboframe support: ") + (c.supported ? "supported" : "not supported")));
    // Switched on for the probe, then set to what it found.
    EXPECT_EQ(requestCount(sim, member, 0x9a), 2u);
    member.disconnect();
  }
}

}  // namespace
}  // namespace MemberTest

namespace MemberTest {
namespace {

// The switches come from the product's data folder; a file planted in the current folder
// changes nothing.
TEST(MemberSettings, HiddenSwitchesIgnoreTheCurrentFolder) {
  testsupport::TempDir data;
  testsupport::TempDir planted;
  const testsupport::ScopedEnv env("KRNX_COMMON_APPDATA_DIR", data.str());
  setHiddenSettingsFilePath("");
  std::filesystem::create_directories(data.path() / "Ferrowyn_2_Client");
  // Sets one switch and leaves out recoverCorruptFiles, so the test also shows that a switch
  // missing from the file is on.
  std::ofstream(data.file("Ferrowyn_2_Client/hidden.ini")) << "checkMinClientVersion=0\n";
  // Has the opposite value for both switches. Had this file been read, checkMin would be true and
  // recover false, so either check below would notice it.
  std::ofstream(planted.file("hidden.ini")) << "checkMinClientVersion=1\nrecoverCorruptFiles=0\n";
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(planted.path());
  // Both values are read into variables while the planted folder is current, and checked after the
  // old one is restored. The current folder belongs to the whole process, and the planted one is
  // deleted at the end of the test.
  const bool checkMin = QLXMember::checkMinClientVersionSetting();
  const bool recover = QLXMember::recoverCorruptFilesSetting();
  std::filesystem::current_path(previous);
  EXPECT_FALSE(checkMin);
  EXPECT_TRUE(recover);
}

}  // namespace
}  // namespace MemberTest
