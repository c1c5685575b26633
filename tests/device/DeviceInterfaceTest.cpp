// The single-logger device interface end to end: online against the simulated logger and its
// FTP server, offline from data sets made with Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/LibraryVersion.h"
#include "communication/logger/LoggerTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "device/DefaultDeviceInterface.h"
#include "device/IImage.h"
#include "device/KRNXDeviceImage.h"
#include "device/MemberTestSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

namespace DeviceInterfaceTest {
namespace {

namespace fs = std::filesystem;
using membertest::DiscoveryTable;
using membertest::loggerScript;
using simlogger::SimLoggerWithFtp;
using testsupport::TempDir;

// Drives one device interface through three surroundings: a simulated logger that answers from
// scripted rules, an address where nothing answers, and offline data sets on disk. The fixtures
// build these surroundings and tear them down. Each test calls the interface and then compares
// three traces: the return value, the code and text from getLastError, and the requests the
// simulator recorded. An error can rest in the interface or in the member below it, so several
// tests check which of the two holds it. The last groups run calls from two threads and open data
// sets without a connection.
const LogInstance kClientLog("client", "device");
// The value getLoggerStatus returns when the status could not be read, so it cannot be told from a
// status with every bit set; the error code makes the difference.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
// Items are separated by semicolons here, while versions.txt in a configuration archive has them
// on separate lines. One separator character replaces another, so the size stays the same and the
// archive test can compare against kVersions.size().
const std::string kVersions = "System SW=4.1.0.5;mb SN=42;mb Description=KRNX Mainboard V2.x";

// Registers the member factories once before the first test runs, because GoogleTest calls SetUp
// of a global environment ahead of all test cases.
class InterfaceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
// Registration happens during static initialisation, before the tests start. GoogleTest takes
// ownership of the environment, so the plain new needs no delete. When runsProgram says no, the
// pointer stays null and nothing is registered.
const auto* const kEnvironment =
    testsupport::runsProgram("device_interface_tests")
        ? ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment)
        : nullptr;

// Returns the path already in single quotes, ready to be put into an argument string. Without
// KRNX_SOURCE_DIR the path is relative, so the tests must then be started from the top of the
// source tree.
std::string pythonScript(const std::string& name) {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return "'" + std::string(root ? root : ".") + "/tests/support/" + name + "'";
}

// A zip written by Python's zipfile; entries NAME:=TEXT (a name ending in "/" is a folder).
void makeZip(const TempDir& dir, const std::string& zip, const std::vector<std::string>& specs) {
  // The target may lie in a folder that does not exist yet, as sets/set.zip does in the offline
  // test.
  fs::create_directories(fs::path(zip).parent_path());
  std::string args = pythonScript("offlinezip.py") + " make '" + zip + "'";
  // Each entry goes into its own pair of single quotes, so its text may hold spaces, line breaks
  // and double quotes, but no single quote.
  for (const std::string& s : specs) args += " '" + s + "'";
  std::string output;
  // A failed ASSERT leaves only this helper and not the calling test, which goes on without the
  // archive and fails at a later check.
  ASSERT_EQ(testsupport::runPython(dir, args, &output), 0) << output;
}

// "name<TAB>size" per entry, as Python's zipfile reads the archive (CRCs checked).
std::string zipListing(const TempDir& dir, const std::string& zip) {
  std::string output;
  // EXPECT is used because ASSERT needs a function returning void; after a failure the caller
  // still gets whatever the script printed.
  EXPECT_EQ(testsupport::runPython(dir, pythonScript("offlinezip.py") + " check '" + zip + "'", &output), 0) << output;
  return output;
}

std::string zipEntry(const TempDir& dir, const std::string& zip, const std::string& entry) {
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, pythonScript("offlinezip.py") + " read '" + zip + "' '" + entry + "'", &output),
            0);
  return output;
}

// Inner empty lines are kept, but a final line break adds no empty line: "a\n\nb\n" gives the
// three lines "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts over everything recorded since the simulator started. To show that one call sent nothing,
// take the count before the call and compare it afterwards.
size_t requestCount(simlogger::SimLoggerProcess& logger, uint8_t id) {
  size_t n = 0;
  for (const auto& r : simlogger::requestsOf(logger.records())) {
    if (r.protocolId() == id) ++n;
  }
  return n;
}

