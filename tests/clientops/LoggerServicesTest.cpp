// The spy group of an Ethernet channel, looked up in the groups of a logger configuration.
#include "clientops/LoggerServices.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/base/Channel.h"
#include "messages/core/BusTypeNames.h"

namespace LoggerServicesTest {
namespace {

Channel channelOf(busid_t bus, uint8_t index, uint32_t mainboardNumber) {
  Channel channel(bus, index, 0, "");
  channel.setMainboardNumber(mainboardNumber, false);
  return channel;
}

ConfigXMLParser::EthernetSpyGroup group(const std::string& name, bool portForwarding, std::vector<Channel> channels) {
  ConfigXMLParser::EthernetSpyGroup g;
  g.name = name;
  g.portForwarding = portForwarding;
  for (Channel& c : channels) g.channels.push_back(std::move(c));
  return g;
}

struct GroupsHost : ILoggerServicesHost {
  std::vector<QLXMember*> serviceMembers() override { return {}; }
  bool checkConnection() override { return false; }
  void takeMemberError(QLXMember&) override {}
  std::vector<ConfigXMLParser::EthernetSpyGroup> spyGroups() override { return groups; }
  std::vector<ConfigXMLParser::EthernetSpyGroup> groups;
};

TEST(LoggerServices, SpyGroupOfAChannelIsTheFirstInConfigurationOrder) {
  GroupsHost host;
  host.groups = {
      group("front", false, {channelOf(BUSID_ETHERNET, 1, 101), channelOf(BUSID_ETHERNET, 2, 0)}),
      group("rear", true, {channelOf(BUSID_ETHERNET, 1, 101), channelOf(BUSID_ETHERNET, 3, 102),
                           channelOf(BUSID_CAN, 4, 0)}),
  };
  const int32_t ethernet = channelOf(BUSID_ETHERNET, 0, 0).getChType();
  const int32_t can = channelOf(BUSID_CAN, 0, 0).getChType();
  ASSERT_NE(ethernet, can);
  const struct Case {
    const char* name;
    int32_t type;
    uint8_t number;
    uint32_t mainboardNumber;
    std::string group;  // empty: not found
    uint8_t portForwarding;
  } cases[] = {
      {"a channel in two groups: the first", ethernet, 1, 101, "front", 0},
      {"listed without a logger: every logger's", ethernet, 2, 555, "front", 0},
      {"listed without a logger: also number 0", ethernet, 2, 0, "front", 0},
      {"another logger's channel of that number", ethernet, 3, 101, "", 0},
      {"its own logger", ethernet, 3, 102, "rear", 1},
      {"the type must match too", ethernet, 4, 101, "", 0},
      {"a CAN channel in a group", can, 4, 7, "rear", 1},
  };
  LoggerServices services(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpyGroupInfo info = services.spyGroupOfChannel(c.type, c.number, c.mainboardNumber);
    EXPECT_EQ(info.found, c.group.empty() ? 0 : 1);
    EXPECT_EQ(info.portForwarding, c.portForwarding);
    if (c.group.empty()) {
      EXPECT_EQ(info.name, nullptr);
    } else {
      ASSERT_NE(info.name, nullptr);
      EXPECT_EQ(std::string(info.name), c.group);
    }
  }
  // The name text outlives a later miss.
  const SpyGroupInfo found = services.spyGroupOfChannel(ethernet, 3, 102);
  services.spyGroupOfChannel(ethernet, 9, 102);
  EXPECT_STREQ(found.name, "rear");
}

}  // namespace
}  // namespace LoggerServicesTest
