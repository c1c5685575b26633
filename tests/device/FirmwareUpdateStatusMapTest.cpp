// The joint restart map: who takes part, who is ready, who came back, and whether discovery
// shows the restarted cluster whole.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "device/QLXFirmwareUpdateStatusMap.h"
#include "device/QLXMember.h"

namespace FirmwareUpdateStatusMapTest {
namespace {

// Checks the map that coordinates a joint restart. Members are entered under a client, report
// themselves ready and later rebooted, and the map answers for all members of the same client
// together. For more than one member, being stable also depends on a discovery source, which the
// tests replace with a function returning prepared clusters. The last tests use the map from
// several threads.
const LogInstance kClientLog("client", "fw");

// The test owns the member and gives the map only a raw pointer, so the member must stay alive as
// long as the map is asked about it.
std::unique_ptr<QLXMember> memberWith(const std::string& ip, const std::string& mainboardNumber) {
  LoggerConnectionInfo info;
  info.ipAddress = ip;
  info.mainboardNumber = mainboardNumber;
  return std::make_unique<QLXMember>(&kClientLog, info);
}

// One logger as discovery would show it, filled with the same two fields as memberWith so that the
// two can be matched.
LoggerConnectionInfo seen(const std::string& ip, const std::string& mainboardNumber) {
  LoggerConnectionInfo info;
  info.ipAddress = ip;
  info.mainboardNumber = mainboardNumber;
  return info;
}

// Clients are identities only: any two distinct addresses do.
const int kClientA = 0;

TEST(FirmwareUpdateStatusMap, OneMemberNeedsNoDiscovery) {
  QLXFirmwareUpdateStatusMap map;
  bool asked = false;
  // The source only notes that it was called. A single member must become stable through its own
  // reboot, without any look at discovery.
  map.setClusterSource([&asked] {
    asked = true;
    return std::vector<SimpleQLXCluster>{};
  });
  auto m = memberWith("10.0.0.1", "1");
  map.addMember(&kClientA, m.get());
  EXPECT_FALSE(map.areAllReadyForReboot(m.get()));
  map.setReadyForReboot(m.get());
  EXPECT_TRUE(map.areAllReadyForReboot(m.get()));
  EXPECT_FALSE(map.isInClusterUpdate(m.get()));
  EXPECT_FALSE(map.isClusterStable(m.get()));
  map.setRebooted(m.get());
  EXPECT_TRUE(map.isClusterStable(m.get()));
  EXPECT_FALSE(asked);
}

TEST(FirmwareUpdateStatusMap, AbsentMemberGetsTheNeutralAnswers) {
  QLXFirmwareUpdateStatusMap map;
  auto m = memberWith("10.0.0.1", "1");
  // None of these calls may enter the member: the answers below are those for a member that was
  // never added. With nobody to wait for, the two "all" questions are true, while cluster update
  // and stable are false.
  map.setReadyForReboot(m.get());
  map.setRebooted(m.get());
  map.removeMember(m.get());
  EXPECT_TRUE(map.areAllReadyForReboot(m.get()));
  EXPECT_TRUE(map.areAllRebooted(m.get()));
  EXPECT_FALSE(map.isInClusterUpdate(m.get()));
  EXPECT_FALSE(map.isClusterStable(m.get()));
}

TEST(FirmwareUpdateStatusMap, RemovingTheLastUnreadyMemberReleasesTheOthers) {
  QLXFirmwareUpdateStatusMap map;
  auto a = memberWith("10.0.0.1", "1");
  auto b = memberWith("10.0.0.2", "2");
  auto c = memberWith("10.0.0.3", "3");
  for (auto* m : {a.get(), b.get(), c.get()}) map.addMember(&kClientA, m);
  map.setReadyForReboot(a.get());
  map.setReadyForReboot(b.get());
  EXPECT_TRUE(map.isInClusterUpdate(a.get()));
  EXPECT_FALSE(map.areAllReadyForReboot(a.get()));
  // With the third member gone, only the two ready ones are counted, so nobody waits for a member
  // that dropped out.
  map.removeMember(c.get());
  EXPECT_TRUE(map.areAllReadyForReboot(a.get()));
  EXPECT_TRUE(map.areAllReadyForReboot(b.get()));
}

TEST(FirmwareUpdateStatusMap, EnteringAgainResetsAndAnEmptiedClientStartsAfresh) {
  QLXFirmwareUpdateStatusMap map;
  auto a = memberWith("10.0.0.1", "1");
  auto b = memberWith("10.0.0.2", "2");
  map.addMember(&kClientA, a.get());
  map.addMember(&kClientA, b.get());
  map.setReadyForReboot(a.get());
  map.setReadyForReboot(b.get());
  // Adding a member that is already there clears its flags. That holds up the other member as
  // well, since the answer covers the whole client.
  map.addMember(&kClientA, a.get());
  EXPECT_FALSE(map.areAllReadyForReboot(b.get())) << "a's flags were reset";
  map.removeMember(a.get());
  map.removeMember(b.get());
  // The client was emptied before, so neither the old ready flag of the first member nor the
  // second member may come back: it is not ready and is alone.
  map.addMember(&kClientA, a.get());
  EXPECT_FALSE(map.areAllReadyForReboot(a.get()));
  EXPECT_FALSE(map.isInClusterUpdate(a.get()));
}

TEST(FirmwareUpdateStatusMap, ClientsAreKeptApart) {
  QLXFirmwareUpdateStatusMap map;
  auto a = memberWith("10.0.0.1", "1");
  auto b = memberWith("10.0.0.2", "2");
  // Only the address serves as identity, and this local has a different one from kClientA.
  const int clientB = 1;
  map.addMember(&kClientA, a.get());
  map.addMember(&clientB, b.get());
  map.setReadyForReboot(a.get());
  EXPECT_TRUE(map.areAllReadyForReboot(a.get()));
  EXPECT_FALSE(map.areAllReadyForReboot(b.get()));
  EXPECT_FALSE(map.isInClusterUpdate(a.get()));
}

TEST(FirmwareUpdateStatusMap, StableOnlyWhenDiscoveryShowsTheWholeClusterOnDistinctAddresses) {
  struct Case {
    const char* name;
    std::vector<SimpleQLXCluster> groups;
    bool stable;
  };
  // Both members have rebooted when these groups are judged. The right number of loggers is not
  // enough: the stranger case also shows two, but one has number 9. A group without any of the
  // members is passed over, so the group behind it can still decide.
  const Case cases[] = {
      {"complete, distinct addresses", {{{seen("10.0.0.1", "1"), seen("10.0.0.2", "2")}}}, true},
      {"one logger missing", {{{seen("10.0.0.1", "1")}}}, false},
      {"an extra logger of the same network", {{{seen("10.0.0.1", "1"), seen("10.0.0.2", "2"), seen("10.0.0.3", "3")}}},
       false},
      {"two loggers on one address", {{{seen("10.0.0.1", "1"), seen("10.0.0.1", "2")}}}, false},
      {"a stranger in place of a member", {{{seen("10.0.0.1", "1"), seen("10.0.0.9", "9")}}}, false},
      {"the first matching group decides",
       {{{seen("10.0.0.5", "9"), seen("10.0.0.6", "8")}}, {{seen("10.0.0.1", "1"), seen("10.0.0.2", "2")}}},
       true},
      {"nothing seen", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLXFirmwareUpdateStatusMap map;
    // The groups are copied into the function, so each call returns the same clusters however
    // often the map asks.
    map.setClusterSource([groups = c.groups] { return groups; });
    auto a = memberWith("10.0.0.1", "1");
    auto b = memberWith("10.0.0.2", "2");
    map.addMember(&kClientA, a.get());
    map.addMember(&kClientA, b.get());
    map.setRebooted(a.get());
    // Must be false in every case, even with complete discovery data, because one member has not
    // reported its reboot.
    EXPECT_FALSE(map.isClusterStable(a.get())) << "b has not come back";
    map.setRebooted(b.get());
    EXPECT_EQ(map.isClusterStable(a.get()), c.stable);
  }
}

TEST(FirmwareUpdateStatusMap, OneInstancePerProcessAcrossThreads) {
  std::vector<std::future<QLXFirmwareUpdateStatusMap*>> calls;
  // The async policy gives each call its own thread, so the first use of the instance can happen
  // on several threads at once, together with the call from this one.
  for (int i = 0; i < 4; ++i) calls.push_back(std::async(std::launch::async, [] { return QLXFirmwareUpdateStatusMap::getInstance(); }));
  QLXFirmwareUpdateStatusMap* first = QLXFirmwareUpdateStatusMap::getInstance();
  for (auto& c : calls) EXPECT_EQ(c.get(), first);
}

TEST(FirmwareUpdateStatusMap, ConcurrentUpdatesOfOneClient) {
  QLXFirmwareUpdateStatusMap map;
  std::vector<std::unique_ptr<QLXMember>> members;
  for (int i = 0; i < 4; ++i) members.push_back(memberWith("10.0.0." + std::to_string(i + 1), std::to_string(i + 1)));
  for (auto& m : members) map.addMember(&kClientA, m.get());
  std::vector<std::future<void>> updates;
  for (auto& m : members) {
    // The reference points to the element in the vector and not to the loop variable, so it stays
    // valid after the turn ends; the vector must not change while the updates run.
    updates.push_back(std::async(std::launch::async, [&map, &m] {
      map.setReadyForReboot(m.get());
      // The answer is ignored because it depends on how far the other threads are. The call is
      // there to read the map while others write to it.
      map.areAllReadyForReboot(m.get());
      map.setRebooted(m.get());
    }));
  }
  // Waits for every update and passes on an exception from its thread; only then are the final
  // answers fixed.
  for (auto& u : updates) u.get();
  EXPECT_TRUE(map.areAllReadyForReboot(members.front().get()));
  EXPECT_TRUE(map.areAllRebooted(members.front().get()));
}

}  // namespace
}  // namespace FirmwareUpdateStatusMapTest
