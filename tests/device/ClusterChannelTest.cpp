// The cluster's channel numbering: the members' rows of the cluster table, the offsets of the
// cluster image's channels, and cluster start-up ids mapped back to the members' own ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/base/ChannelTypeCodes.h"
#include "device/ClusterTestSupport.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"
#include "support/LogCapture.h"

namespace ClusterChannelTest {
namespace {

using clustertest::OfflineCluster;

// The twelve per-bus offsets in the order ChannelStartOffsets and the table list them.
struct Offsets {
  // The test tables fill this struct by position, so the field order is part of the contract: {9,
  // 0, ...} means CAN 9. Moving a field here without changing rowOffsets and the case tables would
  // compare the wrong buses with each other.
  int32_t can, lin, serial, ethernet, analog, gpio, fpga, camera, flexRay, ccpXcp, tty, mii;
};

// Writes through the reference, so the image that owns the offsets changes. All twelve are set on
// each call, which leaves nothing over from an earlier case on the same member.
void setOffsets(ChannelStartOffsets& o, const Offsets& v) {
  o.setCANOffset(v.can);
  o.setLINOffset(v.lin);
  o.setSerialOffset(v.serial);
  o.setEthernetOffset(v.ethernet);
  o.setAnalogOffset(v.analog);
  o.setGpioOffset(v.gpio);
  o.setEthernetFPGAEOffset(v.fpga);
  o.setCameraOffset(v.camera);
  o.setFlexRayOffset(v.flexRay);
  o.setCCPXCPOffset(v.ccpXcp);
  o.setTTYOffset(v.tty);
  o.setMIIOffset(v.mii);
}

// Flattens the named columns into the order of Offsets, so that a row can be compared with a plain
// list. In a failure message, position 6 (counted from 0) is therefore EthernetFPGAEOffset.
std::vector<int32_t> rowOffsets(const QLXTblEntry& e) {
  return {e.CANOffset,          e.LINOffset,    e.SerialOffset,  e.EthernetOffset,
          e.AnalogOffset,       e.GpioOffset,   e.EthernetFPGAEOffset, e.CameraOffset,
          e.FlexRayOffset,      e.CCPXCPOffset, e.TTYOffset,     e.MIIOffset};
}

// Both the channel type and the sub kind are derived from the one chType code, so a case cannot
// pair them wrongly. The default offset 1 differs from the offsets the rows below assign, which
// shows whether a calculation touched the channel.
Channel channelOf(int32_t chType, uint8_t index, uint32_t mainboardNumber, const std::string& name,
                  int32_t offset = 1) {
  Channel c(chTypeToChannelType(chType), index, chTypeToSubKind(chType), name);
  c.setMainboardNumber(mainboardNumber, false);
  c.setOffset(offset);
  return c;
}

// Two offline members, 21 and 22, each with the whole test configuration.
class ClusterChannels : public ::testing::Test {
 protected:
  // Must stay declared before device_: members are initialised in declaration order, and device_
  // is bound to what cluster_ returns. Index 0 is member 21, index 1 is member 22.
  OfflineCluster cluster_{{{"21", "4.2.0.901", {{2, "a.qdt"}}}, {"22", "4.2.0.901", {{2, "b.qdt"}}}}};
  QLXDeviceInterface& device_ = cluster_.device();
};

// ---- rows of the cluster table ------------------------------------------------------------------

TEST_F(ClusterChannels, RowsCarryTheMembersOffsetsOnlyWhenConfigured) {
  struct Case {
    const char* name;
    Offsets image;
    std::vector<int32_t> row;
  };
  // An offset of 0 in the image is expected as 1 in the row, so {9, 0, 0, ...} gives 9 followed by
  // eleven ones. The last case uses a different number for each column, so two swapped columns
  // show up.
  const std::vector<Case> cases = {
      {"all ones", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, std::vector<int32_t>(12, 1)},
      {"zeros and ones are no offsets", {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, std::vector<int32_t>(12, 1)},
      {"Ethernet 0, CAN 9", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"every column its own", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
  };
  // The member is shared by all cases, but its offsets are rewritten and the table is new each
  // time, so exactly one row is expected per round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLXMember& member = cluster_.member(1);
    setOffsets(member.getDeviceImage()->getChannelStartOffsets(), c.image);
    QLXRdbMerger merger(cluster_.dir().file("unused.sqlite"));
    QLXTbl table;
    device_.addMemberToQLXTbl(member, false, merger, table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].Mainboardnumber, 22);
    EXPECT_EQ(table[0].Name, member.getDeviceImage()->getLoggerName());
    EXPECT_EQ(table[0].IP, "1.2.3.2");
    EXPECT_EQ(rowOffsets(table[0]), c.row);
  }
}

TEST_F(ClusterChannels, RowsFollowTheCallsAndShiftTheMembersChannelMapping) {
  KRNXDeviceImage& image = *cluster_.member(0).getDeviceImage();
  // Held by value, not by reference: addMemberToQLXTbl changes the image's mapping, and the
  // comparison below needs the state from before that.
  const auto before = image.getChannelMapping(0).getMappings();
  ASSERT_FALSE(before.empty()) << "the test configuration maps channels";
  // Only CAN gets an offset other than 1, so any other bus that moves is an error.
  setOffsets(image.getChannelStartOffsets(), {9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});

  QLXRdbMerger merger(cluster_.dir().file("unused.sqlite"));
  QLXTbl table;
  device_.addMemberToQLXTbl(cluster_.member(0), false, merger, table);
  device_.addMemberToQLXTbl(cluster_.member(1), false, merger, table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].Mainboardnumber, 21);
  EXPECT_EQ(table[1].Mainboardnumber, 22);

