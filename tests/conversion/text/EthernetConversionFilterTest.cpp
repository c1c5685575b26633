#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/text/EthernetConversionFilter.h"
#include "conversion/text/EthernetFrameBytes.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace ethernetfilter_test {
namespace {

using namespace ethframes;

std::shared_ptr<MessageBase> decoded(uint16_t id, const Bytes& payload) {
  return linecases::decode(msgtest::buildRecord(id, linecases::kStamp, payload));
}

// Frames between the stations kSrcMac (192.168.0.1) and kDstMac (10.0.0.255), and the way back.
const Bytes kForward = join({macHeader(kTypeIpv4), ipv4(kProtocolUdp), udp(30490, 53)});
const Bytes kBackward =
    join({macHeader(kTypeIpv4, kSrcMac, kDstMac), ipv4(kProtocolUdp, kDstIpv4, kSrcIpv4), udp(53, 30490)});
// From and to a third station, without IP.
const Bytes kElsewhere = join({macHeader(kTypeArp, kOtherMac, kOtherMac), Bytes(28, 0)});
const Bytes kIpv6Frame = join({macHeader(kTypeIpv6), ipv6(kProtocolTcp), tcp(80, 8080)});
// VLAN 100 with priority 0 (tag control 100) and with priority 3 (tag control 24676).
const Bytes kVlan100 = join({macHeader(kTypeInnerTag, kOtherMac, kOtherMac), tag(0x0064, kTypeArp), Bytes(28, 0)});
const Bytes kVlan100Priority3 =
    join({macHeader(kTypeInnerTag, kOtherMac, kOtherMac), tag(0x6064, kTypeArp), Bytes(28, 0)});
// Outer tag 100, inner tag 5: only the inner one counts as the VLAN.
const Bytes kOuter100Inner5 = join({macHeader(kTypeOuterTag, kOtherMac, kOtherMac), tag(0x0064, kTypeInnerTag),
                                    tag(0x0005, kTypeArp), Bytes(28, 0)});
const Bytes kThirteen = prefix(kForward, 13);

std::shared_ptr<MessageBase> spyMode(const Bytes& frame) {
  return decoded(MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, frame));
}

using FilterSetup = std::function<void(EthernetConversionFilter&)>;

struct FilterCase {
  const char* name;
  FilterSetup setup;
  std::shared_ptr<MessageBase> message;
  bool accepted;
};

void expectDecisions(const std::vector<FilterCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.message);
    EthernetConversionFilter filter;
    c.setup(filter);
    EXPECT_EQ(filter.accepts(*c.message), c.accepted);
  }
}

TEST(EthernetConversionFilterTest, ListedAddressesAndVlansLetFramesThrough) {
  const auto srcMac = [](const std::string& text) { return FilterSetup([text](auto& f) { f.addSourceMac(text); }); };
  const auto dstMac = [](const std::string& text) {
    return FilterSetup([text](auto& f) { f.addDestinationMac(text); });
  };
  const auto srcIp = [](const std::string& text) { return FilterSetup([text](auto& f) { f.addSourceIp(text); }); };
  const auto dstIp = [](const std::string& text) { return FilterSetup([text](auto& f) { f.addDestinationIp(text); }); };
  const auto vlan = [](const std::string& text) { return FilterSetup([text](auto& f) { f.addVlanId(text); }); };
  expectDecisions({
      {"source MAC", srcMac("aa:bb:cc:dd:ee:0f"), spyMode(kForward), true},
      {"source MAC written in upper case", srcMac("AA:BB:CC:DD:EE:0F"), spyMode(kForward), true},
      {"destination MAC in mixed case", dstMac("00:1A:2b:3C:4d:5E"), spyMode(kForward), true},
      {"a source MAC does not match as destination", srcMac("aa:bb:cc:dd:ee:0f"), spyMode(kBackward), false},
      {"source IP", srcIp("192.168.0.1"), spyMode(kForward), true},
      {"a source IP does not match as destination", srcIp("192.168.0.1"), spyMode(kBackward), false},
      {"destination IP", dstIp("192.168.0.1"), spyMode(kBackward), true},
      {"an IP address compares as text", srcIp("192.168.000.001"), spyMode(kForward), false},
      {"IPv6 in the full lower-case form", srcIp("2001:0db8:0000:0000:0000:0000:0000:0001"), spyMode(kIpv6Frame),
       true},
      {"IPv6 shortened", srcIp("2001:db8::1"), spyMode(kIpv6Frame), false},
      {"IPv6 in upper case", dstIp("FE80:0000:0000:0000:0211:22FF:FE33:4455"), spyMode(kIpv6Frame), false},
      {"VLAN 100 with priority 0", vlan("100"), spyMode(kVlan100), true},
      {"VLAN 100 with priority 3 is another tag control word", vlan("100"), spyMode(kVlan100Priority3), false},
      {"the whole tag control word", vlan("24676"), spyMode(kVlan100Priority3), true},
      {"the outer tag is no VLAN", vlan("100"), spyMode(kOuter100Inner5), false},
      {"the inner tag behind an outer one", vlan("5"), spyMode(kOuter100Inner5), true},
      {"unlisted stations", srcMac("aa:bb:cc:dd:ee:0f"), spyMode(kElsewhere), false},
      {"a frame too short for its header", vlan("-"), spyMode(kThirteen), false},
      {"an empty frame", srcMac("aa:bb:cc:dd:ee:0f"), spyMode({}), false},
  });
}

