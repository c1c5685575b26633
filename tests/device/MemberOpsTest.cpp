// The logger member's user rights, its logger's password file and its logger operations,
// against the simulated logger and its FTP server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXMember.h"
#include "device/RecordingMemberEvents.h"
#include "platform/Clock.h"
#include "protocol/QDPRequestRmData.h"
#include "rdb/RdbWrapper.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/ArchiveFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

namespace MemberOpsTest {
namespace {

using membertest::deletedSpans;
using membertest::hex32;
using membertest::kDefaultPwPath;
using membertest::kPwPath;
using membertest::passwordFileAt;
using membertest::pwXml;
using membertest::userXml;
using simlogger::SimLoggerWithFtp;
using testsupport::LogCapture;
using testsupport::TempDir;

const LogInstance kClientLog("client", "memberops");

class MemberOpsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("member_ops_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberOpsEnvironment)
        : nullptr;

// The requests a member makes when it connects, answered; the password-file rules follow.
std::string baseScript(uint32_t mainboardNumber, const std::string& versions = "") {
  const std::string mb = std::to_string(mainboardNumber);
  return "default error 1 not available\n"
         "request 0x40 ok " + membertest::text16(mb) + "\n"
         "request 0x0c ok " + membertest::text16(versions.empty() ? "mb SN=" + mb : versions) + "\n"
         "request 0x3d ok " + membertest::text16("SN-1") + membertest::text16("") + "\n";
}

std::string noPasswordFile() { return "request 0x4c ok 01 00\n"; }

// The file of most rights tests: admin "adm1n", alice may delete data, bob is disabled,
// cf may change the complex filter only.
std::string standardFile() {
  return pwXml(true, "adm1n",
               userXml("alice", "wonder land", "00ff10", {"rm_data"}) +
                   userXml("bob", "builder", "0a0b", {"rm_data", "update_fw"}, false) +
                   userXml("cf", "filter pw", "abc", {"reconfig_complex_filter"}));
}

std::optional<PasswordHandler::LoggerPWStatus> entryOf(uint32_t number) {
  const PasswordHandler::Table table = QLXMember::getPasswordFiles();
  const auto it = table.find(number);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

size_t requestCount(simlogger::SimLoggerProcess& logger, uint8_t id) {
  size_t n = 0;
  for (const auto& r : simlogger::requestsOf(logger.records())) {
    if (r.protocolId() == id) ++n;
  }
  return n;
}

using membertest::shownTexts;

// One simulated logger and one member of it, in a scratch folder of its own. The member is
// disconnected at the end, which drops its logger's password entry.
class MemberOps : public ::testing::Test {
 protected:
  void start(const std::string& script, const std::string& name = "car") {
    // The previous member goes before its logger.
    if (member_) member_->disconnect();
    member_.reset();
    sim_.emplace(script);
    markers_ = 0;
    LoggerConnectionInfo info = loggertest::loggerAt(sim_->logger().port(), sim_->ftp().port());
    info.name = name;
    events.temporary = dir.path().string() + "/";
    member_.emplace(&kClientLog, info);
    member_->setClientListener(&events);
  }
  bool connect() {
    const loggertest::TestFtpAccount account;
    return member_->connectToLogger(false);
  }
  void startConnected(const std::string& script) {
    start(script);
    ASSERT_TRUE(connect());
  }
  void TearDown() override {
    if (member_) member_->disconnect();
    member_.reset();
    // The member's threads read the clock until it is gone.
    clock_.reset();
  }
  // The 2 s pause after closing trace files takes a tenth of that.
  void useFastClock() { clock_.emplace(fast_); }
  std::string local(const std::string& name, const std::string& content) {
    const std::string path = dir.file(name);
    testsupport::writeFile(path, content);
    return path;
  }
  int32_t takeError(std::string* text = nullptr) {
    std::string t;
    const int32_t code = member_->takeLastError(t);
    if (text != nullptr) *text = t;
    return code;
  }
  // How many requests of the ID the logger has received. Its records come on their own path, so
  // while the member is connected a status request goes last and is waited for: every request
  // before it is then recorded.
  size_t count(uint8_t id) {
    if (member_->isConnected()) {
      member_->getLoggerCommunication().getLoggerStatus();
      loggertest::requestsFor(logger(), 0x17, ++markers_);
    }
    return requestCount(logger(), id);
  }
  QLXMember& member() { return *member_; }
  simlogger::SimLoggerProcess& logger() { return sim_->logger(); }
  SimLoggerWithFtp& sim() { return *sim_; }

  TempDir dir;
  RecordingMemberEvents events;
  const loggertest::TestFtpAccount account_;

 private:
  std::optional<SimLoggerWithFtp> sim_;
  std::optional<QLXMember> member_;
  size_t markers_ = 0;
  platform::FastClock fast_{10.0};
  std::optional<platform::ScopedClock> clock_;
};

// ---- the password file at connection ----------------------------------------------------------

TEST_F(MemberOps, PasswordFileAtConnection) {
  const membertest::DiscoveryTable discovery;
  const std::string good = standardFile();
  const std::string inactive = pwXml(false, "x", "");
  // A document type pulling a local file: "true" there would switch protection on.
  const std::string secret = local("secret.txt", "true");
  const std::string withEntity = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret +
                                 "\">]><qdng:PasswordProtection xmlns:qdng=\"urn:x\"><active>&e;</active>"
                                 "</qdng:PasswordProtection>";
  struct Case {
    const char* name;
    std::optional<std::string> served;  // nothing: the logger has no password file
    std::optional<uint32_t> announcedSize;  // nothing: the served size
    bool resetWorks;
    std::string defaultFile;
    bool connects;
    int invalidReports;
    size_t resets;
    std::optional<bool> entryActive;  // nothing: no entry
    std::string localCopy;
  };
  const Case cases[] = {
      {"no password file", std::nullopt, std::nullopt, true, inactive, true, 0, 0, std::nullopt, ""},
      {"valid file", good, std::nullopt, true, inactive, true, 0, 0, true, good},
      {"size 0", good, 0u, true, inactive, true, 1, 1, false, inactive},
      {"size 0, reset refused", good, 0u, false, inactive, false, 1, 1, std::nullopt, ""},
      {"not XML", "<qdng:PasswordProtection", std::nullopt, true, inactive, true, 1, 1, false, inactive},
      {"external entity", withEntity, std::nullopt, true, inactive, true, 1, 1, false, inactive},
      {"invalid, reset refused", "garbage", std::nullopt, false, inactive, false, 1, 1, std::nullopt, ""},
      {"invalid, default file broken too", "garbage", std::nullopt, true, "also garbage", false, 1, 1, std::nullopt,
       ""},
  };
  uint32_t number = 7100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    std::string script = baseScript(number);
    if (!c.served) {
      script += noPasswordFile();
    } else {
      const std::string first = local(std::to_string(number) + "_first.xml", *c.served);
      const std::string fallback = local(std::to_string(number) + "_default.xml", c.defaultFile);
      // The first question names the file, the one after the reset the default file.
      script += "request 0x4c write " + kPwPath + " from " + first + " ; ok 00" + membertest::text8(kPwPath) +
                " | ok 00" + membertest::text8(kDefaultPwPath) + "\n";
      script += "request 0x41 ok " + hex32(c.announcedSize.value_or(static_cast<uint32_t>(c.served->size()))) + "\n";
      script += c.resetWorks ? "request 0x4e write " + kDefaultPwPath + " from " + fallback + " ; ok\n"
                             : "request 0x4e error 5 cannot reset\n";
    }
    // An older copy that others could read is replaced by a private one.
    const std::string copy = dir.file("PWFile_" + std::to_string(number) + ".xml");
    testsupport::writeFile(copy, "old");
    ::chmod(copy.c_str(), 0644);

    start(script);
    EXPECT_EQ(connect(), c.connects);
    if (!c.connects) {
      EXPECT_EQ(takeError(), QLXMember::kErrorPasswordInit);
    }
    size_t invalid = 0;
    for (const std::string& e : events.events()) {
      if (e == "invalidPwConfig " + std::to_string(number)) ++invalid;
    }
    EXPECT_EQ(invalid, static_cast<size_t>(c.invalidReports));
    // The resets happen during the connection: waited for when expected.
    EXPECT_EQ(c.resets == 0 ? count(0x4e) : loggertest::requestsFor(logger(), 0x4e, c.resets).size(), c.resets);
    const auto entry = entryOf(number);
    ASSERT_EQ(entry.has_value(), c.entryActive.has_value());
    if (entry) {
      EXPECT_EQ(entry->protectionActive, *c.entryActive);
    }
    if (!c.localCopy.empty()) {
      EXPECT_EQ(testsupport::readFile(copy), c.localCopy);
      struct stat st {};
      ASSERT_EQ(::stat(copy.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    member().disconnect();
    EXPECT_FALSE(entryOf(number)) << "the last member's disconnect drops the entry";
  }
}

// ---- rights checks -----------------------------------------------------------------------------

TEST_F(MemberOps, RightsCheckAsksForLoginsUntilSuccessCancelOrSilence) {
  const membertest::DiscoveryTable discovery;
  struct Case {
    const char* name;
    PwdPrivilegesFuncId right;
    std::vector<std::optional<std::string>> answers;  // after them: no answer
    bool result;
    int32_t code;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"administrator holds every right", PWD_UPDATE_FW, {"admin/adm1n"}, true, 0, {"getLoginData"}},
      {"wrong password, then right", PWD_RM_DATA, {"alice/wonder", "alice/wonder land"}, true, 0,
       {"getLoginData", "loginFailed", "getLoginData"}},
      {"user without the right, then silence", PWD_UPDATE_FW, {"alice/wonder land"}, false,
       QLXMember::kErrorNoPermission, {"getLoginData", "permissionDenied", "getLoginData"}},
      {"cancel", PWD_RM_DATA, {""}, false, QLXMember::kErrorLoginCanceled, {"getLoginData", "loginCanceled"}},
      {"no answer", PWD_RM_DATA, {}, false, QLXMember::kErrorNoPermission, {"getLoginData"}},
      {"disabled user", PWD_RM_DATA, {"bob/builder", ""}, false, QLXMember::kErrorLoginCanceled,
       {"getLoginData", "loginFailed", "getLoginData", "loginCanceled"}},
      {"unknown user", PWD_RM_DATA, {"carol/x", ""}, false, QLXMember::kErrorLoginCanceled,
       {"getLoginData", "loginFailed", "getLoginData", "loginCanceled"}},
      {"answer without a separator", PWD_RM_DATA, {"alicewonder land", ""}, false, QLXMember::kErrorLoginCanceled,
       {"getLoginData", "loginFailed", "getLoginData", "loginCanceled"}},
      {"password holding the separator", PWD_RM_DATA, {"alice/wonder/land", ""}, false,
       QLXMember::kErrorLoginCanceled, {"getLoginData", "loginFailed", "getLoginData", "loginCanceled"}},
  };
  const std::string file = local("pw.xml", standardFile());
  LogCapture log;
  uint32_t number = 7200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const size_t before = events.events().size();
    startConnected(baseScript(number) + passwordFileAt(file, static_cast<uint32_t>(standardFile().size())));
    for (const auto& a : c.answers) events.queueLogin(a);
    EXPECT_EQ(member().checkUserRight(c.right), c.result);
    std::string text;
    EXPECT_EQ(takeError(&text), c.code);
    EXPECT_EQ(text, c.code == 0 ? "" : "car");
    std::vector<std::string> got;
    const std::vector<std::string> all = events.events();
    for (size_t i = before; i < all.size(); ++i) got.push_back(all[i].substr(0, all[i].find(' ')));
    EXPECT_EQ(got, c.events);
    member().disconnect();
  }
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("wonder"), std::string::npos) << line;
    EXPECT_EQ(line.find("adm1n"), std::string::npos) << line;
    EXPECT_EQ(line.find("builder"), std::string::npos) << line;
  }
}

TEST_F(MemberOps, ALoginHoldsForEveryMemberOfTheLoggerUntilItsEntryGoes) {
  const membertest::DiscoveryTable discovery;
  const std::string file = local("pw.xml", standardFile());
  startConnected(baseScript(7301) + passwordFileAt(file, static_cast<uint32_t>(standardFile().size())));
  EXPECT_TRUE(member().isPrivilegeMissing(PWD_RM_DATA));
  events.queueLogin(std::string("alice/wonder land"));
  ASSERT_TRUE(member().checkUserRight(PWD_RM_DATA));
  EXPECT_FALSE(member().isPrivilegeMissing(PWD_RM_DATA));
  EXPECT_TRUE(member().isPrivilegeMissing(PWD_UPDATE_FW));

  // A second member of the same logger (another client of the process): not asked again.
  RecordingMemberEvents otherEvents;
  otherEvents.temporary = dir.file("other") + "/";
  std::filesystem::create_directories(otherEvents.temporary);
  LoggerConnectionInfo info = member().copyLoggerInfo();
  QLXMember other(&kClientLog, info);
  other.setClientListener(&otherEvents);
  {
    const loggertest::TestFtpAccount account;
    ASSERT_TRUE(other.connectToLogger(false));
  }
  EXPECT_TRUE(other.checkUserRight(PWD_RM_DATA));
  EXPECT_TRUE(otherEvents.events().empty());
  EXPECT_EQ(entryOf(7301)->loggedInUser, "alice") << "reloading the file on connection keeps the login";

  other.disconnect();
  ASSERT_TRUE(entryOf(7301)) << "one member of the logger is still connected";
  member().disconnect();
  EXPECT_FALSE(entryOf(7301));
}

TEST_F(MemberOps, InactiveProtectionGrantsEveryRightWithoutAsking) {
  const membertest::DiscoveryTable discovery;
  const std::string content = pwXml(false, "adm1n", "");
  startConnected(baseScript(7401) + passwordFileAt(local("pw.xml", content), static_cast<uint32_t>(content.size())));
  for (int r = PWD_RM_DATA; r <= PWD_UPDATE_FW; ++r) {
    EXPECT_TRUE(member().checkUserRight(static_cast<PwdPrivilegesFuncId>(r)));
    EXPECT_TRUE(member().isUserAuthentificated(static_cast<PwdPrivilegesFuncId>(r)));
  }
  EXPECT_TRUE(events.events().empty());
}

TEST_F(MemberOps, WithoutAPasswordFileGuardsPassButARightIsNeverHeld) {
  const membertest::DiscoveryTable discovery;
  startConnected(baseScript(7402) + noPasswordFile() + "request 0x2e ok\n");
  EXPECT_TRUE(member().isUserAuthentificated(PWD_RECONFIG));
  EXPECT_TRUE(member().setDefaultConfig());
  events.queueLogin(std::string("admin/adm1n"));
  EXPECT_FALSE(member().checkUserRight(PWD_RECONFIG_PW));
  EXPECT_EQ(takeError(), QLXMember::kErrorNoPermission);
}

TEST_F(MemberOps, ProtectionIsReportedSupportedOnlyForADiscoverableLoggerWithAFile) {
  const std::string content = pwXml(false, "adm1n", "");
  const std::string file = local("pw.xml", content);
  struct Case {
    const char* name;
    bool discoverable;
    std::string rule;
    bool supported;
  };
  const Case cases[] = {
      {"not discoverable", false, passwordFileAt(file, static_cast<uint32_t>(content.size())), false},
      {"discoverable, with a file", true, passwordFileAt(file, static_cast<uint32_t>(content.size())), true},
      {"discoverable, without a file", true, noPasswordFile(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerConnectionInfo found;
    found.ipAddress = "127.0.0.1";
    found.mainboardNumber = "7403";
    found.name = "car";
    std::map<std::string, LoggerConnectionInfo> entries;
    if (c.discoverable) entries["127.0.0.1"] = found;
    const membertest::DiscoveryTable discovery(entries);
    startConnected(baseScript(7403) + c.rule);
    const size_t asked = count(0x4c);
    EXPECT_EQ(member().isPasswordProtectionSupported(), c.supported);
    EXPECT_EQ(count(0x4c), asked + (c.discoverable ? 1u : 0u));
    member().disconnect();
  }
}

// ---- guarded operations ----------------------------------------------------------------------

TEST_F(MemberOps, GuardedOperationsSendNothingWithoutTheRight) {
  const membertest::DiscoveryTable discovery;
  useFastClock();
  struct Case {
    const char* name;
    uint8_t id;
    std::function<bool(QLXMember&)> call;
  };
  const std::vector<Case> cases = {
      {"setDefaultConfig", 0x2e, [](QLXMember& m) { return m.setDefaultConfig(); }},
      {"deleteEAPFile", 0x88, [](QLXMember& m) { return m.deleteEAPFile("wlan.pem"); }},
      {"cpyDLLsToWine", 0x37, [](QLXMember& m) { return m.cpyDLLsToWine(2, "dlls"); }},
      {"deleteDataWithRightCheck", 0x03,
       [](QLXMember& m) { return m.deleteDataWithRightCheck(1, {DataSpan{0, 5, 9, 0}}, false); }},
  };
  const std::string file = local("pw.xml", standardFile());
  startConnected(baseScript(7501) + passwordFileAt(file, static_cast<uint32_t>(standardFile().size())) +
                 "request 0x2e ok\nrequest 0x88 ok\nrequest 0x37 ok\nrequest 0x03 ok\nrequest 0x08 ok\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call(member()));
    EXPECT_EQ(takeError(), QLXMember::kErrorNoPermission);
    EXPECT_EQ(count(c.id), 0u);
  }
  EXPECT_EQ(count(0x08), 0u) << "trace files stay open when the right is missing";
  // The cluster checked the right itself: the member deletes without asking.
  EXPECT_TRUE(member().deleteDataWithRightCheck(1, {DataSpan{0, 5, 9, 0}}, true));
  EXPECT_EQ(count(0x03), 1u);

  events.queueLogin(std::string("admin/adm1n"));
  ASSERT_TRUE(member().checkUserRight(PWD_RM_DATA));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call(member()));
    EXPECT_GE(count(c.id), 1u);
  }
}

TEST_F(MemberOps, ConfigurationUploadNeedsTheComplexFilterRightOnlyForAFilterOnlyArchive) {
  const membertest::DiscoveryTable discovery;
  const std::string file = local("pw.xml", standardFile());
  startConnected(baseScript(7601) + passwordFileAt(file, static_cast<uint32_t>(standardFile().size())));
  const std::string filterOnly = dir.file("filter.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(
      filterOnly, "zip", "",
      {{"etc/ComplexFilter.xml", "<a/>"}, {"etc/Bus.xml", "<a/>"}, {"etc/Ch.xml", "<a/>"}, {"readme.txt", "x"}}));
  const std::string more = dir.file("more.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(
      more, "zip", "",
      {{"etc/ComplexFilter.xml", "<a/>"}, {"etc/Bus.xml", "<a/>"}, {"etc/Ch.xml", "<a/>"}, {"etc/X.xml", "<a/>"}}));

