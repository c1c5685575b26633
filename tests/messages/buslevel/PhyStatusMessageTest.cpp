#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"

#include <gtest/gtest.h>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace PhyStatusMessageTest {

using namespace msgtest;

namespace {

using Pairs = std::vector<PhyStatusMessage::RegisterValue>;
using Entries = std::vector<PhyStatusExtMessage::Entry>;

Bytes phyPayload(uint8_t bus, uint8_t channel, uint8_t count, uint8_t phyType, const Pairs& pairs) {
  Bytes bytes{bus, channel, count, phyType};
  for (const auto& pair : pairs) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(pair.reg >> 8), static_cast<uint8_t>(pair.reg),
                               static_cast<uint8_t>(pair.value >> 8), static_cast<uint8_t>(pair.value)});
  }
  return bytes;
}

Bytes extPayload(uint8_t bus, uint8_t channel, uint16_t phyType, uint16_t count, const Entries& entries,
                 bool trailer = true) {
  Bytes bytes{bus, channel, static_cast<uint8_t>(phyType >> 8), static_cast<uint8_t>(phyType),
              0,   0,       static_cast<uint8_t>(count >> 8),   static_cast<uint8_t>(count)};
  for (const auto& e : entries) {
    for (uint16_t word : {e.first, e.device, e.reg, e.value}) {
      bytes.push_back(static_cast<uint8_t>(word >> 8));
      bytes.push_back(static_cast<uint8_t>(word));
    }
  }
  if (trailer) bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

const PhyStatusMessage& asPhy(const std::unique_ptr<MessageBase>& m) {
  return dynamic_cast<const PhyStatusMessage&>(*m);
}
const PhyStatusExtMessage& asExt(const std::unique_ptr<MessageBase>& m) {
  return dynamic_cast<const PhyStatusExtMessage&>(*m);
}

struct PhyCase {
  const char* name;
  uint8_t count;
  uint8_t phyType;
  Pairs inRecord;
  Pairs expected;
  int32_t linkState;
  int32_t linkStateWithFallback;
  uint8_t sqi;
  const char* body;
};

class PhyDecode : public ::testing::TestWithParam<PhyCase> {};

TEST_P(PhyDecode, PairsLinkStateAndText) {
  const PhyCase& c = GetParam();
  const Bytes bytes =
      buildRecord(MSGID_PHY_STATUS, 1'500'000, phyPayload(6, 0, c.count, c.phyType, c.inRecord), 0x0001);
  const auto message = decode(&PhyStatusMessage::create, bytes);
  const PhyStatusMessage& phy = asPhy(message);
  EXPECT_EQ(phy.getRegisters(), c.expected);
  EXPECT_EQ(phy.getLinkState(), c.linkState);
  EXPECT_EQ(phy.getLinkStateWithFallback(), c.linkStateWithFallback);
  EXPECT_EQ(phy.getSqiClass(), c.sqi);
  EXPECT_EQ(phy.getFlagWord(), 1);
  EXPECT_EQ(lineBody(phy), c.body);
  EXPECT_EQ(written(phy), bytes);  // as it came, the pair count included
}

INSTANTIATE_TEST_SUITE_P(
    Records, PhyDecode,
    ::testing::Values(
        PhyCase{"CountZeroReadsAll",
                0,
                2,
                {{1, 0x796D}, {2, 0x0022}, {3, 0x1622}},
                {{1, 0x796D}, {2, 0x0022}, {3, 0x1622}},
                2,
                2,
                255,
                "  PHY STATUS  | Ethernet #1, KSZ9031RNX: link up, 1=0x796d, 2=0x0022, 3=0x1622"},
        PhyCase{"CountLimits",
                2,
                2,
                {{1, 0x796D}, {2, 0x0022}, {3, 0x1622}},
                {{1, 0x796D}, {2, 0x0022}},
                2,
                2,
                255,
                "  PHY STATUS  | Ethernet #1, KSZ9031RNX: link up, 1=0x796d, 2=0x0022"},
        PhyCase{"CountBeyondRecord",
                9,
                3,
                {{1, 0x0000}},
                {{1, 0x0000}},
                1,
                1,
                255,
                "  PHY STATUS  | Ethernet #1, BCM54810: link down, 1=0x0000"},
        PhyCase{"TjaUp",
                0,
                1,
                {{23, 0x8000}},
                {{23, 0x8000}},
                2,
                2,
                0,
                "  PHY STATUS  | Ethernet #1, TJA1100: link up, 23=0x8000"},
        PhyCase{"TjaDownBestSqi",
                0,
                1,
                {{23, 0x00E0}},
                {{23, 0x00E0}},
                1,
                1,
                7,
                "  PHY STATUS  | Ethernet #1, TJA1100: link down, 23=0x00e0"},
        PhyCase{"TjaFallsBackToRegister1",
                0,
                1,
                {{1, 0x0004}},
                {{1, 0x0004}},
                0,
                2,
                255,
                "  PHY STATUS  | Ethernet #1, TJA1100: link unknown, 1=0x0004"},
        PhyCase{"NoRegisterUnknown",
                0,
                4,
                {{5, 0x0004}},
                {{5, 0x0004}},
                0,
                0,
                255,
                "  PHY STATUS  | Ethernet #1, MAR88Q2112: link unknown, 5=0x0004"},
        PhyCase{"LastPairDecidesLinkFirstDecidesFallback",
                0,
                0,
                {{1, 0x0004}, {1, 0x0000}},
                {{1, 0x0004}, {1, 0x0000}},
                1,
                2,
                255,
                "  PHY STATUS  | Ethernet #1, <unknown phy type>: link down, 1=0x0004, 1=0x0000"},
        PhyCase{"UnknownPhyType", 0, 9, {}, {}, 0, 0, 255, "  PHY STATUS  | Ethernet #1, INVALID: link unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhyStatusMessage, TooShortAndPartialPairs) {
  const Bytes full = buildRecord(MSGID_PHY_STATUS, 1, phyPayload(6, 0, 0, 1, {}), 0);
  for (uint32_t n = 0; n < 18; ++n) {
    const Failure f = failure(&PhyStatusMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "PhyStatusMessage message too short") << n;
  }
  Bytes partial = buildRecord(MSGID_PHY_STATUS, 1, phyPayload(6, 0, 0, 1, {{23, 1}}), 0);
  partial.insert(partial.end(), {0, 1, 0});
  EXPECT_EQ(asPhy(decode(&PhyStatusMessage::create, partial)).getRegisters().size(), 1u);
}

TEST(PhyStatusMessage, CountByteOfManyPairsReadsBackAll) {
  for (size_t count : {255u, 256u, 300u}) {
    Pairs pairs;
    for (size_t i = 0; i < count; ++i) pairs.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i * 3)});
    const PhyStatusMessage phy(6, 1, 1, pairs, 5);
    const Bytes bytes = written(phy);
    EXPECT_EQ(bytes[16], count > 255 ? 0 : count) << count;
    EXPECT_EQ(asPhy(decode(&PhyStatusMessage::create, bytes)).getRegisters(), pairs) << count;
  }
}