// The texts shown on the logger's remote-control display (type-8 system messages routed to
// "RemoteControl"), without the connection greeting.
std::vector<std::string> displayTexts(simlogger::SimLoggerProcess& logger) {
  std::vector<std::string> texts;
  for (const auto& r : logger.records()) {
    if (!r.isRouter() || r.destination() != "RemoteControl") continue;
    const std::vector<uint8_t> inner = r.inner();
    // length word, message ID, ten header bytes, then the type byte
    constexpr size_t kTypeAt = 14;
    // The size check has to come first: a message of 14 bytes or fewer has no byte at index 14,
    // and reading it would run past the end.
    if (inner.size() <= kTypeAt || inner[kTypeAt] != 8) continue;
    std::string text(inner.begin() + kTypeAt + 1, inner.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. The same idiom is used throughout these tests.
    if (text.rfind("Client connected!", 0) != 0) texts.push_back(text);
  }
  return texts;
}

// One simulated logger with its member (listening to a recording client) and the interface
// on it, connected.
struct OnlineLogger {
  // Members are built in the order of their declarations, and that order matters: the simulator
  // must run before the member asks for its ports, and the member must exist before the interface
  // takes its address. The extra rules are appended to the basic script for mainboard number 42.
  explicit OnlineLogger(const std::string& extraRules)
      : sim(loggerScript("42", kVersions) + extraRules),
        member(&kClientLog, loggertest::loggerAt(sim.logger().port(), sim.ftp().port())),
        device(&member) {
    member.setClientListener(&events);
    device.setTempDirectory(temp.str() + "/");
    // A named local, so that it lasts to the end of the constructor and therefore covers the
    // connect call below.
    const loggertest::TestFtpAccount account;
    // The result is only stored; each test asserts it first, so that a failed connection ends the
    // test before its real checks.
    connected = device.connect(false);
  }
  // Runs before any member is destroyed, so the connection is closed while the simulator, the
  // member and the recording listener are all still there.
  ~OnlineLogger() { device.disconnect(); }

  const DiscoveryTable discovery;
  TempDir temp;
  RecordingMemberEvents events;
  SimLoggerWithFtp sim;
  QLXMember member;
  DefaultDeviceInterface device;
  bool connected = false;
};

// A member whose logger cannot be reached (a port nothing listens on) and the interface on it.
struct UnreachableLogger {
  // No connection is attempted here. The tests call operations directly and expect them to fail by
  // themselves.
  UnreachableLogger() : member(&kClientLog, loggertest::loggerAt(1, 1)), device(&member) {
    device.setTempDirectory(temp.str() + "/");
  }

  const DiscoveryTable discovery;
  TempDir temp;
  QLXMember member;
  DefaultDeviceInterface device;
};

// Password protection switched on for a mainboard number while it lives; nobody logged in.
class ProtectedLogger {
 public:
  // Writes into a table shared by the whole process, under its mutex. An entry already stored for
  // this number is replaced. The destructor erases the entry again, because other tests use the
  // same mainboard number 42 and expect no login.
  explicit ProtectedLogger(uint64_t number) : number_(number) {
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    PasswordHandler::LoggerPWStatus status;
    status.mainboardNumber = number;
    status.protectionActive = true;
    PasswordHandler::passwordFiles()[number] = status;
  }
  ~ProtectedLogger() {
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    PasswordHandler::passwordFiles().erase(number_);
  }

 private:
  uint64_t number_;
};

// ---- what needs no logger -----------------------------------------------------------------------

TEST(DeviceInterfaceBase, FreshInterfaceHoldsNothingAndAnswersWithoutALogger) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  DefaultDeviceInterface device(&member);
  EXPECT_EQ(device.getInterfaceType(), 0);
  EXPECT_STREQ(device.getCurrentTimeZone(), "");
  EXPECT_STREQ(device.getOfflineDataPath(), "");
  EXPECT_EQ(device.getTmpImageFolder(), "");
  EXPECT_EQ(device.getClientListener(), nullptr);
  // The text starts out filled, so the check shows that getLastError empties it even when there is
  // no error to report. The second round shows that asking again changes nothing.
  for (int round = 0; round < 2; ++round) {
    std::string text = "left over";
    EXPECT_EQ(device.getLastError(text), 0);
    EXPECT_EQ(text, "");
  }
  // The number has no influence on the answers: the smallest, an ordinary and the largest value
  // all give the same folders and the same member.
  for (uint32_t number : {0u, 42u, kAllBits}) {
    EXPECT_EQ(device.getLoggerDataFolder(number), "/var/opt/ostrelin/data/");
    EXPECT_EQ(device.getLoggerEtcFolder(number), "/var/opt/ostrelin/etc/");
    EXPECT_EQ(device.getLoggerEtcBackupFolder(number), "/var/opt/ostrelin/etc_backup/");
    EXPECT_EQ(device.getMember(number), &member);
  }
  // Compares addresses: the interface hands out the member's own database wrapper and not a second
  // one.
  EXPECT_EQ(device.getRdbWrapper(), &member.getRdbWrapper());
  EXPECT_EQ(device.getAbstractFileName(), "abstract.txt");
  device.setOfflineDataPath("/data/set.zip");
  EXPECT_STREQ(device.getOfflineDataPath(), "/data/set.zip");
  RecordingMemberEvents events;
  device.setClientListener(&events);
  EXPECT_EQ(device.getClientListener(), &events);
}