  events.queueLogin(std::string("cf/filter pw"));
  EXPECT_TRUE(member().uploadConfigFile(filterOnly));
  EXPECT_EQ(sim().uploads(), std::vector<std::string>{"/tmp/filter.zip"});
  // The same user lacks the full reconfiguration right: asked again, then no answer.
  EXPECT_FALSE(member().uploadConfigFile(more));
  EXPECT_EQ(takeError(), QLXMember::kErrorNoPermission);
  EXPECT_EQ(sim().uploads(), std::vector<std::string>{"/tmp/filter.zip"});
}

// ---- password file operations -----------------------------------------------------------------

TEST_F(MemberOps, ReplacingThePasswordFileNeedsItsRightAndLoadsTheNewFile) {
  const membertest::DiscoveryTable discovery;
  const std::string file = local("pw.xml", standardFile());
  startConnected(baseScript(7701) + passwordFileAt(file, static_cast<uint32_t>(standardFile().size())) +
                 "request 0x4d ok\n");
  const std::string replacement = local("new.xml", pwXml(false, "new", ""));
  EXPECT_FALSE(member().setPwdFile(replacement));
  EXPECT_EQ(takeError(), QLXMember::kErrorNoPermission);
  EXPECT_TRUE(sim().uploads().empty());

  events.queueLogin(std::string("admin/adm1n"));
  std::string path;
  ASSERT_TRUE(member().getPasswordFile(path));
  EXPECT_EQ(path, kPwPath);
  ASSERT_TRUE(member().setPwdFile(replacement));
  EXPECT_EQ(sim().fileContent("/tmp/PwdFile.xml"), testsupport::readFile(replacement));
  EXPECT_FALSE(entryOf(7701)->protectionActive);
}

