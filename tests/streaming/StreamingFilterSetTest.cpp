// Per-bus streaming filters and the channel activation, tested on decoded records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StreamingRecords.h"
#include "device/base/Channel.h"
#include "messages/core/BusTypeNames.h"
#include "streaming/StreamingFilterSet.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

using namespace streamtest;

class StreamingFilters : public ::testing::Test {
 protected:
  StreamingFilters() { registerStreamingMessageTypes(); }

  bool passes(const Bytes& bytes) const {
    const std::unique_ptr<MessageBase> message = decode(bytes);
    EXPECT_NE(message, nullptr);
    EXPECT_NE(message->getMessageId(), MSGID_INVALID) << "record not decoded";
    return filters.passes(*message);
  }

  StreamingFilterSet filters;
};

TEST_F(StreamingFilters, WithoutFiltersEveryMessagePasses) {
  for (const Bytes& bytes : {canRecord(1, 5), linRecord(0, 1), flexRayRecord(0, 10, 3), most25Record(0, 1, 2),
                             ethernetRecord(0, "x"), serialRecord(0, "y"), miiRecord(0, "z")})
    EXPECT_TRUE(passes(bytes));
  EXPECT_FALSE(filters.hasAnyFilter());
}

TEST_F(StreamingFilters, IdentifierFiltersNarrowTheirChannelOnly) {
  filters.addCANIdFilter(1, 0x123);
  EXPECT_TRUE(passes(canRecord(2, 0x555)));
  EXPECT_TRUE(passes(canRecord(1, 0x123)));
  EXPECT_FALSE(passes(canRecord(1, 0x124)));
  // The only identifier gone: the channel passes everything again, the entry stays.
  filters.removeCANIdFilter(1, 0x123);
  EXPECT_TRUE(filters.hasAnyFilter());
  EXPECT_TRUE(passes(canRecord(1, 0x124)));

  // LIN identifiers are the low six bits of the identifier byte.
  filters.addLINIdFilter(0, 5);
  EXPECT_TRUE(passes(linRecord(0, 0x45)));
  EXPECT_FALSE(passes(linRecord(0, 0x06)));
}

TEST_F(StreamingFilters, ClearingTakesOneChannelOrAllOfTheBus) {
  filters.addCANIdFilter(1, 1);
  filters.addCANIdFilter(2, 1);
  filters.clearCANIdFilters(0xFF);
  EXPECT_TRUE(passes(canRecord(1, 9)));
  EXPECT_TRUE(passes(canRecord(2, 9)));
  EXPECT_FALSE(filters.hasAnyFilter());

  // Text filters: 255 names channel 255, -1 every channel.
  filters.addEthernetTextFilter(255, "abc");
  filters.addEthernetTextFilter(3, "abc");
  filters.clearEthernetFilters(255);
  EXPECT_TRUE(passes(ethernetRecord(255, "zzz")));
  EXPECT_FALSE(passes(ethernetRecord(3, "zzz")));
  filters.clearEthernetFilters(-1);
  EXPECT_TRUE(passes(ethernetRecord(3, "zzz")));
  EXPECT_FALSE(filters.hasAnyFilter());
}

TEST_F(StreamingFilters, FlexRayFramesPassInTheirCyclesOnly) {
  filters.addFlexRayFrameIdFilter(0, 10, 1, 4);
  for (uint8_t cycle : {1, 5, 9, 61}) EXPECT_TRUE(passes(flexRayRecord(0, 10, cycle))) << int(cycle);
  for (uint8_t cycle : {0, 2, 4, 8}) EXPECT_FALSE(passes(flexRayRecord(0, 10, cycle))) << int(cycle);
  // A frame without a timing of its own fails; another channel has no filter.
  EXPECT_FALSE(passes(flexRayRecord(0, 11, 1)));
  EXPECT_TRUE(passes(flexRayRecord(1, 11, 1)));
  // A later entry of the cycle table can take a cycle the frame's own does not.
  filters.addFlexRayFrameIdFilter(1, 12, 2, 4);
  EXPECT_FALSE(passes(flexRayRecord(0, 10, 2)));  // entry 12 fits cycle 2, but frame 10's code is not listed
  // A second add of the frame replaces its timing; removal keeps the timing.
  filters.addFlexRayFrameIdFilter(0, 10, 2, 4);
  EXPECT_TRUE(passes(flexRayRecord(0, 10, 6)));
  filters.removeFlexRayFrameIdFilter(0, 10, 2, 4);
  EXPECT_FALSE(passes(flexRayRecord(0, 10, 6)));
  // A repetition of 0 is refused.
  filters.clearFlexRayFrameIdFilters(0xFF);
  filters.addFlexRayFrameIdFilter(0, 20, 0, 0);
  EXPECT_FALSE(filters.hasAnyFilter());
}