TEST(DeviceInterfaceBase, WithoutAMemberEveryLoggerOperationFailsWithNotConnected) {
  DefaultDeviceInterface device(nullptr);
  std::string text;
  EXPECT_FALSE(device.connect(false));
  EXPECT_FALSE(device.isConnected());
  EXPECT_FALSE(device.initOffline());
  // Code 2 is the not-connected error; the tests with an unreachable logger and with offline sets
  // expect the same code.
  EXPECT_EQ(device.getLastError(text), 2);
  EXPECT_EQ(device.getLoggerStatus(), kAllBits);
  EXPECT_EQ(device.getDiagSignal("x"), nullptr);
  EXPECT_FALSE(device.deleteAllData());
  EXPECT_EQ(device.getMember(1), nullptr);
  EXPECT_EQ(device.getDeviceImage(), nullptr);
  EXPECT_EQ(device.getRdbWrapper(), nullptr);
  EXPECT_EQ(device.getLoggerInfo().ipAddress, "");
  EXPECT_STREQ(device.readCurrentTimeZone(), "");
  // A count of zero is a success even without a member, since there is nothing to delete. It is
  // also what makes the null array acceptable.
  EXPECT_TRUE(device.deleteSectionsByStartUpIds(0, nullptr));
}

TEST(DeviceInterfaceBase, ModelNamesByDeviceType) {
  // Types 0, 2 and 3 share one name. The gaps 6, 9 and 10 and the values outside the table, 255
  // and -1, must give the fallback name and never a null pointer.
  const struct {
    int32_t type;
    const char* name;
  } cases[] = {
      {0, "FERROWYN 2"},   {1, "FERROWYN Lito"}, {2, "FERROWYN 2"},  {3, "FERROWYN 2"},
      {4, "Remote Control Palmo"}, {5, "FERROWYN Fernel"}, {6, "UNKNOWN"}, {7, "FERROWYN Veded"},
      {8, "Gathermate"},   {9, "UNKNOWN"},       {10, "UNKNOWN"},    {128, "QLX"},
      {255, "UNKNOWN"},    {-1, "UNKNOWN"},
  };
  for (const auto& c : cases) EXPECT_STREQ(DefaultDeviceInterface::modelName(c.type), c.name) << c.type;
}

TEST(DeviceInterfaceBase, UpdateDeviceInfosReplacesOnlyTheRecordOfTheSameMainboardNumber) {
  LoggerConnectionInfo info;
  info.ipAddress = "1.2.3.4";
  info.mainboardNumber = "42";
  QLXMember member(&kClientLog, info);
  DefaultDeviceInterface device(&member);
  LoggerConnectionInfo other = info;
  // Record 43 does not belong to the member with number 42, so its address must not be taken over.
  other.mainboardNumber = "43";
  other.ipAddress = "5.6.7.8";
  device.updateDeviceInfos(other);
  EXPECT_EQ(device.getLoggerInfo().ipAddress, "1.2.3.4");
  // With the same number 42 the new record is taken, and both changed fields, address and port,
  // have to arrive.
  LoggerConnectionInfo same = info;
  same.ipAddress = "9.9.9.9";
  same.tcpPort = 30000;
  device.updateDeviceInfos(same);
  EXPECT_EQ(device.getLoggerInfo().ipAddress, "9.9.9.9");
  EXPECT_EQ(device.getLoggerInfo().tcpPort, 30000);
}

TEST(DeviceInterfaceBase, SecondInterfaceSharesTheFirstOnesDataWithoutCopying) {
  QLXMember first(&kClientLog, LoggerConnectionInfo{});
  QLXMember second(&kClientLog, LoggerConnectionInfo{});
  auto image = std::make_shared<KRNXDeviceImage>(nullptr);
  first.setDeviceImage(image);
  DefaultDeviceInterface source(&first);
  source.setTempDirectory("/tmp/work/");
  DefaultDeviceInterface copy(&second);
  // Afterwards the second interface answers with the image and the database wrapper of the first
  // member, but getMember still gives its own member. The wrapper belongs to the first member,
  // which must therefore live at least as long as the second interface uses it.
  copy.initFromInstance(source);
  EXPECT_EQ(copy.getDeviceImage(), image.get());
  EXPECT_EQ(copy.getRdbWrapper(), &first.getRdbWrapper());
  EXPECT_EQ(copy.getMember(0), &second);
}

// ---- online -------------------------------------------------------------------------------------