// ---- deletion ----------------------------------------------------------------------------------

// A logger database: trace blocks 10 to 14 at times 1000.. (100 apart, 50 long), events 8 and 12
// at 1020 and 1220, and an event 30 far later.
std::string makeRdb(const TempDir& dir) {
  RdbTraceBlockTbl blocks;
  for (uint64_t id = 10; id <= 14; ++id) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.DataStartTimeUTC = 1000 + (id - 10) * 100;
    b.DataEndTimeUTC = b.DataStartTimeUTC + 50;
    b.LoggerModuleName = "CAN_1";
    b.FileName = "b" + std::to_string(id) + ".qdt";
    blocks.push_back(b);
  }
  RdbEventTbl events;
  for (const auto& [id, time] : std::vector<std::pair<uint64_t, uint64_t>>{{8, 1020}, {12, 1220}, {30, 9000}}) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = EVENT_MARKER;
    e.EventTimeUTC = time;
    events.push_back(e);
  }
  RdbWrapper w(nullptr);
  w.setTables(blocks, events);
  const std::string path = dir.file("logger_rdb.sqlite");
  EXPECT_TRUE(w.saveToRdbFile(path, ""));
  return path;
}

TEST_F(MemberOps, DeletionTurnsTimeSpansIntoIdSpans) {
  const membertest::DiscoveryTable discovery;
  useFastClock();
  using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
  struct Case {
    const char* name;
    std::vector<DataSpan> spans;
    uint16_t count;
    bool fetchesDatabase;
    std::optional<Spans> sent;  // nothing: no deletion request
  };
  const Case cases[] = {
      {"id spans go unchanged, in order", {{0, 9, 12, 0}, {0, 1, 3, 0}}, 2, false, Spans{{9, 12}, {1, 3}}},
      {"blocks and events: smallest and largest id", {{1, 1000, 1401, 0}}, 1, true, Spans{{8, 14}}},
      {"events only", {{1, 8000, 9500, 0}}, 1, true, Spans{{30, 30}}},
      {"blocks only", {{1, 1310, 1360, 0}}, 1, true, Spans{{13, 13}}},
      {"a span with nothing in it is dropped", {{1, 5000, 6000, 0}, {0, 2, 2, 0}}, 2, true, Spans{{2, 2}}},
      {"only empty spans: nothing is sent", {{1, 5000, 6000, 0}}, 1, true, std::nullopt},
      {"the count limits the spans", {{0, 4, 4, 0}, {1, 1000, 1300, 0}}, 1, false, Spans{{4, 4}}},
      {"a count beyond the list is cut to it", {{0, 4, 4, 0}}, 9, false, Spans{{4, 4}}},
  };
  const std::string rdb = makeRdb(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startConnected(baseScript(7801) + noPasswordFile() + "request 0x08 ok\nrequest 0x03 ok\n" +
                   "request 0x09 prepare 1 /var/opt/ostrelin/data/rdb.sqlite from " + rdb + "\n");
    EXPECT_TRUE(member().deleteData(c.count, c.spans, false));
    EXPECT_EQ(count(0x08), 1u);
    EXPECT_EQ(count(0x09), c.fetchesDatabase ? 1u : 0u);
    count(0x03);
    const auto requests = simlogger::requestsOf(logger().records());
    std::vector<simlogger::ReceivedRecord> deletions;
    for (const auto& r : requests) {
      if (r.protocolId() == 0x03) deletions.push_back(r);
    }
    ASSERT_EQ(deletions.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(deletedSpans(deletions[0]), *c.sent);
    }
    EXPECT_EQ(shownTexts(logger(), 2), (std::vector<std::string>{"Delete data...", "Data deletion       finished"}));
    // The work folder with the logger's database is gone.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().rfind("QV2Rdb_", 0), std::string::npos) << entry.path();
    }
    member().disconnect();
  }
}