TEST(EthernetConversionFilterTest, ListsCombineWithOr) {
  // Nothing the forward frame has, but its destination IP.
  const FilterSetup mixed = [](EthernetConversionFilter& f) {
    f.addSourceMac("02:00:00:00:00:99");
    f.addDestinationMac("02:00:00:00:00:99");
    f.addSourceIp("10.9.9.9");
    f.addVlanId("7");
    f.addDestinationIp("10.0.0.255");
  };
  // Every list holds an entry, none of them the forward frame's.
  const FilterSetup nothingMatches = [](EthernetConversionFilter& f) {
    f.addSourceMac("02:00:00:00:00:99");
    f.addDestinationMac("02:00:00:00:00:98");
    f.addSourceIp("10.9.9.9");
    f.addDestinationIp("10.9.9.8");
    f.addVlanId("7");
  };
  expectDecisions({
      {"one list matches", mixed, spyMode(kForward), true},
      {"another frame of the same filter", mixed, spyMode(kElsewhere), true},  // source MAC 02:..:99
      {"no list matches", nothingMatches, spyMode(kForward), false},
  });
}

TEST(EthernetConversionFilterTest, OnlyWholeFramesAreChecked) {
  const FilterSetup onlyOtherStation = [](EthernetConversionFilter& f) { f.addSourceMac("02:00:00:00:00:99"); };
  const FilterSetup none = [](EthernetConversionFilter&) {};
  expectDecisions({
      {"empty filter, Ethernet frame", none, spyMode(kForward), true},
      {"empty filter, short frame", none, spyMode(kThirteen), true},
      {"SpyMode frame of another station", onlyOtherStation, spyMode(kForward), false},
      {"sent SpyMode frame", onlyOtherStation,
       decoded(MSGID_ETHERNET_TX, ethernetPayload(0, ETHPROTO_SPYMODE, kElsewhere)), true},
      {"Spy+ frame of another station", onlyOtherStation, decoded(MSGID_ETHERNET_RX, spyPlusPayload(1, kForward)),
       false},
      {"Spy+ frame of the listed station", onlyOtherStation,
       decoded(MSGID_ETHERNET_RX, spyPlusPayload(1, kElsewhere)), true},
      {"MII frame of another station", onlyOtherStation, decoded(MSGID_MII, miiPayload(0, 0, kForward)), false},
      {"MII frame of the listed station", onlyOtherStation, decoded(MSGID_MII, miiPayload(0, 1, kElsewhere)), true},
      {"raw Ethernet record passes unchecked", onlyOtherStation,
       decoded(MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_RAW, kForward)), true},
      {"UTF8 record passes unchecked", onlyOtherStation,
       decoded(MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_UTF8, {'h', 'i'})), true},
      {"DLT record passes unchecked", onlyOtherStation, decoded(MSGID_ETHERNET_RX, dltPayload("ECU1", kForward)),
       true},
      {"CAN frame passes", onlyOtherStation,
       decoded(MSGID_CAN_EXT, Bytes{0, 0, 0, 1, 0, 0, 0x01, 0x23, 0xAB}), true},
  });
}

TEST(EthernetConversionFilterTest, ActiveWhileAnyListHoldsAnEntry) {
  using Adder = void (EthernetConversionFilter::*)(const std::string&);
  for (const Adder adder : {&EthernetConversionFilter::addSourceIp, &EthernetConversionFilter::addDestinationIp,
                            &EthernetConversionFilter::addSourceMac, &EthernetConversionFilter::addDestinationMac,
                            &EthernetConversionFilter::addVlanId}) {
    EthernetConversionFilter filter;
    EXPECT_FALSE(filter.isActive());
    (filter.*adder)("1");
    EXPECT_TRUE(filter.isActive());
    filter.clear();
    EXPECT_FALSE(filter.isActive());
    EXPECT_TRUE(filter.accepts(*spyMode(kForward)));
  }
}

// A value: a copy keeps the lists, and clearing one leaves the other as it was.
TEST(EthernetConversionFilterTest, CopiesAreIndependent) {
  EthernetConversionFilter original;
  original.addSourceMac("02:00:00:00:00:99");
  EthernetConversionFilter copy = original;
  copy.clear();
  EXPECT_TRUE(original.isActive());
  EXPECT_FALSE(original.accepts(*spyMode(kForward)));
  EXPECT_TRUE(copy.accepts(*spyMode(kForward)));
}

}  // namespace
}  // namespace ethernetfilter_test
