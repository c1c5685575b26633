// The member list: order, look-ups, connecting all members and reconfiguration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/logger/LoggerTestSupport.h"
#include "device/MemberTestSupport.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/LogCapture.h"
#include "support/TestProgram.h"

namespace MemberListTest {
namespace {

const LogInstance kClientLog("client", "list");

class MemberListEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { membertest::registerFactories(); }
};
const auto* const kEnvironment =
    testsupport::runsProgram("member_tests")
        ? ::testing::AddGlobalTestEnvironment(new MemberListEnvironment)
        : nullptr;

// A member that is never connected, with the given addresses and mainboard number.
QLXMember* offlineMember(const std::string& ip, uint32_t mainboardNumber, const std::string& sfp = "") {
  LoggerConnectionInfo info;
  info.ipAddress = ip;
  info.sfpAddress = sfp;
  info.ftpPort = 2121;
  info.sfpPort = 5001;
  auto* member = new QLXMember(&kClientLog, info);
  member->setOfflineOnly(true);
  if (mainboardNumber != 0) member->parseVersions("mb SN=" + std::to_string(mainboardNumber));
  return member;
}

TEST(MemberList, EmptyListIsNeitherConnectedNorConnectable) {
  QLXMemberList list(&kClientLog);
  EXPECT_FALSE(list.allConnected());
  EXPECT_FALSE(list.ensureAllConnected());
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.findByMainboardNumber(0), nullptr);
}

TEST(MemberList, KeepsInsertionOrderAndEachMemberOnce) {
  QLXMemberList list(&kClientLog);
  QLXMember* a = offlineMember("1.2.3.6", 3);
  QLXMember* b = offlineMember("1.2.3.4", 1);
  QLXMember* c = offlineMember("1.2.3.5", 2);
  list.addMember(a);
  list.addMember(b);
  list.addMember(a);
  list.addMember(c);
  ASSERT_EQ(list.size(), 3u);
  std::vector<QLXMember*> order;
  for (const auto& m : list) order.push_back(m.get());
  EXPECT_EQ(order, (std::vector<QLXMember*>{a, b, c}));
  EXPECT_EQ(list.first(), a);
  EXPECT_EQ(a->getClusterMutex(), &list.getClusterMutex());
}

TEST(MemberList, FindsMembers) {
  QLXMemberList list(&kClientLog);
  QLXMember* a = offlineMember("1.2.3.4", 10, "10.1.0.4");
  QLXMember* b = offlineMember("1.2.3.5", 20, "1.2.3.4");
  list.addMember(a);
  list.addMember(b);
  struct Case {
    const char* name;
    QLXMember* found;
    QLXMember* expected;
  };
  const Case cases[] = {
      {"ip before another member's SFP address", list.findByIp("1.2.3.4"), a},
      {"SFP address when no ip matches", list.findByIp("10.1.0.4"), a},
      {"unknown address", list.findByIp("9.9.9.9"), nullptr},
      {"ftp host and port", list.findByFileTransferAddress("1.2.3.5", 2121), b},
      {"sfp host and port", list.findByFileTransferAddress("10.1.0.4", 5001), a},
      {"host with the other port", list.findByFileTransferAddress("1.2.3.5", 5001), nullptr},
      {"mainboard number", list.findByMainboardNumber(20), b},
      {"0 falls back to the first", list.findByMainboardNumber(0), a},
      {"-1 falls back to the first", list.findByMainboardNumber(-1), a},
      {"unknown number", list.findByMainboardNumber(30), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, c.expected);
  }
}

TEST(MemberList, LoggerInfosKeepTheFirstMemberOfANumber) {
  QLXMemberList list(&kClientLog);
  list.addMember(offlineMember("1.2.3.4", 7));
  list.addMember(offlineMember("1.2.3.5", 7));
  list.addMember(offlineMember("1.2.3.6", 8));
  const auto infos = list.getLoggerInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos.at(7).ipAddress, "1.2.3.4");
  EXPECT_EQ(infos.at(8).ipAddress, "1.2.3.6");
}

TEST(MemberList, ConnectGoesOnAfterAFailedMember) {
  const membertest::DiscoveryTable discovery;
  simlogger::SimLoggerWithFtp sim(membertest::loggerScript("12", "mb SN=12"));
  QLXMemberList list(&kClientLog);
  LoggerConnectionInfo noAddress;
  noAddress.tcpPort = 20010;
  list.addMember(new QLXMember(&kClientLog, noAddress));
  list.addMember(new QLXMember(&kClientLog, loggertest::loggerAt(sim.logger().port(), sim.ftp().port())));
  testsupport::LogCapture log;
  {
    const loggertest::TestFtpAccount account;
    EXPECT_FALSE(list.connect(false));
  }
  EXPECT_EQ(log.count("[QLXMemberList::connect]  Connect logger ip: :20010 FAILED"), 1u);
  EXPECT_FALSE(list.allConnected());
  auto it = list.begin();
  EXPECT_FALSE((*it)->isConnected());
  ++it;
  EXPECT_TRUE((*it)->isConnected());
  // The failed member's error stays with the member.
  std::string text;
  EXPECT_EQ(list.first()->takeLastError(text), 3);
  list.disconnect();
  EXPECT_FALSE((*it)->isConnected());
}

TEST(MemberList, ReconfigureUploadsEverythingFirst) {
  // An offline member cannot upload: one failed upload reconfigures nothing.
  QLXMemberList list(&kClientLog);
  list.addMember(offlineMember("1.2.3.4", 1));
  EXPECT_FALSE(list.reconfigure("/x/a.zip|1.2.3.4;skipped;/x/b.zip|9.9.9.9", "arg"));
  EXPECT_TRUE(list.reconfigure("no entries;/x/b.zip|9.9.9.9", "arg"));
}

}  // namespace
}  // namespace MemberListTest