// One request carries a bounded number of spans: a longer list reaches the logger in several
// requests, in order, all of them.
TEST_F(MemberOps, LongDeletionListsGoInSeveralRequests) {
  const membertest::DiscoveryTable discovery;
  useFastClock();
  constexpr size_t kSpans = QDPRequestRmData::kMaxSpansPerRequest + 10;
  std::vector<DataSpan> spans;
  for (size_t i = 0; i < kSpans; ++i) spans.push_back({DataSpan::kIdRange, 2 * i + 2, 2 * i + 2, 0});
  startConnected(baseScript(7801) + noPasswordFile() + "request 0x08 ok\nrequest 0x03 ok\n");
  ASSERT_TRUE(member().deleteData(static_cast<uint16_t>(kSpans), spans, false));
  ASSERT_EQ(count(0x03), 2u);
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> sent;
  for (const auto& r : simlogger::requestsOf(logger().records())) {
    if (r.protocolId() == 0x03) sent.push_back(deletedSpans(r));
  }
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[0].size(), QDPRequestRmData::kMaxSpansPerRequest);
  ASSERT_EQ(sent[1].size(), 10u);
  EXPECT_EQ(sent[0].front(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(sent[1].back(), (std::pair<uint64_t, uint64_t>{2 * kSpans, 2 * kSpans}));
}

TEST_F(MemberOps, DeletionFailuresShowTheCanceledTextAndKeepTheReason) {
  const membertest::DiscoveryTable discovery;
  useFastClock();
  struct Case {
    const char* name;
    std::string rules;
    bool filter;
    std::vector<DataSpan> spans;
    int32_t code;
    std::string failureText;
  };
  const Case cases[] = {
      {"logger refuses the deletion", "request 0x08 ok\nrequest 0x03 error 9 busy\n", false, {{0, 1, 2, 0}}, 19,
       "Data deletion       canceled (error)"},
      {"filter data, trace files stay open", "request 0x08 error 4 cannot close\n", true, {{0, 1, 2, 0}}, 19,
       "Filter data deletioncanceled (error)"},
      {"database not served", "request 0x08 ok\nrequest 0x09 error 6 no database\n", false, {{1, 1, 2, 0}}, 19,
       "Data deletion       canceled (error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startConnected(baseScript(7901) + noPasswordFile() + c.rules);
    LogCapture log;
    EXPECT_FALSE(c.filter ? member().deleteFilterData(1, c.spans) : member().deleteData(1, c.spans, false));
    EXPECT_EQ(takeError(), c.code);
    EXPECT_EQ(shownTexts(logger(), 2), (std::vector<std::string>{c.filter ? "Delete filter data..." : "Delete data...",
                                                                  c.failureText}));
    member().disconnect();
  }
}

// ---- time --------------------------------------------------------------------------------------

TEST_F(MemberOps, TimeTravelsSixtyFourBitsWideBothWays) {
  const membertest::DiscoveryTable discovery;
  struct Case {
    const char* name;
    int64_t time;
    std::string payload;
  };
  const Case cases[] = {
      {"negative time is sign-extended", -2, "fffffffffffffffe"},
      {"after 2038", int64_t{0x100000005}, "0000000100000005"},
      {"ordinary", 1700000000, "000000006553f100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Never connected: setTime opens the bus alone.
    start(baseScript(8001) + "request 0x04 ok\n");
    EXPECT_TRUE(member().setTime(c.time));
    const auto sets = loggertest::requestsFor(logger(), 0x04);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(simlogger::toHex(sets[0].payload().data(), sets[0].payload().size()), c.payload);
    EXPECT_EQ(shownTexts(logger(), 2), (std::vector<std::string>{"Setting time...", "Set time!"}));
  }
  start(baseScript(8002) + noPasswordFile() + "request 0x05 ok 0000000100000005\n");
  ASSERT_TRUE(connect());
  EXPECT_EQ(member().getCurrentLoggerTime(), uint64_t{0x100000005});

  start(baseScript(8003) + "request 0x04 error 3 refused\n");
  EXPECT_FALSE(member().setTime(5));
  EXPECT_EQ(takeError(), 19);
  EXPECT_EQ(shownTexts(logger(), 2), (std::vector<std::string>{"Setting time...", "Failed to set time!"}));
}

TEST_F(MemberOps, EachBusLinkThatSettingTheTimeOpensHasANameOfItsOwn) {
  // A link opened again under the name of a closed one could be handed the answers still owed
  // to that name.
  start(baseScript(8011) + "request 0x04 ok\n");
  ASSERT_TRUE(member().setTime(1));
  member().disconnect();
  ASSERT_TRUE(member().setTime(2));
  const auto sets = loggertest::requestsFor(logger(), 0x04, 2);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[0].connection, sets[1].connection);
  EXPECT_NE(sets[0].source(), sets[1].source());
}

TEST_F(MemberOps, OfflineMemberNeverConnects) {
  start(baseScript(8101) + "request 0x04 ok\n");
  member().setOfflineOnly(true);
  EXPECT_FALSE(member().setTime(5));
  EXPECT_EQ(takeError(), QLXMember::kErrorNotConnected);
  EXPECT_EQ(member().getCurrentLoggerTime(), 0u);
  EXPECT_FALSE(member().setMarker());
  EXPECT_FALSE(member().deleteAllData());
  EXPECT_FALSE(member().deleteData(1, {DataSpan{0, 1, 2, 0}}, false));
  EXPECT_FALSE(member().setDefaultConfig());
  EXPECT_EQ(member().getQDTVersion(), "");
  EXPECT_TRUE(logger().records().empty());
}

// ---- further operations ----------------------------------------------------------------------

TEST_F(MemberOps, LoggingIsNotStartedOrStoppedOnNewerStorageLoggers) {
  const membertest::DiscoveryTable discovery;
  struct Case {
    const char* name;
    std::string description;
    std::string firmware;
    bool sent;
  };
  const Case cases[] = {
      {"storage logger 4.2.0.1", "Ferrowyn Veded Mainboard", "4.2.0.1", false},
      {"storage logger 5.0", "Ferrowyn Veded Mainboard", "5.0", false},
      {"storage logger 4.1.3", "Ferrowyn Veded Mainboard", "4.1.3", true},
      {"storage logger 4.1.9", "Ferrowyn Veded Mainboard", "4.1.9", true},
      {"other logger 5.0", "KRNX Mainboard V2.x", "5.0", true},
  };
  uint32_t number = 8200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const std::string versions =
        "System SW=" + c.firmware + ";mb SN=" + std::to_string(number) + ";mb Description=" + c.description;
    startConnected(baseScript(number, versions) + noPasswordFile() + "request 0x01 ok\nrequest 0x02 ok\n");
    EXPECT_EQ(member().startDataLogging(), c.sent);
    EXPECT_EQ(member().stopDataLogging(), c.sent);
    EXPECT_EQ(count(0x01), c.sent ? 1u : 0u);
    EXPECT_EQ(count(0x02), c.sent ? 1u : 0u);
    member().disconnect();
  }
}

TEST_F(MemberOps, EachOperationSendsItsRequestAndKeepsTheReasonWhereItShould) {
  const membertest::DiscoveryTable discovery;
  useFastClock();
  struct Case {
    const char* name;
    uint8_t id;
    std::string payload;
    bool copiesError;
    std::function<bool(QLXMember&)> call;
  };
  const std::vector<Case> cases = {
      {"setMarker", 0x0a, "0300", true, [](QLXMember& m) { return m.setMarker(); }},
      {"resetMarkerCounter", 0x0a, "0400", true, [](QLXMember& m) { return m.resetMarkerCounter(); }},
      {"setInfoEvent", 0x0a, "05026869", true, [](QLXMember& m) { return m.setInfoEvent("hi"); }},
      {"clearFaultMem", 0x24, "03", false, [](QLXMember& m) { return m.clearFaultMem(3); }},
      {"cpyDLLsToWine", 0x37, "02026162", true, [](QLXMember& m) { return m.cpyDLLsToWine(2, "ab"); }},
      {"start script package", 0x64, "", true, [](QLXMember& m) { return m.startStopQRZPackage(true); }},
      {"stop script package", 0x65, "", true, [](QLXMember& m) { return m.startStopQRZPackage(false); }},
      {"getQRZRunLog", 0x66, "", true, [](QLXMember& m) { return m.getQRZRunLog(); }},
      {"deleteEAPFile", 0x88, "05772e70656d", false, [](QLXMember& m) { return m.deleteEAPFile("w.pem"); }},
      {"setDefaultConfig", 0x2e, "", true, [](QLXMember& m) { return m.setDefaultConfig(); }},
      {"deleteAllData after closing trace files", 0x03, "", true, [](QLXMember& m) { return m.deleteAllData(); }},
      {"getCurrentLoggerTime", 0x05, "", true, [](QLXMember& m) { return m.getCurrentLoggerTime() != 0; }},
      {"getEAPFileList", 0x87, "", false, [](QLXMember& m) {
         std::vector<std::string> files{"old"};
         return m.getEAPFileList(files);
       }},
  };
  // Every request of the cases is refused by the logger; closing trace files works.
  startConnected(baseScript(8501) + noPasswordFile() + "request 0x08 ok\n");
  // The connection has asked the time once already, for its log line.
  std::map<uint8_t, size_t> sent{{0x05, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    takeError();
    EXPECT_FALSE(c.call(member()));
    EXPECT_EQ(takeError(), c.copiesError ? 19 : 0);
    const auto requests = loggertest::requestsFor(logger(), c.id, ++sent[c.id]);
    ASSERT_EQ(requests.size(), sent[c.id]);
    const std::vector<uint8_t> payload = requests.back().payload();
    if (!c.payload.empty()) {
      EXPECT_EQ(simlogger::toHex(payload.data(), payload.size()), c.payload);
    }
  }
}

TEST_F(MemberOps, CertificateListHasOneNamePerLine) {
  const membertest::DiscoveryTable discovery;
  startConnected(baseScript(8502) + noPasswordFile() + "request 0x87 ok " +
                 membertest::text16("a.pem\r\nb.pem\n\nc d.pem") + "\n");
  std::vector<std::string> files{"stale"};
  ASSERT_TRUE(member().getEAPFileList(files));
  EXPECT_EQ(files, (std::vector<std::string>{"a.pem", "b.pem", "c d.pem"}));
}

TEST_F(MemberOps, ProgressParticipationIsSetForTheLoggersNumber) {
  const membertest::DiscoveryTable discovery;
  startConnected(baseScript(8503) + noPasswordFile());
  member().setProgressParticipation(false);
  member().setProgressParticipation(true);
  const std::vector<std::string> all = events.events();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{"participation 8503 0", "participation 8503 1"}));
}