TEST(DeviceInterfaceOnline, RequestsThroughTheCommunicationObjectMoveItsErrorsIntoTheInterface) {
  // Answers to one request are separated by a bar and used in turn, so the second call for 0x15,
  // 0x17 or 0x35 gets the error. The only answer for 0x16 has to serve both calls made below. The
  // byte 2a is the status 42 expected later.
  OnlineLogger logger(
      "request 0x15 ok 0002 3432 | error2 7 no such signal\n"
      "request 0x16 ok 0007 613d313b623d32\n"
      "request 0x17 ok 2a | error 3 status broken\n"
      "request 0x35 ok 03555443 | error 3 no zone\n");
  ASSERT_TRUE(logger.connected);
  DefaultDeviceInterface& device = logger.device;
  EXPECT_TRUE(device.isConnected());

  ASSERT_NE(device.getDiagSignal("speed"), nullptr);
  // The conditional turns the pointer into one of two texts, so a null pointer, which is the
  // wanted result, is never handed on as a string.
  EXPECT_STREQ(device.getDiagSignal("speed") == nullptr ? "" : "unexpected", "");  // second answer fails
  std::string text;
  EXPECT_NE(device.getLastError(text), 0);
  EXPECT_NE(text.find("no such signal"), std::string::npos) << text;
  ASSERT_NE(device.getAllDiagSignals(), nullptr);
  EXPECT_STREQ(device.getAllDiagSignals(), "a=1;b=2");

  // The same call twice: the first answer carries the status 42, the second is the scripted error
  // and comes back as all bits set.
  EXPECT_EQ(device.getLoggerStatus(), 42u);
  EXPECT_EQ(device.getLoggerStatus(), kAllBits);
  EXPECT_NE(device.getLastError(text), 0);
  EXPECT_NE(text.find("status broken"), std::string::npos) << text;

  EXPECT_STREQ(device.readCurrentTimeZone(), "UTC");
  EXPECT_EQ(device.getLastError(text), 0) << "a read that succeeds has no error";
  // A failed read keeps the known zone and names its reason.
  EXPECT_STREQ(device.readCurrentTimeZone(), "UTC");
  EXPECT_STREQ(device.getCurrentTimeZone(), "UTC");
  // A fresh string, so that text left from an earlier error cannot satisfy the search below.
  std::string after;
  EXPECT_NE(device.getLastError(after), 0);
  EXPECT_NE(after.find("no zone"), std::string::npos) << after;
}

