/*
 * Builds small mappings from bus and source channel to target channel and checks how they are
 * looked up, copied and shifted. A message id is first turned into a bus, and the list of that bus
 * is then searched for the source channel, so related ids share one list. Start offsets rewrite
 * the sources in place, which changes what later lookups find, while the targets stay as they
 * were.
 */
#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"

#include <gtest/gtest.h>

#include <vector>

#include "messages/core/MessageIds.h"

namespace ChannelMappingTest {

namespace {

// Sources of one bus in list order.
std::vector<int> sources(const ChannelMapping& mapping, busid_t bus) {
  std::vector<int> out;
  // A bus that is not in the map yields an empty vector.
  const auto it = mapping.getMappings().find(bus);
  if (it != mapping.getMappings().end())
    for (const ChannelMapping::Entry& e : it->second) out.push_back(e.source);
  return out;
}

}  // namespace

TEST(ChannelMapping, BusOfEachMessageId) {
  const struct {
    uint16_t id;
    int bus;  // -1: none
  } cases[] = {
      {MSGID_CAN, BUSID_CAN},         {MSGID_CAN_EXT, BUSID_CAN},          {MSGID_SERIAL, BUSID_SERIAL},
      {MSGID_ETHERNET_RX, BUSID_ETHERNET}, {MSGID_ETHERNET_TX, BUSID_ETHERNET}, {MSGID_FLEXRAY, BUSID_FLEXRAY},
      {MSGID_FLEXRAY_EXT, BUSID_FLEXRAY}, {MSGID_LIN, BUSID_LIN},          {MSGID_MII, BUSID_MII},
      {MSGID_PHY_STATUS, BUSID_MII},  {MSGID_PHY_STATUS_EXT, BUSID_MII},   {MSGID_ANALOG, BUSID_ANALOG},
      {MSGID_GPIO, BUSID_GPIO},       {MSGID_CCP_CRO, BUSID_CCP_XCP},      {MSGID_CCP_DTO, BUSID_CCP_XCP},
      {MSGID_XCP, BUSID_CCP_XCP},     {MSGID_ECU_LOG, BUSID_CCP_XCP},      {MSGID_TTY, -1},
      {MSGID_MOST150, -1},            {MSGID_GPS, -1},                     {0xFFFF, -1},
  };
  // With an entry for source 0 on each bus id up to BUSID_WAKEUPLINE, a failed lookup can only
  // mean that the message id has no bus.
  ChannelMapping all;
  for (int bus = 0; bus <= BUSID_WAKEUPLINE; ++bus) all.addMapping(static_cast<busid_t>(bus), 0, 1);
  for (const auto& c : cases) {
    const auto bus = ChannelMapping::busOfMessage(c.id);
    EXPECT_EQ(bus ? static_cast<int>(*bus) : -1, c.bus) << c.id;
    EXPECT_EQ(all.hasMappingForMessage(c.id), c.bus != -1) << c.id;
    ChannelMapping::Entry entry{};
    EXPECT_EQ(all.findMappingForMessage(c.id, 0, entry), c.bus != -1) << c.id;
  }
}

TEST(ChannelMapping, LookUpFirstEntryOfItsBus) {
  ChannelMapping mapping;
  EXPECT_FALSE(mapping.hasMappingForMessage(MSGID_CAN));
  mapping.addMapping(BUSID_CAN, 2, 7);
  mapping.addMapping(BUSID_CAN, 2, 9);
  mapping.addMapping(BUSID_LIN, 2, 4);
  ChannelMapping::Entry entry{};
  // MSGID_CAN_EXT leads to the same list as MSGID_CAN, where source 2 stands twice, with targets 7
  // and 9.
  ASSERT_TRUE(mapping.findMappingForMessage(MSGID_CAN_EXT, 2, entry));
  EXPECT_EQ(entry.bus, BUSID_CAN);
  EXPECT_EQ(entry.target, 7) << "the earlier entry wins";
  EXPECT_FALSE(mapping.findMapping(BUSID_CAN, 3, entry));
  EXPECT_FALSE(mapping.findMappingForMessage(MSGID_FLEXRAY_EXT, 2, entry)) << "no FlexRay list";
  EXPECT_FALSE(mapping.findMappingForMessage(MSGID_TTY, 2, entry));
  ASSERT_TRUE(mapping.findMapping(BUSID_LIN, 2, entry));
  EXPECT_EQ(entry.target, 4);
}

TEST(ChannelMapping, AssignDropsEmptyLists) {
  ChannelMapping source;
  source.addMapping(BUSID_CAN, 1, 2);
  ChannelMapping withEmpty;
  withEmpty.assign(source);
  EXPECT_TRUE(withEmpty.hasMappingForMessage(MSGID_CAN));

  // The LIN entry is there to be lost: a merge would leave it beside the copied CAN entry.
  ChannelMapping target;
  target.addMapping(BUSID_LIN, 5, 6);
  target.assign(withEmpty);
  EXPECT_FALSE(target.hasMappingForMessage(MSGID_LIN)) << "assign replaces, it does not merge";
  EXPECT_EQ(sources(target, BUSID_CAN), std::vector<int>{1});
}

TEST(ChannelMapping, StartOffsetsShiftSources) {
  ChannelMapping mapping;
  mapping.addMapping(BUSID_ETHERNET, 1, 11);
  mapping.addMapping(BUSID_ETHERNET, 99, 12);
  mapping.addMapping(BUSID_ETHERNET, 101, 13);
  mapping.addMapping(BUSID_ETHERNET, 254, 14);
  mapping.addMapping(BUSID_CAN, 250, 1);
  mapping.addMapping(BUSID_MOST150, 3, 1);
  mapping.addMapping(BUSID_TTY, 3, 1);
  mapping.addMapping(BUSID_MII, 3, 1);

  ChannelMapping unchanged;
  unchanged.assign(mapping);
  // The shift is the offset minus 1, so a new record, all ones, shifts nothing. The 0 for CAN is
  // stored as 1 and has the same effect.
  ChannelStartOffsets ones;
  ones.setCANOffset(0);
  unchanged.applyStartOffsets(ones);
  for (busid_t bus : {BUSID_ETHERNET, BUSID_CAN, BUSID_MII}) EXPECT_EQ(sources(unchanged, bus), sources(mapping, bus));

  ChannelStartOffsets offsets;
  offsets.setEthernetOffset(5);
  offsets.setEthernetFPGAEOffset(3);
  offsets.setCANOffset(10);
  offsets.setTTYOffset(4);
  offsets.setMIIOffset(2);
  mapping.applyStartOffsets(offsets);
  // Sources 1 and 99 use the Ethernet offset and move by 5 - 1 = 4, giving 5 and 103. Sources 101
  // and 254 use the FPGAE offset and move by 3 - 1 = 2: 101 gives 103, and 254 gives 256, which
  // wraps to 0 in eight bits.
  EXPECT_EQ(sources(mapping, BUSID_ETHERNET), (std::vector<int>{5, 103, 103, 0}));
  EXPECT_EQ(sources(mapping, BUSID_CAN), std::vector<int>{3}) << "250 + 9 wraps";
  EXPECT_EQ(sources(mapping, BUSID_MOST150), std::vector<int>{3});
  EXPECT_EQ(sources(mapping, BUSID_TTY), std::vector<int>{3}) << "TTY is not shifted";
  EXPECT_EQ(sources(mapping, BUSID_MII), std::vector<int>{4});
  ChannelMapping::Entry entry{};
  // The shift has made two entries with source 103; the one that was 99 comes first in the list
  // and is found.
  ASSERT_TRUE(mapping.findMapping(BUSID_ETHERNET, 103, entry));
  EXPECT_EQ(entry.target, 12) << "targets keep their numbers";
}

}  // namespace ChannelMappingTest