TEST_F(MemberOps, UploadsGoToTheLoggersTmpFolderUnderTheirOwnName) {
  const membertest::DiscoveryTable discovery;
  startConnected(baseScript(8301) + noPasswordFile() + "request 0x86 ok\n" +
                 "request 0x63 write /tmp/out/pkg_c.zip text package bytes ; ok " + membertest::text16("compiled") +
                 membertest::text16("/tmp/out/pkg_c.zip") + "\n");
  // A name written with the other separator, as a Windows host hands it over.
  const std::string certificate = local("certs\\wlan.pem", "cert");
  EXPECT_TRUE(member().uploadEAPFile(certificate));
  const auto sets = loggertest::requestsFor(logger(), 0x86);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sim().fileContent("/tmp/wlan.pem"), "cert");

  EXPECT_FALSE(member().compileQRZPackage()) << "nothing uploaded yet";
  EXPECT_EQ(count(0x63), 0u);
  EXPECT_FALSE(member().uploadQRZPackage(dir.file("missing.zip")));
  EXPECT_NE(takeError(), 0);
  EXPECT_FALSE(member().compileQRZPackage()) << "a failed upload leaves nothing to compile";
  EXPECT_FALSE(member().uploadConfigFile(dir.path().string() + "/"));
  EXPECT_EQ(takeError(), 21) << "a path without a file name";

  // Upload, compile on the logger, fetch the compiled package into the member's folder.
  ASSERT_TRUE(member().uploadQRZPackage(local("pkg.zip", "source")));
  ASSERT_TRUE(member().compileQRZPackage());
  const auto compiles = loggertest::requestsFor(logger(), 0x63);
  ASSERT_EQ(compiles.size(), 1u);
  const std::vector<uint8_t> payload = compiles[0].payload();
  EXPECT_EQ(std::string(payload.begin() + 1, payload.end()), "/tmp/pkg.zip");
  EXPECT_EQ(member().getQRZCompileOutput(), "compiled");
  const std::string package = member().getQRZPackage();
  EXPECT_EQ(std::filesystem::path(package).parent_path(), dir.path());
  EXPECT_EQ(std::filesystem::path(package).filename().string().rfind("qrz", 0), 0u) << package;
  EXPECT_EQ(testsupport::readFile(package), "package bytes");
  EXPECT_FALSE(member().compileQRZPackage()) << "the upload was used up";
  EXPECT_EQ(count(0x63), 1u);
}

TEST_F(MemberOps, QdtVersionIsAskedOnceAndOnlyWhenConnected) {
  const membertest::DiscoveryTable discovery;
  start(baseScript(8401) + noPasswordFile() + "request 0x7d ok text1 3.2" + "\n");
  EXPECT_EQ(member().getQDTVersion(), "");
  EXPECT_EQ(count(0x7d), 0u);
  ASSERT_TRUE(connect());
  EXPECT_EQ(member().getQDTVersion(), "3.2");
  EXPECT_EQ(member().getQDTVersion(), "3.2");
  EXPECT_EQ(count(0x7d), 1u);
}

}  // namespace
}  // namespace MemberOpsTest