TEST(DeviceInterfaceOnline, ConfigurationArchiveFromTheLoggersZip) {
  TempDir fixtures;
  const std::string served = fixtures.file("served.zip");
  // The entries cover the name forms that have to be flattened: folders with slashes, a folder
  // with a backslash, a folder entry of its own, and a name that climbs out with "../". Only the
  // last part of each name survives below etc/, so "../climb.txt" becomes "etc/climb.txt" and
  // stays inside.
  makeZip(fixtures, served,
          {"FirmwareConfiguration.xml:=<?xml version=\"1.0\"?>\n<qdng:Configuration "
           "xmlns:qdng=\"urn:x\"><XSDVersion>3.2.1</XSDVersion></qdng:Configuration>\n",
           "bus/CAN/Channels.xml:=<channels/>", "win\\General.xml:=<general/>", "folder/:=", "../climb.txt:=x"});
  OnlineLogger logger("request 0x0b prepare 1 /tmp/config.zip from " + served + "\n");
  ASSERT_TRUE(logger.connected);
  DefaultDeviceInterface& device = logger.device;

  // Pairs the name that is asked for with the name that must exist afterwards. A target without
  // extension gets ".zip", while ".ZIP" counts as an extension already and is not changed.
  const struct {
    const char* label;
    std::string target;
    std::string written;
  } cases[] = {
      {"extension added, parent folders made", logger.temp.file("out/deep/cfg"), logger.temp.file("out/deep/cfg.zip")},
      {"capital extension kept", logger.temp.file("second.ZIP"), logger.temp.file("second.ZIP")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(device.getConfig(c.target));
    ASSERT_TRUE(fs::exists(c.written));
    // The listing is compared as one text, so the order of the entries counts as well as names and
    // sizes. Sizes of fixed contents are written out, for example 11 for "<channels/>". The sizes
    // of the configuration file and of the abstract are measured, the latter because it contains
    // the library version.
    EXPECT_EQ(zipListing(fixtures, c.written),
              "etc/\t0\n"
              "etc/FirmwareConfiguration.xml\t" + std::to_string(zipEntry(fixtures, served, "FirmwareConfiguration.xml").size()) +
                  "\n"
                  "etc/Channels.xml\t11\n"
                  "etc/General.xml\t10\n"
                  "etc/folder/\t0\n"
                  "etc/climb.txt\t1\n"
                  "abstract.txt\t" + std::to_string(zipEntry(fixtures, c.written, "abstract.txt").size()) + "\n"
                  "versions.txt\t" + std::to_string(kVersions.size()) + "\n");
    EXPECT_EQ(zipEntry(fixtures, c.written, "etc/Channels.xml"), "<channels/>");
    const std::vector<std::string> abstract = linesOf(zipEntry(fixtures, c.written, "abstract.txt"));
    // The number of lines is asserted before the lines are indexed, because a shorter abstract
    // would otherwise be read past its end.
    ASSERT_EQ(abstract.size(), 4u);
    EXPECT_EQ(abstract[0].rfind("#", 0), 0u);
    EXPECT_EQ(abstract[1], "clientVersion=" + std::string(libraryVersion()));
    EXPECT_EQ(abstract[2], "type=config");
    // Taken from the XSDVersion element of the FirmwareConfiguration.xml served above.
    EXPECT_EQ(abstract[3], "XSDVersion=3.2.1");
    EXPECT_EQ(zipEntry(fixtures, c.written, "versions.txt"),
              "System SW=4.1.0.5\nmb SN=42\nmb Description=KRNX Mainboard V2.x");
  }
  // The downloaded archive does not stay behind.
  for (const auto& e : fs::directory_iterator(logger.temp.path()))
    EXPECT_EQ(e.path().filename().string().rfind("qv2Cfg", 0), std::string::npos) << e.path();

  // An existing target is refused before the logger is asked.
  const size_t requests = requestCount(logger.sim.logger(), 0x0b);
  // This file exists since the first case of the loop. The refusal reports code 24 and gives the
  // path as the error text.
  EXPECT_FALSE(device.getConfig(cases[0].written));
  std::string text;
  EXPECT_EQ(device.getLastError(text), 24);
  EXPECT_EQ(text, cases[0].written);
  EXPECT_EQ(requestCount(logger.sim.logger(), 0x0b), requests);
}

TEST(DeviceInterfaceOnline, ConfigurationOfALoggerThatCannotBeReachedFailsWithNotConnected) {
  UnreachableLogger logger;
  DefaultDeviceInterface& device = logger.device;
  EXPECT_FALSE(device.getConfig(logger.temp.file("cfg.zip")));
  std::string text;
  EXPECT_EQ(device.getLastError(text), 2);
  // A failed download must not leave an empty or partial file at the target, since a later attempt
  // would then be refused as an existing target.
  EXPECT_FALSE(fs::exists(logger.temp.file("cfg.zip")));
  EXPECT_FALSE(device.deleteAllData());
  EXPECT_EQ(device.getLastError(text), 2);
}

TEST(DeviceInterfaceOnline, DeletingNoSectionsAsksNothing) {
  // The rule would let a deletion succeed, so the return value alone could not reveal a request
  // that was sent; the count below does.
  OnlineLogger logger("request 0x03 ok\n");
  ASSERT_TRUE(logger.connected);
  EXPECT_TRUE(logger.device.deleteSectionsByStartUpIds(0, nullptr));
  EXPECT_EQ(requestCount(logger.sim.logger(), 0x03), 0u);
}

// Every deletion asks for the right to delete on a protected logger: a cancelled login deletes
// nothing, not even closing the trace files.
TEST(DeviceInterfaceDeletion, ProtectedLoggerWithCancelledLoginDeletesNothing) {
  const struct {
    const char* label;
    std::function<bool(DefaultDeviceInterface&)> call;
    bool interfaceTakesError;  // delete-all leaves the reason in the member
  } cases[] = {
      {"spans",
       [](DefaultDeviceInterface& d) {
         DataSpan span;
         span.start = 5;
         span.end = 9;
         return d.deleteData(1, &span);
       },
       true},
      {"sections",
       [](DefaultDeviceInterface& d) {
         const uint64_t ids[] = {5};
         return d.deleteSectionsByStartUpIds(1, ids);
       },
       true},
      {"everything", [](DefaultDeviceInterface& d) { return d.deleteAllData(); }, false},
  };
  // Every case gets a fresh logger, so events and request counts start from nothing and cannot
  // come from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both requests would be answered with success, so a count of zero can only mean that they
    // were never sent.
    OnlineLogger logger("request 0x08 ok\nrequest 0x03 ok\n");
    ASSERT_TRUE(logger.connected);
    // The number must be the one the simulated logger reports, or the protection would not apply
    // to it. Declared after the logger, it is lifted before the logger disconnects.
    const ProtectedLogger protection(42);
    logger.events.queueLogin(std::string());
    EXPECT_FALSE(c.call(logger.device));
    std::string text;
    if (c.interfaceTakesError) {
      EXPECT_EQ(logger.device.getLastError(text), QLXMember::kErrorLoginCanceled);
    } else {
      // Delete-all does not move the reason up: the interface still reports no error, and the code
      // has to be fetched from the member.
      EXPECT_EQ(logger.device.getLastError(text), 0);
      EXPECT_EQ(logger.member.takeLastError(text), QLXMember::kErrorLoginCanceled);
    }
    const auto events = logger.events.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "loginCanceled"), events.end());
    EXPECT_EQ(requestCount(logger.sim.logger(), 0x08), 0u);
    EXPECT_EQ(requestCount(logger.sim.logger(), 0x03), 0u);
  }
}

