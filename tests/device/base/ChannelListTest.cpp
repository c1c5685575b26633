/*
 * Checks the channel and test tool classes and their lists, mostly through the interfaces callers
 * see. The tests cover bounds of the lists, forwarding from a tool to the channel it holds, and
 * the three ways tools are compared: matching a channel, equality and set order. These three look
 * at different fields, so a change to one comparison should be checked against the others.
 */
#include "device/base/ChannelList.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/base/TesttoolsChannel.h"
#include "device/base/TesttoolsChannelList.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

namespace ChannelListTest {

namespace {

// Callers never own channels or lists: nothing may delete them through the interfaces.
static_assert(!std::is_destructible_v<IChannel>);
// A destructor that outside code cannot reach counts as not destructible, so deleting through such
// a pointer fails to compile.
static_assert(!std::is_destructible_v<IChannelList>);
static_assert(!std::is_destructible_v<ITesttoolsChannel>);
static_assert(!std::is_destructible_v<ITesttoolsChannelList>);

// Only index, container id and address vary; everything else is fixed, so two tools differ exactly
// in what a test passes.
TesttoolsChannel tool(uint8_t index, int32_t containerID, const char* ip = "10.0.0.2") {
  return TesttoolsChannel(Channel(BUSID_ETHERNET, index, MOSTKIND_UNDEF, "Eth tool"), containerID, 40, "Pseudo", 0x700,
                          1, "10.0.0.1", ip, 5000, 2, 3);
}

}  // namespace

TEST(ChannelList, IndexOutsideTheListGivesNull) {
  ChannelList list;
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.getChannel(0), nullptr);
  list.push_back(Channel(BUSID_CAN, 0, 0, "a"));
  list.push_back(Channel(BUSID_LIN, 1, 0, "b"));
  const IChannelList& seen = list;
  EXPECT_EQ(seen.size(), 2u);
  // With two entries the valid indexes are 0 and 1; -1 and 2 are the nearest on either side.
  EXPECT_EQ(seen.getChannel(-1), nullptr);
  EXPECT_EQ(seen.getChannel(2), nullptr);
  // ASSERT ends the test on null, before the next lines dereference the pointer.
  ASSERT_NE(seen.getChannel(1), nullptr);
  EXPECT_STREQ(seen.getChannel(1)->getName(), "b");
  EXPECT_EQ(seen.getChannel(1)->getChType(), CH_LIN);

  ChannelList copy = list;
  copy[0].setName("changed");
  EXPECT_STREQ(list.getChannel(0)->getName(), "a") << "copies own their channels";
  list.clear();
  // The interface reference views the same list, so clearing the list shows through it.
  EXPECT_EQ(seen.getChannel(0), nullptr);
}

TEST(TesttoolsChannel, ForwardsToItsChannelAndMatchesByTypeIndexMainboardName) {
  TesttoolsChannel t = tool(3, 17);
  EXPECT_EQ(t.getContainerID(), 17);
  EXPECT_EQ(t.getPseudoChannelContainerID(), 40);
  EXPECT_STREQ(t.getPseudoChannelName(), "Pseudo");
  EXPECT_EQ(t.getBaseCANID(), 0x700);
  EXPECT_EQ(t.getCantype(), 1);
  EXPECT_STREQ(t.getHostIp(), "10.0.0.1");
  EXPECT_STREQ(t.getIp(), "10.0.0.2");
  EXPECT_EQ(t.getPort(), 5000);
  EXPECT_EQ(t.getProtocol(), 2);
  EXPECT_EQ(t.getDebugLevel(), 3);

  // The cluster renumbers the held channel; both views follow.
  t.channelValue().setMainboardNumber(6, true);
  t.channelValue().setOffset(4);
  const IChannel& asChannel = t;
  EXPECT_EQ(asChannel.getMainboardNumber(), 6u);
  EXPECT_EQ(t.getChannel()->getMainboardNumber(), 6u);
  EXPECT_EQ(asChannel.getOffset(), 4);
  EXPECT_EQ(asChannel.getChType(), CH_ETHERNET);
  EXPECT_EQ(asChannel.getIndex(), 3);
  EXPECT_STREQ(asChannel.getName(), "Eth tool");

  // Differs from the tool in offset, 9 against 4, and in the flag given with mainboard number 6,
  // yet has to match.
  Channel same(BUSID_ETHERNET, 3, MOSTKIND_UNDEF, "Eth tool");
  same.setMainboardNumber(6, false);
  same.setOffset(9);  // offset and mapping take no part
  EXPECT_TRUE(t.matches(&same));
  // Each variant starts again from the matching channel and changes one property, so a mismatch
  // can come only from that property.
  Channel other = same;
  // One trailing space is enough: names are compared exactly.
  other.setName("Eth tool ");
  EXPECT_FALSE(t.matches(&other));
  other = same;
  other.setMainboardNumber(7, false);
  EXPECT_FALSE(t.matches(&other));
  other = same;
  other.setChannelType(BUSID_SERIAL);
  EXPECT_FALSE(t.matches(&other));
  other = same;
  other.setIndex(4);
  EXPECT_FALSE(t.matches(&other));
  EXPECT_FALSE(t.matches(nullptr));
  EXPECT_TRUE(t.matches(&t)) << "a test tool stands wherever a channel does";
}