  // CAN sources move up by the offset minus 1; the targets stay.
  const auto after = image.getChannelMapping(0).getMappings();
  // The sizes are asserted first because the loop below indexes the new entries with positions
  // taken from the old ones.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [bus, entries] : before) {
    ASSERT_EQ(after.at(bus).size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      // 8 is the CAN offset 9 set above minus 1; an offset of 1 means no shift.
      const int shift = bus == BUSID_CAN ? 8 : 0;
      // The sum is computed as int and cut back to eight bits, so a source of 250 would be
      // expected as 258 - 256 = 2. Printing the bus through int shows it as a number.
      EXPECT_EQ(after.at(bus)[i].source, static_cast<uint8_t>(entries[i].source + shift)) << int(bus);
      EXPECT_EQ(after.at(bus)[i].target, entries[i].target);
    }
  }
}

// ---- offsets of the cluster image's channels ------------------------------------------------------

TEST_F(ClusterChannels, EveryChannelTakesItsBusColumnFromItsMembersRow) {
  QLXTblEntry row;
  row.Mainboardnumber = 21;
  row.CANOffset = 9;
  row.LINOffset = 3;
  row.SerialOffset = 4;
  row.EthernetOffset = 5;
  row.EthernetFPGAEOffset = 17;
  row.FlexRayOffset = 6;
  row.AnalogOffset = 7;
  row.GpioOffset = 8;
  row.CameraOffset = 10;
  row.CCPXCPOffset = 11;
  row.TTYOffset = 12;
  row.MIIOffset = 13;
  QLXTbl table{row};

  struct Case {
    const char* name;
    Channel channel;
    int32_t offset;
  };
  // Ethernet has two columns, chosen by the channel index: 98 still takes EthernetOffset (5),
  // while 99 and 100 take EthernetFPGAEOffset (17). Kinds without a column, and channels whose
  // mainboard number has no row, start with an offset of their own and must still have it
  // afterwards.
  const std::vector<Case> cases = {
      {"CAN", channelOf(CH_CAN, 0, 21, "c"), 9},
      {"LIN", channelOf(CH_LIN, 1, 21, "l"), 3},
      {"serial", channelOf(CH_SERIAL, 0, 21, "s"), 4},
      {"Ethernet 98", channelOf(CH_ETHERNET, 98, 21, "e98"), 5},
      {"Ethernet 99", channelOf(CH_ETHERNET, 99, 21, "e99"), 17},
      {"Ethernet 100", channelOf(CH_ETHERNET, 100, 21, "e100"), 17},
      {"FlexRay", channelOf(CH_FLEXRAY, 0, 21, "f"), 6},
      {"analog", channelOf(CH_ANALOG_IN, 0, 21, "a"), 7},
      {"digital", channelOf(CH_DIGITAL_IN, 0, 21, "d"), 8},
      {"camera", channelOf(CH_CAMERA, 0, 21, "cam"), 10},
      {"CCP/XCP", channelOf(CH_CCPXCP, 0, 21, "x"), 11},
      {"TTY", channelOf(CH_TTY, 0, 21, "t"), 12},
      {"MII", channelOf(CH_MII, 0, 21, "m"), 13},
      {"GPS keeps its offset", channelOf(CH_GPS, 0, 21, "g", 5), 5},
      {"MOST keeps its offset", channelOf(CH_MOST150_CTRL, 0, 21, "most", 4), 4},
      {"no row: keeps its offset", channelOf(CH_CAN, 0, 99, "other", 3), 3},
  };
  // A reference into the cluster image, so the offsets written by the calculation are visible
  // here. It is emptied first so that channel i belongs to case i.
  ChannelList& channels = device_.getClusterImage().getChannelList();
  channels.clear();
  for (const Case& c : cases) channels.push_back(c.channel);

  // Has to exist before the calculation runs, since the message about mainboard 99 is logged
  // during it.
  testsupport::LogCapture log;
  device_.calculateChannelOffsets(table);
  ASSERT_EQ(channels.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(channels[i].getOffset(), cases[i].offset) << cases[i].name;
  EXPECT_TRUE(log.contains("No entry found for 99"));
  // The caller's table is a copy: the row it passed is untouched.
  EXPECT_EQ(table[0].CANOffset, 9);
}

TEST_F(ClusterChannels, ATestToolTwinGetsTheSameOffsetAsItsChannel) {
  QLXTblEntry row;
  row.Mainboardnumber = 22;
  row.SerialOffset = 6;
  // Copied into both the channel list and the second tool while its offset is still 1, so a 6 in
  // the tool can only come from the calculation.
  const Channel serial = channelOf(CH_SERIAL, 1, 22, "Tool");
  device_.getClusterImage().getChannelList().assign({serial, channelOf(CH_SERIAL, 2, 22, "Other")});
  TesttoolsChannelList& tools = device_.getClusterImage().getTesttoolsChannelList();
  tools.clear();
  // A tool on another member's channel of the same number and name is no twin.
  tools.emplace_back(channelOf(CH_SERIAL, 1, 21, "Tool"), 1, 2, "pseudo", 0x100, 0, "", "", 0, 0, 0);
  tools.emplace_back(serial, 7, 8, "pseudo", 0x100, 0, "", "", 0, 0, 0);

  device_.calculateChannelOffsets(QLXTbl{row});
  EXPECT_EQ(tools[1].channelValue().getOffset(), 6);
  EXPECT_EQ(tools[0].channelValue().getOffset(), 1);
  // The neighbouring serial channel has no tool and still gets the row's offset.
  EXPECT_EQ(device_.getClusterImage().getChannelList()[1].getOffset(), 6);
}

// ---- fake start-up comments ------------------------------------------------------------------------

TEST(ClusterFakeComment, ParsesTheMemberAndItsStartUpId) {
  struct Case {
    std::string comment;
    bool ok;
    int32_t mainboardNumber;
    uint64_t startupId;
  };
  // The member number is the field directly before "|FAKE|", and it needs a bar in front of it:
  // "x|471|FAKE|..." parses, "471|FAKE|..." does not. Reading stops at the first character that is
  // no digit, so "12ab" gives 12 and "5tail" gives 5. Both ends of the ranges are covered:
  // 2147483647 + 1 and the largest uint64_t + 1 are refused.
  const std::vector<Case> cases = {
      {"x|471|FAKE|OriginalStartupId:815", true, 471, 815},
      {"x|471|FAKE|", false, 0, 0},
      {"471|FAKE|OriginalStartupId:815", false, 0, 0},
      {"|FAKE|OriginalStartupId:815", false, 0, 0},
      {"no marker at all", false, 0, 0},
      // The member's own text may hold "|" and ":".
      {"12|3:|471|FAKE|OriginalStartupId:815", true, 471, 815},
      {"a|b:c|9|FAKE|x:y|OriginalStartupId:1", true, 9, 1},
      // Signs and blanks; text without digits reads as 0.
      {"x| -7|FAKE|OriginalStartupId: +9", true, -7, 9},
      {"x|abc|FAKE|OriginalStartupId:5", true, 0, 5},
      {"x|12ab|FAKE|OriginalStartupId:5tail", true, 12, 5},
      {"x|1|FAKE|OriginalStartupId:18446744073709551615", true, 1, std::numeric_limits<uint64_t>::max()},
      {"x|-2147483648|FAKE|OriginalStartupId:1", true, std::numeric_limits<int32_t>::min(), 1},
      // Numbers out of range are refused, not wrapped.
      {"x|2147483648|FAKE|OriginalStartupId:1", false, 0, 0},
      {"x|99999999999999999999999|FAKE|OriginalStartupId:1", false, 0, 0},
      {"x|1|FAKE|OriginalStartupId:18446744073709551616", false, 0, 0},
      {"x|1|FAKE|OriginalStartupId:-1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // Fresh for each case, so a result left from the previous comment cannot satisfy the check.
    int32_t mainboardNumber = 0;
    uint64_t startupId = 0;
    EXPECT_EQ(QLXDeviceInterface::parseFakeEventComment(c.comment, mainboardNumber, startupId), c.ok);
    // After a refusal the outputs are not compared; the zeros in those cases are only fillers.
    if (c.ok) {
      EXPECT_EQ(mainboardNumber, c.mainboardNumber);
      EXPECT_EQ(startupId, c.startupId);
    }
  }
}

// ---- start-up ids of the members ----------------------------------------------------------------------

RdbEvent eventOf(uint64_t id, eventid_t type, const std::string& comment) {
  // The time is derived from the id (id 10 gives 1010), so events with rising ids also have rising
  // times.
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  e.EventTimeUTC = 1000 + id;
  e.Comment = comment;
  return e;
}

TEST_F(ClusterChannels, ClusterStartUpsMapToTheMembersOwnIdsInRequestOrder) {
  const RdbEventTbl events = {
      eventOf(10, EVENT_INFO, "start|22|FAKE|OriginalStartupId:7"),
      eventOf(11, EVENT_STARTUP, "x|21|FAKE|OriginalStartupId:99"),  // not a copy: skipped
      eventOf(12, EVENT_INFO, "a|b:c|21|FAKE|OriginalStartupId:3"),
      eventOf(13, EVENT_INFO, "plain info"),
      eventOf(14, EVENT_INFO, "broken OriginalStartupId:4"),
      eventOf(20, EVENT_INFO, "again|21|FAKE|OriginalStartupId:40"),
      eventOf(21, EVENT_INFO, "x|471|FAKE|OriginalStartupId:815"),
      eventOf(30, EVENT_INFO, "outside|21|FAKE|OriginalStartupId:50"),
  };
  device_.getClusterRdb().setTables(RdbTraceBlockTbl{}, events, RdbTraceSummaryTbl{}, QLXTbl{});

  testsupport::LogCapture log;
  // The later ids are requested first, so request order and id order differ. Both ends of a span
  // count: event 21 is the end of the first span and still produces the log line checked below.
  // Span 20 to 21 yields id 40 for member 21; span 10 to 14 yields 7 for member 22 and then 3 for
  // member 21. Event 30 lies in neither span.
  const QLXDeviceInterface::MemberSpanLists found = device_.calculateSectionsStartIdOnQLXDevices(
      {DataSpan{DataSpan::kIdRange, 20, 21, 0}, DataSpan{DataSpan::kIdRange, 10, 14, 0}});

  // One entry per member, members in list order, ids in request order.
  ASSERT_EQ(found.size(), 2u);
  // Compares addresses: the result points at the cluster's own members, not at copies.
  EXPECT_EQ(found[0].first, &cluster_.member(0));
  EXPECT_EQ(found[1].first, &cluster_.member(1));
  std::vector<uint64_t> first;
  for (const DataSpan& s : found[0].second) {
    EXPECT_EQ(s.type, DataSpan::kIdRange);
    // The member's id is carried in start alone; end stays 0 although the type is an id range.
    EXPECT_EQ(s.end, 0u);
    first.push_back(s.start);
  }
  // Member 21 has 40 before 3 because its span was requested first; sorting by id would give 3,
  // 40.
  EXPECT_EQ(first, (std::vector<uint64_t>{40, 3}));
  ASSERT_EQ(found[1].second.size(), 1u);
  EXPECT_EQ(found[1].second[0].start, 7u);
  // No member has number 471, so that event is logged and adds no entry, while the others are
  // still mapped.
  EXPECT_TRUE(log.contains("Found invalid mbnr471"));
}

TEST_F(ClusterChannels, NoStartUpInTheSpansGivesAnEmptyMap) {
  // The comment is well formed and names an existing member, so only its id, 5, keeps it out of
  // the span 6 to 9.
  device_.getClusterRdb().setTables(RdbTraceBlockTbl{}, RdbEventTbl{eventOf(5, EVENT_INFO, "x|21|FAKE|OriginalStartupId:1")},
                                    RdbTraceSummaryTbl{}, QLXTbl{});
  EXPECT_TRUE(device_.calculateSectionsStartIdOnQLXDevices({DataSpan{DataSpan::kIdRange, 6, 9, 0}}).empty());
  // An empty request gives an empty result too; it does not stand for all events.
  EXPECT_TRUE(device_.calculateSectionsStartIdOnQLXDevices({}).empty());
}

}  // namespace
}  // namespace ClusterChannelTest
