/*
 * Tests how two bus load records, BusLoadMessage and BusLoadExtMessage, are decoded, printed,
 * compared and written back to bytes. Small builders put payloads together byte by byte,
 * buildRecord puts the header in front, and the class under test decodes the result, so that its
 * members, its text line and its rewritten bytes can be held against known values. Parameterised
 * cases carry the field and text checks, while separate tests cover refused records, equality,
 * channel shifts and writing into buffers that are too small. The two classes number the MOST
 * rings differently: MOST150 is bus 8 in the extended record but source 7 in the plain one, and
 * MOST50 is 9 and 8.
 */
#include "messages/buslevel/BusLoadMessage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "MessageTestCodec.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"

namespace BusLoadMessageTest {

using namespace msgtest;

namespace {

// Needs more than 32 bits, so a time stamp cut on reading or writing would show in the
// comparisons.
constexpr uint64_t kTime = 1'781'529'502'123'456;

// ---- extended record

Bytes extSingle(uint8_t kind, uint8_t bus, uint8_t channel, uint8_t unit, uint32_t value) {
  // Eight payload bytes: four single bytes, then the 32-bit value. With the 12 header bytes that
  // the length value counts, such a record has length 20.
  Bytes b{kind, bus, channel, unit};
  append32(b, value);
  return b;
}

// The kind byte is fixed at 1. The reserved byte sits where the single-value layout has its unit,
// and the four values bring the payload to 20 bytes.
Bytes extFour(uint8_t bus, uint8_t channel, uint8_t reserved, const std::array<uint32_t, 4>& values) {
  Bytes b{1, bus, channel, reserved};
  for (uint32_t v : values) append32(b, v);
  return b;
}

// Kind 2: the four counts 1-4, for MOST150 the MEP counts 5 and 6 and, when given, the
// streaming word.
Bytes extMost(uint8_t bus, uint8_t status, bool mepCounts, int32_t streamingWord = -1) {
  // The status takes the third byte, where the other kinds keep their channel; the shift test
  // below relies on this.
  Bytes b{2, bus, status, 0};
  // Ascending counts give each field its own value, so two swapped fields cannot pass. The payload
  // is 20 bytes with four counts and 28 with six.
  for (uint32_t v = 1; v <= (mepCounts ? 6u : 4u); ++v) append32(b, v);
  // A negative argument means no word at all. The parameter is wider than the word so that 0 and
  // 0xFFFF both remain usable as real values.
  if (streamingWord >= 0) append16(b, static_cast<uint16_t>(streamingWord));
  return b;
}

// The expected message comes from the public constructors, so a case also shows that decoding and
// constructing lead to equal members.
struct ExtCase {
  const char* name;
  Bytes payload;
  BusLoadExtMessage expected;  // every member is compared through equals
  const char* body;
};

class BusLoadExtDecode : public ::testing::TestWithParam<ExtCase> {};

// Runs once per ExtCase: decode, compare members, compare text, write back.
TEST_P(BusLoadExtDecode, FieldsTextAndBytesBack) {
  const ExtCase& c = GetParam();
  const auto message = decode(&BusLoadExtMessage::create, buildRecord(MSGID_BUSLOADEXT, kTime, c.payload, 0x0A0B));
  // The cast to a reference throws on a wrong class, which ends the test there instead of going on
  // with a null pointer.
  const auto& load = dynamic_cast<const BusLoadExtMessage&>(*message);
  EXPECT_TRUE(load.equals(c.expected)) << printed(load);
  // Time stamp and flag word are checked on their own because equals leaves both out.
  EXPECT_EQ(load.getTimeStamp(), kTime);
  EXPECT_EQ(load.getFlagWord(), 0x0A0B);
  EXPECT_EQ(lineBody(load), c.body);
  // Written back as it came: reserved bytes, a missing streaming word, bytes behind the layout.
  EXPECT_EQ(load.getLength(), 12 + c.payload.size());
  // Compares whole records, so a byte that no member exposes, such as the reserved 0x7F, must
  // survive reading and writing too.
  EXPECT_EQ(written(load), buildRecord(MSGID_BUSLOADEXT, kTime, c.payload, 0x0A0B));
}

// Mirrors extMost: the counts are 1 to 6, and the last two are zero for rings whose record ends
// after four. The defaults for channels and size are what a record without a streaming word must
// decode to.
BusLoadExtMessage mostExpected(int32_t bus, uint8_t status, bool mepCounts, uint16_t channels = 0, uint16_t size = 0) {
  return BusLoadExtMessage(kTime, bus, status, 1, 2, 3, 4, mepCounts ? 5 : 0, mepCounts ? 6 : 0, channels, size);
}

// Covers the kinds 0 to 4. Values up to 0xFFFFFFFB print as numbers with their unit; the four
// above it print as unknown, N/C, OFF and ERROR, without a unit. The streaming word holds the
// channel count in its upper 6 bits and the size in its lower 10: 0x0C05 gives 0x0C05 >> 10 = 3
// and 0x0C05 & 0x3FF = 5, and 0xFFFF gives 63 and 1023. GoogleTest needs the case names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BusLoadExtDecode,
    ::testing::Values(
        ExtCase{"PercentOnCan", extSingle(0, 1, 0, 1, 57), BusLoadExtMessage(kTime, 1, 0, 1, 57, BL_STD),
                "  BUS LOAD    | [STD] bus = CAN, channel=0, 57 %"},
        ExtCase{"StateValueHasNoUnit", extSingle(3, 11, 2, 2, 0xFFFFFFFE),
                BusLoadExtMessage(kTime, 11, 2, 2, 0xFFFFFFFE, BL_CCP_XCP_ON_CAN),
                "  BUS LOAD    | [CCP/XCPonCAN] bus = CCP_XCP, channel=2, OFF"},
        ExtCase{"LargestNumber", extSingle(4, 6, 255, 11, 0xFFFFFFFB),
                BusLoadExtMessage(kTime, 6, 255, 11, 0xFFFFFFFB, BL_XCP_ON_ETH),
                "  BUS LOAD    | [XCPonETH] bus = Ethernet, channel=255, 4294967291 GiB"},
        ExtCase{"UnitWithoutName", extSingle(0, 20, 1, 12, 5), BusLoadExtMessage(kTime, 20, 1, 12, 5, BL_STD),
                "  BUS LOAD    | [STD] bus = WakeUpLine, channel=1, 5 <unknown: 0xc>"},
        ExtCase{"FourValuesReservedByteKept", extFour(4, 3, 0x7F, {1, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFF}),
                BusLoadExtMessage(kTime, 4, 3, {1, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFF}),
                "  BUS LOAD    | [EXT] bus = FlexRay, channel=3, 1 -,unknown,N/C,ERROR"},
        ExtCase{"Most150WithStreamingWord", extMost(8, 1, true, 0x0C05), mostExpected(8, 1, true, 3, 5),
                "  BUS LOAD    | [MOST] bus = MOST150, channel=0, status = 1 (MOST_LOCK), numControlMsg = 1, "
                "bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = 6, "
                "numStreamingChannels = 3, streamingChannelsSize = 5"},
        ExtCase{"Most150FullStreamingWord", extMost(8, 0, true, 0xFFFF), mostExpected(8, 0, true, 63, 1023),
                "  BUS LOAD    | [MOST] bus = MOST150, channel=0, status = 0 (No Traffic), numControlMsg = 1, "
                "bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = 6, "
                "numStreamingChannels = 63, streamingChannelsSize = 1023"},
        // Written back without the streaming word it lacks.
        ExtCase{"Most150WithoutStreamingWord", extMost(8, 1, true), mostExpected(8, 1, true),
                "  BUS LOAD    | [MOST] bus = MOST150, channel=0, status = 1 (MOST_LOCK), numControlMsg = 1, "
                "bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4, numMEPMsg = 5, bytesMEPMsg = 6, "
                "numStreamingChannels = 0, streamingChannelsSize = 0"},
        // Other MOST rings end after the MDP counts, and their length word says so.
        ExtCase{"Most50Locks", extMost(9, 3, false), mostExpected(9, 3, false),
                "  BUS LOAD    | [MOST] bus = MOST50, channel=0, status = 3 (MOST_LOCK - MASTER_LOCK) "
                ", numControlMsg = 1, bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4"},
        ExtCase{"Most50Unlocked", extMost(9, 0, false), mostExpected(9, 0, false),
                "  BUS LOAD    | [MOST] bus = MOST50, channel=0, status = 0 (MOST_UNLOCK - MASTER_UNLOCK) "
                ", numControlMsg = 1, bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4"},
        ExtCase{"Most25NoTraffic", extMost(3, 0, false), mostExpected(3, 0, false),
                "  BUS LOAD    | [MOST] bus = MOST25, channel=0, status = 0 (No Traffic), numControlMsg = 1, "
                "bytesControlMsg = 2, numMDPMsg = 3, bytesMDPMsg = 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Renumbering a decoded record changes its channel byte and nothing else of what was read; a
// MOST ring's record has no channel byte.
TEST(BusLoadExtMessage, ShiftedRecordKeepsTheRestAsRead) {
  const std::array<uint32_t, 4> values{1, 2, 3, 4};
  auto ext = decodeAs<BusLoadExtMessage>(&BusLoadExtMessage::create,
                                         buildRecord(MSGID_BUSLOADEXT, kTime, extFour(4, 3, 0x7F, values)));
  ASSERT_NE(ext, nullptr);
  // Channel 3 becomes 5, and the reserved 0x7F next to it has to stay.
  ext->shiftChannel(2);
  EXPECT_EQ(written(*ext), buildRecord(MSGID_BUSLOADEXT, kTime, extFour(4, 5, 0x7F, values)));
  const Bytes most = buildRecord(MSGID_BUSLOADEXT, kTime, extMost(8, 1, true));
  auto ring = decodeAs<BusLoadExtMessage>(&BusLoadExtMessage::create, most);
  ASSERT_NE(ring, nullptr);
  // Were the shift applied to the third byte here as well, status 1 would turn into 3.
  ring->shiftChannel(2);
  EXPECT_EQ(written(*ring), most);
}

// Code 3 stands for a record that is too short and comes with the value 0. Code 2 stands for a
// number outside its type: the text names the type and the value is the number refused.
TEST(BusLoadExtMessage, RefusedRecords) {
  struct Case {
    const char* name;
    Bytes record;
    int code;
    const char* text;
    int value;
  };
  const Bytes kind0 = extSingle(0, 1, 0, 1, 7);
  // The limits lie right behind accepted values: kind 4 and bus 20 decode in the cases above, kind
  // 5 and bus 21 do not.
  const Case cases[] = {
      {"OneByteShortOfSingleValue", buildRecord(MSGID_BUSLOADEXT, 1, Bytes(kind0.begin(), kind0.end() - 1)), 3,
       "BusLoadExtMessage too short", 0},
      {"KindFive", buildRecord(MSGID_BUSLOADEXT, 1, extSingle(5, 1, 0, 1, 7)), 2, "blType_t", 5},
      {"BusTwentyOne", buildRecord(MSGID_BUSLOADEXT, 1, extSingle(0, 21, 0, 1, 7)), 2, "busid_t", 21},
      // A kind-1 or kind-2 record with only the single-value layout.
      {"FourValuesInEightBytes", buildRecord(MSGID_BUSLOADEXT, 1, extSingle(1, 1, 0, 0, 7)), 3,
       "BusLoadExtMessage too short", 0},
      {"Most25InEightBytes", buildRecord(MSGID_BUSLOADEXT, 1, extSingle(2, 3, 0, 0, 7)), 3,
       "BusLoadExtMessage too short", 0},
      // MOST150 needs its MEP counts.
      {"Most150WithoutMepCounts", buildRecord(MSGID_BUSLOADEXT, 1, extMost(8, 1, false)), 3,
       "BusLoadExtMessage too short", 0},
  };
  for (const Case& c : cases) {
    const Failure f = failure(&BusLoadExtMessage::create, c.record);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.value, c.value) << c.name;
  }
  // A cut record: every prefix of a whole one is too short.
  const Bytes whole = buildRecord(MSGID_BUSLOADEXT, 1, extMost(8, 1, true, 0x0C05));
  // The length word stays that of the whole 44-byte record. So the 42-byte prefix is refused as
  // well, although it ends exactly after the MEP counts, where a record with a matching length
  // word would be accepted.
  for (size_t n = 0; n < whole.size(); ++n) {
    EXPECT_EQ(failure(&BusLoadExtMessage::create, Bytes(whole.begin(), whole.begin() + n)).code, 3) << n;
  }
}

TEST(BusLoadExtMessage, TruncationSweepAndRoundTrips) {
  // One payload for each layout: single value, four values, MOST150 with and without the streaming
  // word, and the shorter rings.
  const Bytes payloads[] = {extSingle(0, 1, 0, 1, 57), extFour(4, 3, 0, {1, 2, 3, 4}), extMost(8, 1, true, 0x0C05),
                            extMost(8, 1, true), extMost(9, 3, false), extMost(3, 1, false)};
  for (const Bytes& payload : payloads) expectTruncationSafe(buildRecord(MSGID_BUSLOADEXT, kTime, payload, 0x1234));
  // 0xFC00 sets the channel bits and leaves the size at zero (63 and 0), the opposite extreme to a
  // small word such as 0x0C05.
  for (const Bytes& payload : {extSingle(4, 6, 3, 2, 100), extFour(1, 0, 0, {0, 0, 7, 0xFFFFFFFF}),
                               extMost(8, 2, true, 0xFC00), extMost(9, 1, false)}) {
    expectRecordRoundTrip(buildRecord(MSGID_BUSLOADEXT, kTime, payload, 0x4321));
  }
}

// The comparisons mostly change one member against a base message, so that an unequal result can
// be put down to that member.
TEST(BusLoadExtMessage, EveryMemberTakesPartInEquality) {
  const BusLoadExtMessage most = mostExpected(8, 1, true, 3, 5);
  EXPECT_TRUE(most.equals(*most.clone()));
  BusLoadExtMessage laterCopy(most);
  laterCopy.setTimeStamp(kTime + 1);
  laterCopy.setFlagWord(7);
  EXPECT_TRUE(most.equals(laterCopy));  // time stamp and flag word do not count
  EXPECT_FALSE(most.equals(mostExpected(8, 0, true, 3, 5)));
  EXPECT_FALSE(most.equals(mostExpected(8, 1, true, 3, 4)));
  EXPECT_FALSE(most.equals(mostExpected(8, 1, true, 2, 5)));
  // The six counts are each one higher while bus, status and streaming fields match, so the
  // difference can come from the counts alone.
  EXPECT_FALSE(most.equals(BusLoadExtMessage(kTime, 8, 1, 2, 3, 4, 5, 6, 7, 3, 5)));
  const BusLoadExtMessage four(kTime, 1, 0, {1, 2, 3, 4});
  EXPECT_FALSE(four.equals(BusLoadExtMessage(kTime, 1, 0, {1, 2, 3, 5})));
  EXPECT_FALSE(four.equals(BusLoadExtMessage(kTime, 1, 1, {1, 2, 3, 4})));
  EXPECT_FALSE(four.equals(BusLoadExtMessage(kTime, 2, 0, {1, 2, 3, 4})));
  const BusLoadExtMessage single(kTime, 1, 0, 1, 57, BL_STD);
  EXPECT_FALSE(single.equals(BusLoadExtMessage(kTime, 1, 0, 2, 57, BL_STD)));
  EXPECT_FALSE(single.equals(BusLoadExtMessage(kTime, 1, 0, 1, 57, BL_XCP_ON_ETH)));
  // Bus, channel and number agree here; the class alone makes the two unequal.
  EXPECT_FALSE(single.equals(BusLoadMessage(kTime, 1, 0, 57)));
}

// The channel is kept modulo 256: 250 + 10 = 260 becomes 4, and from there 4 - 5 = -1 becomes 255.
TEST(BusLoadExtMessage, ShiftChannelWrapsAtByte) {
  BusLoadExtMessage load(kTime, 1, 250, 1, 57, BL_STD);
  load.shiftChannel(10);
  EXPECT_EQ(load.getChannel(), 4);
  load.shiftChannel(-5);
  EXPECT_EQ(load.getChannel(), 255);
  // Channel name and key stay those of the logger itself.
  EXPECT_EQ(load.getChannelName(), "LOGGER INTERN");
  // The channel is 255 at this point, so name and key do not follow it.
  EXPECT_EQ(load.getChannelKey(), -1);
}

// Nearly all arguments differ from one another, so a getter that returns a neighbouring member is
// noticed.
TEST(BusLoadExtMessage, Accessors) {
  const BusLoadExtMessage most(kTime, 8, 3, 10, 11, 12, 13, 14, 15, 2, 9);
  EXPECT_EQ(most.getType(), BL_MOST);
  EXPECT_EQ(most.getBus(), 8);
  EXPECT_EQ(most.getStatus(), 3);
  EXPECT_EQ(most.getNumControlMsg(), 10u);
  EXPECT_EQ(most.getBytesControlMsg(), 11u);
  EXPECT_EQ(most.getNumMdpMsg(), 12u);
  EXPECT_EQ(most.getBytesMdpMsg(), 13u);
  EXPECT_EQ(most.getNumMepMsg(), 14u);
  EXPECT_EQ(most.getBytesMepMsg(), 15u);
  EXPECT_EQ(most.getNumStreamingChannels(), 2);
  EXPECT_EQ(most.getStreamingChannelsSize(), 9);
  // A MOST message has neither channel nor unit; both getters give 0 for it.
  EXPECT_EQ(most.getChannel(), 0);
  EXPECT_EQ(most.getUnit(), 0);
  const BusLoadExtMessage single(kTime, 6, 4, 3, 99, BL_XCP_ON_ETH);
  EXPECT_EQ(single.getType(), BL_XCP_ON_ETH);
  EXPECT_EQ(single.getChannel(), 4);
  EXPECT_EQ(single.getUnit(), 3);
  // A single value is kept in the first of the four slots and the others stay zero.
  EXPECT_EQ(single.getValues(), (std::array<uint32_t, 4>{99, 0, 0, 0}));
}

// Streaming fields that the 6- and 10-bit parts of their word cannot hold are refused, not cut.
TEST(BusLoadExtMessage, StreamingFieldsBeyondTheirWordAreRefused) {
  // Each pair breaks one limit and keeps the other: 64 needs a seventh bit, 1024 an eleventh.
  for (const auto& [channels, size] : {std::pair<uint16_t, uint16_t>{64, 0}, {0, 1024}}) {
    const BusLoadExtMessage most(kTime, 8, 1, 1, 2, 3, 4, 5, 6, channels, size);
    // Large enough for the whole record with its 2-byte length word, so lack of space cannot be
    // the cause of the exception.
    Bytes buffer(most.getLength() + 2, 0xEE);
    uint8_t* cursor = buffer.data();
    EXPECT_THROW(most.writeToByteArray(cursor, buffer.size(), false), QDException);
    // The refusal has to come before the first byte is written: neither the cursor nor the fill
    // bytes may change.
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, Bytes(buffer.size(), 0xEE));
  }
  // Another MOST ring has no streaming word: nothing to refuse.
  const BusLoadExtMessage most50(kTime, 9, 1, 1, 2, 3, 4, 5, 6, 64, 1024);
  // 2 bytes of length word, 12 of header, 4 of fixed fields and four counts of 4 bytes make 34.
  // The MEP counts given to the constructor are left out of the record too.
  EXPECT_EQ(written(most50).size(), 34u);
}

// ---- bus load record

Bytes loadPayload(uint8_t source, uint8_t channel, uint8_t load) { return Bytes{source, channel, load}; }

// Source 7 gets six counts and any other source four, which makes 28 or 20 payload bytes. The
// reserved word fills the two bytes between status and counts.
Bytes mostPayload(uint8_t source, uint8_t status, uint16_t reserved = 0) {
  Bytes b{source, status};
  append16(b, reserved);
  for (uint32_t v = 1; v <= (source == 7 ? 6u : 4u); ++v) append32(b, v * 1000);
  return b;
}

// Members that a layout does not hold are expected as zero: status and counts for a plain source,
// channel and load for a MOST ring.
struct LoadCase {
  const char* name;
  Bytes payload;
  int32_t source;
  uint8_t channel;
  uint8_t load;
  uint8_t status;
  std::array<uint32_t, 6> counts;
  const char* body;
};

// Separate from the extended fixture because GoogleTest ties a fixture to one parameter type.
class BusLoadDecode : public ::testing::TestWithParam<LoadCase> {};

TEST_P(BusLoadDecode, FieldsTextAndBytesBack) {
  const LoadCase& c = GetParam();
  const auto message = decode(&BusLoadMessage::create, buildRecord(MSGID_BUSLOAD, kTime, c.payload, 0x0102));
  const auto& load = dynamic_cast<const BusLoadMessage&>(*message);
  EXPECT_EQ(load.getSource(), c.source);
  EXPECT_EQ(load.getChannel(), c.channel);
  EXPECT_EQ(load.getLoad(), c.load);
  EXPECT_EQ(load.getStatus(), c.status);
  // Gathered in the order of the record, so one comparison covers the six counts and a failure
  // prints them together.
  const std::array<uint32_t, 6> counts{load.getNumControlMsg(), load.getBytesControlMsg(), load.getNumMdpMsg(),
                                       load.getBytesMdpMsg(),   load.getNumMepMsg(),       load.getBytesMepMsg()};
  EXPECT_EQ(counts, c.counts);
  EXPECT_EQ(load.getFlagWord(), 0x0102);
  EXPECT_EQ(lineBody(load), c.body);
  // Written back as it came, reserved bytes included.
  EXPECT_EQ(load.getLength(), 12 + c.payload.size());
  EXPECT_EQ(written(load), buildRecord(MSGID_BUSLOAD, kTime, c.payload, 0x0102));
}

// The empty braces set the six elements to zero.
constexpr std::array<uint32_t, 6> kNoCounts{};
constexpr std::array<uint32_t, 6> kMost50Counts{1000, 2000, 3000, 4000, 0, 0};
constexpr std::array<uint32_t, 6> kMost150Counts{1000, 2000, 3000, 4000, 5000, 6000};

// The text shows the channel plus one, and channel 255 prints as 256 rather than wrapping to 0.
// Loads up to 251 print with three digits; 252 to 255 print as unknown, N/C, OFF and ERROR. In the
// MOST150 cases status 2 reads as unlocked with light on and status 1 as locked with light off,
// whereas MOST50 names a master lock in place of the light.
INSTANTIATE_TEST_SUITE_P(
    Sources, BusLoadDecode,
    ::testing::Values(
        LoadCase{"LoadInThreeDigits", loadPayload(1, 0, 7), 1, 0, 7, 0, kNoCounts,
                 " BUS LOAD     | source = CAN, bus = 1, load = 007"},
        LoadCase{"HighestLoad", loadPayload(10, 254, 251), 10, 254, 251, 0, kNoCounts,
                 " BUS LOAD     | source = HSCAN, bus = 255, load = 251"},
        LoadCase{"Unknown", loadPayload(2, 1, 252), 2, 1, 252, 0, kNoCounts,
                 " BUS LOAD     | source = Serial, bus = 2, load = unknown"},
        LoadCase{"NotConnected", loadPayload(9, 4, 253), 9, 4, 253, 0, kNoCounts,
                 " BUS LOAD     | source = LSCAN, bus = 5, load = N/C"},
        LoadCase{"Off", loadPayload(5, 0, 254), 5, 0, 254, 0, kNoCounts,
                 " BUS LOAD     | source = FlexRay, bus = 1, load = OFF"},
        LoadCase{"Error", loadPayload(0, 255, 255), 0, 255, 255, 0, kNoCounts,
                 " BUS LOAD     | source = none, bus = 256, load = ERROR"},
        LoadCase{"SourceWithoutName", loadPayload(11, 0, 0), 11, 0, 0, 0, kNoCounts,
                 " BUS LOAD     | source = <unknown: 0xb>, bus = 1, load = 000"},
        LoadCase{"Most50Locked", mostPayload(8, 3), 8, 0, 0, 3, kMost50Counts,
                 " BUS LOAD     | source = MOST50, Status = 3 (MOST_LOCK - MASTER_LOCK) , numControlMsg = 1000, "
                 "bytesControlMsg = 2000, numMDPMsg = 3000, bytesMDPMsg = 4000"},
        LoadCase{"Most50ReservedKept", mostPayload(8, 0, 0xABCD), 8, 0, 0, 0, kMost50Counts,
                 " BUS LOAD     | source = MOST50, Status = 0 (MOST_UNLOCK - MASTER_UNLOCK) , numControlMsg = 1000, "
                 "bytesControlMsg = 2000, numMDPMsg = 3000, bytesMDPMsg = 4000"},
        LoadCase{"Most150LightOn", mostPayload(7, 2), 7, 0, 0, 2, kMost150Counts,
                 " BUS LOAD     | source = MOST150, Status = 2 (MOST_UNLOCK - LIGHT_ON) , numControlMsg = 1000, "
                 "bytesControlMsg = 2000, numMDPMsg = 3000, bytesMDPMsg = 4000, numMEPMsg = 5000, "
                 "bytesMEPMsg = 6000"},
        LoadCase{"Most150LockedLightOff", mostPayload(7, 1), 7, 0, 0, 1, kMost150Counts,
                 " BUS LOAD     | source = MOST150, Status = 1 (MOST_LOCK - LIGHT_OFF) , numControlMsg = 1000, "
                 "bytesControlMsg = 2000, numMDPMsg = 3000, bytesMDPMsg = 4000, numMEPMsg = 5000, "
                 "bytesMEPMsg = 6000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BusLoadMessage, RecordsShorterThanTheirSourceLayoutAreRefused) {
  const Bytes most50 = mostPayload(8, 1);
  const Bytes most150 = mostPayload(7, 1);
  // The source byte decides how much is needed: 3 bytes for a plain source, 20 for MOST50, 28 for
  // MOST150. The payloads here have 0, 2, 19, 27 and 20 bytes, all different, so the size in a
  // failure message tells which one it was.
  const Bytes shortOnes[] = {
      Bytes{},  // header alone
      Bytes{1, 0},
      Bytes(most50.begin(), most50.end() - 1),
      Bytes(most150.begin(), most150.end() - 1),
      Bytes(most150.begin(), most150.begin() + 20),  // a MOST150 record in the MOST50 layout
  };
  for (const Bytes& payload : shortOnes) {
    const Failure f = failure(&BusLoadMessage::create, buildRecord(MSGID_BUSLOAD, 1, payload));
    EXPECT_EQ(f.code, 3) << payload.size();
    EXPECT_EQ(f.text, "BusLoadMessage too short") << payload.size();
  }
}

TEST(BusLoadMessage, TruncationSweepAndRoundTrips) {
  // Source 200 has no name but must still decode and come back unchanged, whereas the extended
  // record refuses a bus number outside its type.
  for (const Bytes& payload : {loadPayload(1, 0, 7), loadPayload(200, 3, 253), mostPayload(8, 3), mostPayload(7, 2)}) {
    expectTruncationSafe(buildRecord(MSGID_BUSLOAD, kTime, payload, 0x0F0F));
    expectRecordRoundTrip(buildRecord(MSGID_BUSLOAD, kTime, payload, 0x0F0F));
  }
}

TEST(BusLoadMessage, LengthsOfTheMostSources) {
  // Both messages are given six counts; for MOST50 the last two must not add to the length.
  const BusLoadMessage most50(kTime, 8, 1, 1, 2, 3, 4, 5, 6);
  const BusLoadMessage most150(kTime, 7, 1, 1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(most50.isMostSource());
  EXPECT_TRUE(most150.isMostSource());
  EXPECT_FALSE(BusLoadMessage(kTime, 1, 0, 0).isMostSource());
  // 12 header bytes and 20 of payload. The length value does not count its own 2-byte word, which
  // is why the written record has 34 bytes.
  EXPECT_EQ(most50.getLength(), 32u);
  EXPECT_EQ(most50.getMostLength(), 32u);
  EXPECT_EQ(written(most50).size(), 34u);
  EXPECT_EQ(most150.getLength(), 40u);
  EXPECT_EQ(written(most150).size(), 42u);
  // 12 header bytes plus source, channel and load.
  EXPECT_EQ(BusLoadMessage(kTime, 1, 0, 0).getLength(), 15u);
}

// In contrast to the extended class, status and counts play no part in equality here.
TEST(BusLoadMessage, EqualityIsSourceChannelAndLoad) {
  const BusLoadMessage most(kTime, 8, 1, 1, 2, 3, 4, 0, 0);
  // Time, status and counts all differ and the messages are still equal, since the source matches
  // and a MOST message has zero for channel and load.
  EXPECT_TRUE(most.equals(BusLoadMessage(kTime + 5, 8, 0, 9, 9, 9, 9, 9, 9)));
  EXPECT_FALSE(most.equals(BusLoadMessage(kTime, 7, 1, 1, 2, 3, 4, 0, 0)));
  const BusLoadMessage load(kTime, 1, 2, 50);
  EXPECT_TRUE(load.equals(*load.clone()));
  EXPECT_FALSE(load.equals(BusLoadMessage(kTime, 1, 2, 51)));
  EXPECT_FALSE(load.equals(BusLoadMessage(kTime, 1, 3, 50)));
  EXPECT_FALSE(load.equals(BusLoadExtMessage(kTime, 1, 2, 1, 50, BL_STD)));
}

// ---- writers of both classes

TEST(BusLoadWriters, TooSmallDestinationRaisesWithBothSizesAndWritesNothing) {
  // The message is held by unique_ptr, so cases cannot be copied and the loop has to take them by
  // reference.
  struct Case {
    const char* name;
    std::unique_ptr<MessageBase> message;
    const char* prefix;
  };
  Case cases[] = {
      {"Ext", std::make_unique<BusLoadExtMessage>(kTime, 1, 0, 1, 57, BL_STD),
       "BusLoadExtMessage::writeToByteArray: buffer size to small."},
      {"ExtMost150", std::make_unique<BusLoadExtMessage>(kTime, 8, 1, 1, 2, 3, 4, 5, 6, 3, 5),
       "BusLoadExtMessage::writeToByteArray: buffer size to small."},
      {"Load", std::make_unique<BusLoadMessage>(kTime, 1, 0, 7), "BusLoadMessage::writeToByteArray: buffer size to small."},
      {"Most150", std::make_unique<BusLoadMessage>(kTime, 7, 1, 1, 2, 3, 4, 5, 6),
       "BusLoadMessage::writeToByteArray: buffer size to small."},
  };
  for (const Case& c : cases) {
    const uint32_t length = c.message->getLength();
    for (bool withSync : {false, true}) {
      // The record is longer than its length value by the 2-byte length word, and by 2 more bytes
      // when the sync word is written. A plain load has length 15 and takes 17 or 19 bytes.
      const size_t whole = length + (withSync ? 4u : 2u);
      // One below the length value (as the message states it) and one below the whole record.
      for (const size_t capacity : {size_t{length} - 1, whole - 1}) {
        // The real buffer is larger than the capacity passed in, so a writer that ignored the
        // capacity would damage the fill bytes, where the check below sees it, and not foreign
        // memory.
        Bytes buffer(whole + 1, 0xEE);
        uint8_t* cursor = buffer.data();
        // Caught by hand rather than with EXPECT_THROW because the text is checked as well.
        try {
          c.message->writeToByteArray(cursor, capacity, withSync);
          ADD_FAILURE() << c.name << " wrote into " << capacity;
        } catch (const QDException& e) {
          // The text gives the length value, not the space needed. With capacity whole - 1 the
          // size of the message can thus appear smaller than the buffer: 15 against 16 for a plain
          // load without sync word.
          EXPECT_EQ(std::string(e.what()), std::string(c.prefix) + " Size of message = " + std::to_string(length) +
                                                ", size of buffer = " + std::to_string(capacity))
              << c.name;
        }
        EXPECT_EQ(cursor, buffer.data()) << c.name;
        EXPECT_EQ(buffer, Bytes(whole + 1, 0xEE)) << c.name;
      }
      // Exactly the whole size must be enough. The return value is the length value while the
      // cursor moves over the whole record, so a plain load with sync word returns 15 and advances
      // by 19.
      Bytes buffer(whole, 0);
      uint8_t* cursor = buffer.data();
      EXPECT_EQ(c.message->writeToByteArray(cursor, whole, withSync), length) << c.name;
      EXPECT_EQ(cursor, buffer.data() + whole) << c.name;
    }
  }
}

}  // namespace

}  // namespace BusLoadMessageTest