TEST(DeviceInterfaceDeletion, SectionsEndAtTheirShutdownEvent) {
  OnlineLogger logger("request 0x08 ok\nrequest 0x03 ok\n");
  ASSERT_TRUE(logger.connected);
  RdbEventTbl events;
  // Event 10 starts a section that event 20 closes, the untyped event 15 between them must not end
  // it, and event 30 starts a section with no shutdown.
  for (const auto& [id, type] : std::vector<std::pair<uint64_t, eventid_t>>{
           {10, EVENT_STARTUP}, {15, EVENT_NOT_SET}, {20, EVENT_SHUTDOWN}, {30, EVENT_STARTUP}}) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = type;
    events.push_back(e);
  }
  // The events are put straight into the member's wrapper, the place where the ends of the
  // sections are looked up.
  logger.device.getRdbWrapper()->setTables(RdbTraceBlockTbl(), events);
  const uint64_t ids[] = {10, 30};
  ASSERT_TRUE(logger.device.deleteSectionsByStartUpIds(2, ids));
  const auto requests = loggertest::requestsFor(logger.sim.logger(), 0x03);
  // Both sections travel in a single request; one request per section would fail here.
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<uint8_t> payload = requests.front().payload();
  // As hex text each 64-bit number is 16 digits long: start 10 is ...0a, its end 20 is ...14,
  // start 30 is ...1e, and the open end is all f. Each end is searched for from the position of
  // its start onwards.
  const std::string hex = simlogger::toHex(payload.data(), payload.size());
  // The first section ends at its shutdown, the open one at the end of everything.
  const size_t first = hex.find("000000000000000a");
  ASSERT_NE(first, std::string::npos) << hex;
  EXPECT_NE(hex.find("0000000000000014", first), std::string::npos) << hex;
  const size_t second = hex.find("000000000000001e");
  ASSERT_NE(second, std::string::npos) << hex;
  EXPECT_NE(hex.find("ffffffffffffffff", second), std::string::npos) << hex;
}

TEST(DeviceInterfaceDeletion, DeleteAllOnAnUnprotectedLoggerShowsItsProgressOnTheDisplay) {
  // The first deletion gets the success and the second the error, so one logger shows both
  // outcomes on its display.
  OnlineLogger logger("request 0x08 ok\nrequest 0x03 ok | error 4 disk busy\n");
  ASSERT_TRUE(logger.connected);
  EXPECT_TRUE(logger.device.deleteAllData());
  EXPECT_FALSE(logger.device.deleteAllData());
  std::string text;
  EXPECT_NE(logger.device.getLastError(text), 0);
  EXPECT_NE(text.find("busy"), std::string::npos) << text;
  const auto events = logger.events.events();
  EXPECT_EQ(std::find(events.begin(), events.end(), "getLoginData 42"), events.end()) << "no credentials asked";
  // The display texts go out without an answer; the last one is awaited.
  logger.sim.logger().waitForRecords([](const simlogger::ReceivedRecord& r) {
    const std::string text = r.systemText();
    // Only the second, failed run writes this text, and it is the last of the four, so the wait
    // ends when the whole sequence has been recorded. The run of spaces is part of the text and
    // must match exactly.
    return text.find("Data deletion       failed") != std::string::npos;
  });
  EXPECT_EQ(displayTexts(logger.sim.logger()),
            (std::vector<std::string>{"Delete data...", "Data deletion       finished", "Delete data...",
                                      "Data deletion       failed"}));
}

// ---- threads ------------------------------------------------------------------------------------

// The live download's worker refreshes the databases while the client thread asks for the
// logger's status, both failing: each failure leaves its code with its own text.
TEST(DeviceInterfaceThreads, TheLiveWorkersErrorsAndTheClientThreadsDoNotMix) {
  // Both calls fail at once.
  UnreachableLogger logger;
  DefaultDeviceInterface& device = logger.device;
  // Code and text are fetched by one call, because two calls could see two different errors.
  const auto lastError = [&] {
    std::string text;
    const int32_t code = device.getLastError(text);
    return std::make_pair(code, text);
  };
  // Both failures are first produced on a single thread, to learn which text belongs to which
  // code. The rounds below compare against these two pairs.
  ASSERT_FALSE(device.refreshRdb(false));
  const auto refreshError = lastError();
  ASSERT_EQ(device.getLoggerStatus(), kAllBits);
  const auto statusError = lastError();
  ASSERT_NE(refreshError.first, 0);
  ASSERT_NE(statusError.first, 0);

  constexpr int kRounds = 100;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_FALSE(device.refreshRdb(false));
  });
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(device.getLoggerStatus(), kAllBits);
    // This thread has just failed itself, so there is an error to read, but the worker may have
    // replaced it meanwhile. Either complete pair is right; the code of one with the text of the
    // other is not.
    const auto seen = lastError();
    EXPECT_TRUE(seen == refreshError || seen == statusError) << seen.first << " " << seen.second;
  }
  // The thread must be joined before the logger goes out of scope, since it uses the interface by
  // reference, and destroying a joinable thread ends the program.
  worker.join();
}