TEST(TesttoolsChannel, EqualityAndSetOrder) {
  EXPECT_TRUE(tool(1, 5) == tool(1, 5));
  EXPECT_FALSE(tool(1, 5) == tool(1, 5, "10.0.0.9")) << "addresses take part in equality";
  TesttoolsChannel renamed(tool(1, 5).channelValue(), 5, 40, "Other pseudo", 0x700, 1, "10.0.0.1", "10.0.0.2", 5000, 2,
                           3);
  EXPECT_TRUE(tool(1, 5) == renamed) << "the pseudo channel's name does not";
  // Container 9 against 5 would give the opposite order, so this holds only if the channel is
  // compared before the container.
  EXPECT_TRUE(tool(1, 9) < tool(2, 5)) << "channel first";
  EXPECT_TRUE(tool(1, 5) < tool(1, 9));
  // Four go in and the repeated tool is dropped. The order is (1, 5), (1, 9), (2, 1); if
  // containers came first, the set would begin with container 1.
  const std::set<TesttoolsChannel> tools{tool(2, 1), tool(1, 9), tool(1, 5), tool(1, 5)};
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools.begin()->getContainerID(), 5);
}

// The setters, as the configuration readers and the cluster image use them: a tool set field by
// field is the tool built with those values; a port makes another entry of a cluster's set, an
// address does not.
TEST(TesttoolsChannel, SettersReachTheGettersAndTheSetOrder) {
  // Starts from values unlike the target's, so a setter without effect on a compared field would
  // break the equality below.
  TesttoolsChannel t(Channel(BUSID_SERIAL, 0, MOSTKIND_UNDEF, "Serial"), 0, 0, "", 0, 0, "", "", 0, 0, 0);
  t.setChannel(Channel(BUSID_ETHERNET, 1, MOSTKIND_UNDEF, "Eth tool"));
  t.setContainerID(5);
  t.setPseudoChannelContainerID(40);
  {
    std::string name = "Pseudo";
    t.setPseudoChannelName(name);
    name.assign(64, 'x');  // the tool keeps its own copy
  }
  t.setBaseCANID(0x700);
  t.setCantype(1);
  t.setHostIp("10.0.0.1");
  t.setIp("10.0.0.2");
  t.setPort(5000);
  t.setProtocol(2);
  t.setDebugLevel(3);
  EXPECT_TRUE(t == tool(1, 5));
  // Needs its own check, since equality ignores this name.
  EXPECT_STREQ(t.getPseudoChannelName(), "Pseudo");
  EXPECT_STREQ(t.getName(), "Eth tool");

  TesttoolsChannel otherPort = t;
  otherPort.setPort(5001);
  TesttoolsChannel otherIp = t;
  otherIp.setIp("10.0.0.3");
  // The address variant is unequal to the first tool under == but equivalent in set order, so it
  // finds its place taken. Port 5000 sorts before 5001, which puts the first tool at the front.
  const std::set<TesttoolsChannel> tools{t, otherPort, otherIp};
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_STREQ(tools.begin()->getIp(), "10.0.0.2") << "the first inserted stays";
}

TEST(TesttoolsChannelList, IndexOutsideTheListGivesNull) {
  TesttoolsChannelList list;
  list.push_back(tool(1, 5));
  const ITesttoolsChannelList& seen = list;
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.getChannel(-1), nullptr);
  EXPECT_EQ(seen.getChannel(1), nullptr);
  ASSERT_NE(seen.getChannel(0), nullptr);
  EXPECT_EQ(seen.getChannel(0)->getContainerID(), 5);
  // Two steps: the list gives the tool, and the tool gives the channel it holds.
  EXPECT_EQ(seen.getChannel(0)->getChannel()->getIndex(), 1);
}

}  // namespace ChannelListTest