TEST(PhyStatusMessage, EqualityIgnoresTimeStamp) {
  const PhyStatusMessage a(6, 1, 1, {{23, 0x8000}}, 1);
  EXPECT_TRUE(a.equals(PhyStatusMessage(6, 1, 1, {{23, 0x8000}}, 2)));
  EXPECT_FALSE(a.equals(PhyStatusMessage(6, 2, 1, {{23, 0x8000}}, 1)));
  EXPECT_FALSE(a.equals(PhyStatusMessage(6, 1, 2, {{23, 0x8000}}, 1)));
  EXPECT_FALSE(a.equals(PhyStatusMessage(1, 1, 1, {{23, 0x8000}}, 1)));
  EXPECT_FALSE(a.equals(PhyStatusMessage(6, 1, 1, {{23, 0x8001}}, 1)));
  EXPECT_FALSE(a.equals(PhyStatusExtMessage(6, 1, 1, {{0, 0, 23, 0x8000}}, 1)));
  const std::unique_ptr<MessageBase> copy = a.clone();
  EXPECT_TRUE(copy->equals(a));
}

TEST(PhyStatusMessage, ChannelNameKeyAndShift) {
  PhyStatusMessage phy(6, 0, 1, {}, 1);
  phy.setModuleIndex(4);
  EXPECT_EQ(phy.getChannelName(), "Ethernet_PHY #0");
  EXPECT_EQ(phy.getChannelKey(), makeChannelKey(6, 0, 4));
  phy.shiftChannel(257);
  EXPECT_EQ(phy.getChannel(), 1);
  EXPECT_EQ(PhyStatusMessage(1, 3, 1, {}, 1).getChannelName(), "CAN_PHY #3");
}

TEST(PhyStatusMessage, NameTables) {
  EXPECT_STREQ(sqiClassName(0), "SQI_WORST_CLASS_A (unstable link)");
  EXPECT_STREQ(sqiClassName(7), "SQI_CLASS_G (very good link)");
  EXPECT_STREQ(sqiClassName(255), "<not available>");
  EXPECT_STREQ(sqiClassName(8), "<unknown>");
  std::ostringstream ss;
  printLinkState(ss, 3) << "|";
  printLinkState(ss, 4) << "|";
  printPhyType(ss, 4) << "|";
  printPhyType(ss, -1);
  EXPECT_EQ(ss.str(), "error|INVALID|MAR88Q2112|INVALID");
}