// The client sets a member's listener while the bus thread reports a deletion's progress: each
// report reaches one listener or the other.
TEST(DeviceInterfaceThreads, AListenerSetWhileTheBusThreadReportsProgress) {
  std::string steps;
  // Gives "progress 1 deleting ; progress 2 deleting ; " and so on to 40. The percentages differ,
  // so that each report can be recognised later.
  for (int percent = 1; percent <= 40; ++percent) steps += "progress " + std::to_string(percent) + " deleting ; ";
  OnlineLogger logger("request 0x08 ok\nrequest 0x03 " + steps + "ok\n");
  ASSERT_TRUE(logger.connected);
  RecordingMemberEvents other;
  std::atomic<bool> done{false};
  std::thread deleting([&] {
    EXPECT_TRUE(logger.device.deleteAllData());
    // Set even when the deletion fails, because EXPECT does not leave the lambda; otherwise the
    // loop below would never end.
    done = true;
  });
  while (!done) {
    logger.member.setClientListener(&other);
    // Each turn ends with the logger's own recorder, so when the loop stops the member no longer
    // points to the second one, which is destroyed before the logger.
    logger.member.setClientListener(&logger.events);
  }
  deleting.join();
  // Merges what both listeners received, after the thread has ended. A report that got lost during
  // a switch would leave fewer than 40 distinct texts.
  std::set<std::string> reported;
  for (const RecordingMemberEvents* events : {&logger.events, &other})
    for (const std::string& e : events->events())
      if (e.rfind("progress ", 0) == 0) reported.insert(e);
  EXPECT_EQ(reported.size(), 40u) << ::testing::PrintToString(reported);
}

// ---- offline ------------------------------------------------------------------------------------

class DeviceInterfaceOffline : public ::testing::Test {
 protected:
  // A set with only the two text files, enough for tests that need the logger's identity but no
  // traces and no database. The folder belongs to the fixture, which GoogleTest builds anew for
  // each test.
  void makeSet(const std::string& zip) {
    makeZip(dir_, zip,
            {"versions.txt:=Device SN=DSN-4711\nmb SN=3344\nSystem SW=2.1.1.52\nmb Description=qVLito Mainboard\n",
             "abstract.txt:=abstract"});
  }
  TempDir dir_;
};

TEST_F(DeviceInterfaceOffline, AbstractTextsNameTheLoggerOfTheImage) {
  const std::string zip = dir_.file("set.zip");
  makeSet(zip);
  // The connection record is empty, which is why device_ip and device_name have no value below,
  // while the numbers come from the image.
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  auto image = std::make_shared<KRNXDeviceImage>(nullptr);
  image->setTempBaseDir(dir_.str());
  ASSERT_EQ(image->init(zip, 0).code, 0);
  member.setDeviceImage(image);
  DefaultDeviceInterface device(&member);

  const std::vector<std::string> header = linesOf(device.getAbstractHeader());
  ASSERT_EQ(header.size(), 8u) << device.getAbstractHeader();
  EXPECT_EQ(header[0], "#Offline data set of FERROWYN Lito-MB.Nr. 3344");
  EXPECT_EQ(header[1].rfind("#Downloaded at ", 0), 0u);
  EXPECT_EQ(header[2], "");
  EXPECT_EQ(header[3], "Created with Client " + std::string(libraryVersion()));
  EXPECT_EQ(header[4], "device_ip=");
  EXPECT_EQ(header[5], "device_name=");
  EXPECT_EQ(header[6], "device_mbnr=3344");
  EXPECT_EQ(header[7], "device_snr=DSN-4711");

  const std::vector<std::string> content = linesOf(device.getAbstractContent());
  ASSERT_EQ(content.size(), 11u) << device.getAbstractContent();
  EXPECT_EQ(content[0], header[0]);
  EXPECT_EQ(content[2], "");
  EXPECT_EQ(content[3].rfind("Created with Client " + std::string(libraryVersion()) + " by ", 0), 0u);
  EXPECT_NE(content[3].find('@'), std::string::npos);
  EXPECT_EQ(content[4], "type=data");
  EXPECT_EQ(std::vector<std::string>(content.begin() + 5, content.begin() + 9),
            std::vector<std::string>(header.begin() + 4, header.end()));
  EXPECT_EQ(content[9], "");
  EXPECT_EQ(content[10], "fw_version=2.1.1.52");
}