TEST_F(StreamingFilters, MostAddressFiltersBySourceTargetOrPair) {
  filters.addMOSTCtrlFilter(0xFFFF, 0xFFFF);
  EXPECT_FALSE(filters.hasAnyFilter());
  filters.addMOSTCtrlFilter(0x100, 0xFFFF);
  EXPECT_TRUE(passes(most25Record(0, 0x100, 0x222)));
  EXPECT_FALSE(passes(most25Record(0, 0x101, 0x222)));
  // Data messages pass while no data filter is set; status and Ethernet packets always.
  EXPECT_TRUE(passes(most25Record(1, 0x101, 0x222)));
  EXPECT_TRUE(passes(most25Record(240, 0, 0)));
  EXPECT_TRUE(passes(most150Record(2, 0, 0x222)));
  EXPECT_FALSE(passes(most150Record(0, 0x101, 0x222)));

  filters.addMOSTDataFilter(0x0172, 0x0100);
  EXPECT_TRUE(passes(most25Record(1, 0x0172, 0x0100)));
  EXPECT_FALSE(passes(most25Record(1, 0x0172, 0x0101)));
  filters.addMOSTDataFilter(0xFFFF, 0x0300);
  EXPECT_TRUE(passes(most25Record(1, 0x0001, 0x0300)));
  filters.clearMOSTDataFilters();
  filters.clearMOSTCtrlFilters();
  EXPECT_FALSE(filters.hasAnyFilter());
}

TEST_F(StreamingFilters, TextFiltersLookForTheirStringsInTheTextLine) {
  // The frame's bytes in the line are lower-case hex with blanks: case matters.
  filters.addEthernetTextFilter(0, "CA FE");
  EXPECT_FALSE(passes(ethernetRecord(0, "\xCA\xFE")));
  filters.addEthernetTextFilter(0, "ca fe");
  EXPECT_TRUE(passes(ethernetRecord(0, "\xCA\xFE")));
  EXPECT_FALSE(passes(ethernetRecord(0, "\x01\x02")));
  // Other buses keep their own filters: MII and serial pass, whatever MOST filters there are.
  filters.addMOSTCtrlFilter(1, 2);
  EXPECT_TRUE(passes(miiRecord(0, "\x01")));
  EXPECT_TRUE(passes(serialRecord(0, "plain")));
  filters.addSerialTextFilter(0, "");
  EXPECT_TRUE(passes(serialRecord(0, "plain")));  // the empty string is in every text
  filters.removeSerialTextFilter(0, "");
  filters.addSerialTextFilter(0, "xyz");
  EXPECT_FALSE(passes(serialRecord(0, "plain")));
  filters.addSerialTextFilter(0, nullptr);  // ignored
  filters.removeSerialTextFilter(0, "xyz");
  EXPECT_TRUE(passes(serialRecord(0, "plain")));
}

TEST_F(StreamingFilters, MessagesOfAnotherMainboardPassEveryBusFilter) {
  filters.addCANIdFilter(1, 0x123);
  std::unique_ptr<MessageBase> message = decode(canRecord(1, 0x999));
  EXPECT_FALSE(filters.passes(*message));
  message->setModuleIndex(7);
  EXPECT_TRUE(filters.passes(*message));
}

TEST_F(StreamingFilters, ChannelActivationIsKeyedByTheChannelsKey) {
  Channel can(BUSID_CAN, 2, 0, "CAN");
  can.setMainboardNumber(26, false);
  EXPECT_FALSE(filters.isChannelSelected(can));
  filters.setChannelActivated(can.getUniqueKey(), true);
  EXPECT_TRUE(filters.isChannelSelected(can));
  // A copy of the set keeps it, and a change of the copy leaves the original.
  StreamingFilterSet copy = filters;
  copy.setChannelActivated(can.getUniqueKey(), false);
  EXPECT_FALSE(copy.isChannelSelected(can));
  EXPECT_TRUE(filters.isChannelSelected(can));
  // Activation is no bus filter.
  EXPECT_FALSE(filters.hasAnyFilter());
}

}  // namespace