TEST(PhyStatusExtMessage, EntriesTextAndBytesBack) {
  const Entries entries{{0xBEEF, 1, 1, 0x0004}, {0, 3, 23, 0x00E0}};
  const Bytes bytes = buildRecord(MSGID_PHY_STATUS_EXT, 1'500'000, extPayload(6, 1, 2, 2, entries), 0x00FF);
  const auto message = decode(&PhyStatusExtMessage::create, bytes);
  const PhyStatusExtMessage& ext = asExt(message);
  EXPECT_EQ(ext.getEntries(), entries);
  EXPECT_EQ(ext.getPhyType(), 2);
  EXPECT_EQ(ext.getFlagWord(), 0x00FF);
  EXPECT_EQ(ext.getRegister(1, 1), 0x0004);
  EXPECT_FALSE(ext.getRegister(1, 0).has_value());
  EXPECT_EQ(ext.getLinkState(), 2);              // any device
  EXPECT_EQ(ext.getLinkStateWithFallback(), 0);  // device 0 only
  EXPECT_EQ(lineBody(ext),
            "  PHY STATUS  | Ethernet #2, KSZ9031RNX: link up [dev=1,reg=1,val=0x0004] [dev=3,reg=23,val=0x00e0]");
  EXPECT_EQ(written(ext), bytes);
}

// Renumbering a decoded record changes its channel byte and nothing else of what was read.
TEST(PhyStatusMessage, ShiftedRecordKeepsTheRestAsRead) {
  const Bytes bytes = buildRecord(MSGID_PHY_STATUS, 9, phyPayload(6, 2, 0, 0, {{1, 0x0004}}), 0x0001);
  auto phy = decodeAs<PhyStatusMessage>(&PhyStatusMessage::create, bytes);
  ASSERT_NE(phy, nullptr);
  phy->shiftChannel(3);
  Bytes expected = bytes;
  expected[15] = 5;
  EXPECT_EQ(written(*phy), expected);
}

TEST(PhyStatusExtMessage, RecordsEndingEarly) {
  const Bytes full = buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 0, 1, 0, {}), 0);
  for (uint32_t n = 0; n < 22; ++n) {
    const Failure f = failure(&PhyStatusExtMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "PhyStatusExtMessage message too short") << n;
  }
  // 22 bytes: no entry whatever the count says; written back as it came.
  const Bytes bare = buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 0, 1, 5, {}, false), 0);
  ASSERT_EQ(bare.size(), 22u);
  const auto message = decode(&PhyStatusExtMessage::create, bare);
  EXPECT_TRUE(asExt(message).getEntries().empty());
  EXPECT_EQ(written(*message), bare);

  // An entry needs the trailer behind it; a count beyond the record yields the entries present.
  const Entries two{{1, 0, 1, 4}, {2, 0, 1, 0}};
  EXPECT_EQ(asExt(decode(&PhyStatusExtMessage::create,
                         buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 0, 1, 2, two, false), 0)))
                .getEntries()
                .size(),
            1u);
  EXPECT_EQ(
      asExt(decode(&PhyStatusExtMessage::create, buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 0, 1, 40, two), 0)))
          .getEntries(),
      two);
}

TEST(PhyStatusExtMessage, TjaFallbackOnDeviceZero) {
  const PhyStatusExtMessage ext(6, 0, 1, {{0, 0, 1, 0x0004}}, 1);
  EXPECT_EQ(ext.getLinkState(), 0);
  EXPECT_EQ(ext.getLinkStateWithFallback(), 2);
  EXPECT_TRUE(ext.equals(PhyStatusExtMessage(6, 0, 1, {{0, 0, 1, 0x0004}}, 99)));
  EXPECT_FALSE(ext.equals(PhyStatusExtMessage(6, 0, 1, {{1, 0, 1, 0x0004}}, 1)));  // the first word counts
  EXPECT_EQ(ext.getChannelName(), "Ethernet_PHY #0");
}

TEST(PhyStatusMessage, TruncationSweep) {
  expectTruncationSafe(buildRecord(MSGID_PHY_STATUS, 1, phyPayload(6, 0, 0, 1, {{23, 0x8000}, {1, 4}})));
  expectTruncationSafe(buildRecord(MSGID_PHY_STATUS, 1, phyPayload(6, 0, 200, 1, {{23, 0x8000}})));
  expectTruncationSafe(buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 1, 2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}})));
  expectTruncationSafe(buildRecord(MSGID_PHY_STATUS_EXT, 1, extPayload(6, 1, 2, 0xFFFF, {{1, 2, 3, 4}}, false)));
}

TEST(PhyStatusMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_PHY_STATUS, 1'500'000, phyPayload(6, 2, 2, 1, {{23, 0x80E0}, {1, 4}}), 7));
  expectRecordRoundTrip(
      buildRecord(MSGID_PHY_STATUS_EXT, 1'500'000, extPayload(6, 2, 4, 2, {{9, 1, 1, 4}, {9, 1, 23, 0x0060}}), 7));
}

}  // namespace

}  // namespace PhyStatusMessageTest