// One logger's data set, as a zip and as a folder, through the interface: the image, the
// database and the abstract come from the set, and the member never reaches for a network.
TEST_F(DeviceInterfaceOffline, InitialisesFromZipAndFolderSets) {
  RdbTraceBlockTbl blocks;
  // The identifiers 2 and 3 lie between the startup event 1 and the shutdown event 4 set below.
  // Block 2 runs from 2000 to 2010 and names b2.qdt, the file that both sets hold under data.
  for (uint64_t id : {2u, 3u}) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.DataStartTimeUTC = 1000 * id;
    b.DataEndTimeUTC = 1000 * id + 10;
    b.LoggerModuleName = "CAN_1";
    b.FileName = "b" + std::to_string(id) + ".qdt";
    blocks.push_back(b);
  }
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = 1;
  events[0].Type = EVENT_STARTUP;
  events[1].DataBaseEntryId = 4;
  events[1].Type = EVENT_SHUTDOWN;
  // Needs no member, because it only writes the tables into a database file that both sets then
  // share.
  RdbWrapper writer(nullptr);
  writer.setTables(blocks, events);
  const std::string rdb = dir_.file("rdb.sqlite");
  ASSERT_TRUE(writer.saveToRdbFile(rdb, "1.4.0"));
  const std::string versions =
      "Device SN=DSN-4711\nmb SN=3344\nSystem SW=2.1.1.52\nmb Description=qVLito Mainboard\n";

  const std::string zip = dir_.file("sets/set.zip");
  // A plain "=" takes the content from a file on disk, which the binary database needs; ":=" takes
  // the text that follows.
  std::vector<std::string> specs = {"versions.txt:=" + versions, "abstract.txt:=abstract", "rdb/rdb.sqlite=" + rdb,
                                    "data/b2.qdt:=trace 2", "data/b3.qdt:=trace 3"};
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) specs.push_back("etc/" + name + ":=" + text);
  makeZip(dir_, zip, specs);
  // The closing slash is needed because the names below are appended directly.
  const std::string folder = dir_.file("sets/folder") + "/";
  testsupport::writeFile(folder + "versions.txt", versions);
  testsupport::writeFile(folder + "abstract.txt", "abstract");
  testsupport::writeFile(folder + "data/b2.qdt", "trace 2");
  testsupport::writeFile(folder + "data/b3.qdt", "trace 3");
  // copy_file does not create folders, so this one has to exist first.
  fs::create_directories(folder + "rdb");
  fs::copy_file(rdb, folder + "rdb/rdb.sqlite");
  for (const auto& [name, text] : configtest::wholeConfigurationFiles()) testsupport::writeFile(folder + "etc/" + name, text);

  for (const std::string& set : {zip, folder}) {
    SCOPED_TRACE(set);
    LoggerConnectionInfo placeholder;
    placeholder.ipAddress = "1.2.3.1";
    QLXMember member(&kClientLog, placeholder);
    DefaultDeviceInterface device(&member);
    device.setTempDirectory(dir_.str() + "/");
    device.setOfflineDataPath(set);
    // The lambda is called at once, but GoogleTest evaluates the streamed message only on failure,
    // so the error is not fetched when initialisation succeeds.
    ASSERT_TRUE(device.initOffline()) << [&] {
      std::string text;
      return std::to_string(device.getLastError(text)) + " " + text;
    }();
    ASSERT_NE(device.getDeviceImage(), nullptr);
    EXPECT_EQ(device.getTmpImageFolder(), device.getDeviceImage()->getTempDir());
    EXPECT_FALSE(device.getTmpImageFolder().empty());
    EXPECT_TRUE(fs::is_directory(device.getTmpImageFolder()));
    EXPECT_EQ(device.getDeviceImage()->getMainboardNumber(), 3344u);
    EXPECT_EQ(device.getRdbWrapper()->getTraceBlockCount(), 2u);
    EXPECT_EQ(linesOf(device.getAbstractHeader()).front(), "#Offline data set of FERROWYN Lito-MB.Nr. 3344");
    // An offline member never connects: configuration and delete-all fail at once.
    EXPECT_FALSE(device.isConnected());
    EXPECT_FALSE(device.getConfig(dir_.file("cfg.zip")));
    std::string text;
    EXPECT_EQ(device.getLastError(text), 2);
    EXPECT_FALSE(device.deleteAllData());
    EXPECT_FALSE(fs::exists(dir_.file("cfg.zip")));
  }
}

TEST_F(DeviceInterfaceOffline, FailedInitialisationTakesTheMembersErrorAndSetsNoFolder) {
  QLXMember member(&kClientLog, LoggerConnectionInfo{});
  DefaultDeviceInterface device(&member);
  device.setTempDirectory(dir_.str() + "/");
  device.setOfflineDataPath(dir_.file("missing.zip"));
  EXPECT_FALSE(device.initOffline());
  std::string text;
  EXPECT_NE(device.getLastError(text), 0);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(device.getTmpImageFolder(), "");
  // The member's error moved: it holds none any more.
  std::string memberText;
  // Checked after the interface has reported the error, so the same failure cannot show up a
  // second time through the member.
  EXPECT_EQ(member.takeLastError(memberText), 0);
}

}  // namespace
}  // namespace DeviceInterfaceTest
