#include "filter/signals/EthernetFrameHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace EthernetFrameHashTest {

// An address as the IP header carries it: a.b.c.d with a first in memory.
uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t octets[4] = {a, b, c, d};
  uint32_t value;
  std::memcpy(&value, octets, 4);
  return value;
}

// UDP 192.168.0.1:30490 -> 192.168.0.2:30490 between 02:00:00:00:00:01 and :02, untagged.
EthernetFrameInfo someIpFrame() {
  EthernetFrameInfo f;
  f.sMAC = MacAddress(0x020000000001);
  f.dMAC = MacAddress(0x020000000002);
  f.sIP = ip(192, 168, 0, 1);
  f.dIP = ip(192, 168, 0, 2);
  f.sP = 30490;
  f.dP = 30490;
  f.ipProto = 17;
  return f;
}

EthernetFrameInfo tagged(EthernetFrameInfo f, uint16_t id) {
  f.vlan = true;
  f.vId = id;
  return f;
}

TEST(EthernetFrameHash, KnownFramesGiveTheirPublishedHashes) {
  EXPECT_EQ(EthernetFrameHash::hashFrame(EthernetFrameInfo{}, 0), 0xf25ab909u);
  EXPECT_EQ(EthernetFrameHash::hashFrame(someIpFrame(), 2), 0x27037065u);
  EXPECT_EQ(EthernetFrameHash::hashFrame(tagged(someIpFrame(), 5), 2), 0x26ef4fafu);
}

// Every one of the ten values takes part: a frame differing in only one of them, or seen on
// another channel, gets another hash. Payload fields are no header values and leave it alone.
TEST(EthernetFrameHash, EveryHeaderValueAndTheChannelChangeTheHash) {
  const uint32_t base = EthernetFrameHash::hashFrame(someIpFrame(), 2);
  EXPECT_NE(EthernetFrameHash::hashFrame(someIpFrame(), 3), base);
  const struct {
    const char* what;
    std::function<void(EthernetFrameInfo&)> change;
  } changes[] = {
      {"source MAC", [](EthernetFrameInfo& f) { f.sMAC = MacAddress(0x020000000003); }},
      {"source MAC first octet", [](EthernetFrameInfo& f) { f.sMAC = MacAddress(0x120000000001); }},
      {"destination MAC", [](EthernetFrameInfo& f) { f.dMAC = MacAddress(0x020000000003); }},
      {"source IP", [](EthernetFrameInfo& f) { f.sIP = ip(192, 168, 0, 3); }},
      {"destination IP", [](EthernetFrameInfo& f) { f.dIP = ip(10, 168, 0, 2); }},
      {"source port", [](EthernetFrameInfo& f) { f.sP = 30491; }},
      {"destination port high byte", [](EthernetFrameInfo& f) { f.dP = 30490 + 256; }},
      {"IP protocol", [](EthernetFrameInfo& f) { f.ipProto = 6; }},
      {"VLAN flag", [](EthernetFrameInfo& f) { f.vlan = true; }},
      {"VLAN identifier", [](EthernetFrameInfo& f) { f.vId = 5; }},
      {"source and destination swapped",
       [](EthernetFrameInfo& f) { std::swap(f.sIP, f.dIP), std::swap(f.sMAC, f.dMAC); }},
  };
  for (const auto& c : changes) {
    EthernetFrameInfo f = someIpFrame();
    c.change(f);
    EXPECT_NE(EthernetFrameHash::hashFrame(f, 2), base) << c.what;
  }
  EthernetFrameInfo payload = someIpFrame();
  payload.offset = 42;
  payload.p0 = 0xDEADBEEF;
  payload.p1 = 1;
  EXPECT_EQ(EthernetFrameHash::hashFrame(payload, 2), base);
}

TEST(EthernetFrameHash, SetCopiesThePositionAndKeeps48MacBits) {
  ethernetPosition_t p;
  p.ethSignalType = 3;
  p.startBit = 77;
  p.sourceMac = 0xABCD020000000001;
  p.destinationMac = 0xFFFF0A0B0C0D0E0F;
  p.sourceIp = ip(10, 0, 0, 1);
  p.destinationIp = ip(10, 0, 0, 2);
  p.sourcePort = 1000;
  p.destinationPort = 2000;
  p.ipProtocol = 300;
  p.vlan = true;
  p.vlanId = 7;
  p.pduId = 9;
  EthernetFrameHash h;
  h.set(p, 4);
  EXPECT_EQ(h.channel, 4);
  EXPECT_EQ(h.sMAC, 0x020000000001u);
  EXPECT_EQ(h.dMAC, 0x0A0B0C0D0E0Fu);
  EXPECT_EQ(h.sIP, p.sourceIp);
  EXPECT_EQ(h.dIP, p.destinationIp);
  EXPECT_EQ(h.sP, 1000);
  EXPECT_EQ(h.dP, 2000);
  EXPECT_EQ(h.ipProto, 300);
  EXPECT_TRUE(h.vlan);
  EXPECT_EQ(h.vId, 7);
  // A second set replaces everything, wildcards included.
  h.set(ethernetPosition_t{}, 0);
  EXPECT_EQ(h.channel, 0);
  EXPECT_EQ(h.sMAC, 0u);
  EXPECT_EQ(h.sIP, 0u);
  EXPECT_EQ(h.ipProto, 0);
  EXPECT_FALSE(h.vlan);
  EXPECT_EQ(h.vId, 0);
}

struct MatchCase {
  const char* name;
  std::function<void(EthernetFrameHash&)> filter;  // applied to a filter of channel 2
  EthernetFrameInfo frame;
  uint8_t channel;
  bool accepted;
};

EthernetFrameInfo with(std::function<void(EthernetFrameInfo&)> change) {
  EthernetFrameInfo f = someIpFrame();
  change(f);
  return f;
}

class EthernetFrameFilterMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EthernetFrameFilterMatch, AcceptsExactlyTheFramesItNames) {
  const MatchCase& c = GetParam();
  EthernetFrameHash h;
  h.channel = 2;
  c.filter(h);
  EXPECT_EQ(h.matches(c.frame, c.channel), c.accepted);
}

const auto kAny = [](EthernetFrameHash&) {};

INSTANTIATE_TEST_SUITE_P(
    Filters, EthernetFrameFilterMatch,
    ::testing::Values(
        MatchCase{"OpenFilterTakesItsChannel", kAny, someIpFrame(), 2, true},
        MatchCase{"OpenFilterRefusesOtherChannels", kAny, someIpFrame(), 3, false},
        MatchCase{"ChannelZeroIsNoWildcard", [](EthernetFrameHash& h) { h.channel = 0; }, someIpFrame(), 2, false},
        MatchCase{"DefaultFilterTakesChannelZero", [](EthernetFrameHash& h) { h = EthernetFrameHash{}; },
                  EthernetFrameInfo{}, 0, true},
        MatchCase{"SourceMac", [](EthernetFrameHash& h) { h.sMAC = 0x020000000001; }, someIpFrame(), 2, true},
        MatchCase{"OtherSourceMac", [](EthernetFrameHash& h) { h.sMAC = 0x020000000002; }, someIpFrame(), 2, false},
        MatchCase{"DestinationMac", [](EthernetFrameHash& h) { h.dMAC = 0x020000000002; }, someIpFrame(), 2, true},
        MatchCase{"OtherDestinationMac", [](EthernetFrameHash& h) { h.dMAC = 0x020000000001; }, someIpFrame(), 2,
                  false},
        MatchCase{"BroadcastMacIsNoWildcard", [](EthernetFrameHash& h) { h.dMAC = 0xFFFFFFFFFFFF; }, someIpFrame(), 2,
                  false},
        MatchCase{"BroadcastMacTakesBroadcastFrames", [](EthernetFrameHash& h) { h.dMAC = 0xFFFFFFFFFFFF; },
                  with([](EthernetFrameInfo& f) { f.dMAC.setBroadcast(); }), 2, true},
        MatchCase{"SourceIp", [](EthernetFrameHash& h) { h.sIP = ip(192, 168, 0, 1); }, someIpFrame(), 2, true},
        MatchCase{"SourceIpInHostOrderIsAnotherAddress", [](EthernetFrameHash& h) { h.sIP = ip(1, 0, 168, 192); },
                  someIpFrame(), 2, false},
        MatchCase{"DestinationIp", [](EthernetFrameHash& h) { h.dIP = ip(192, 168, 0, 2); }, someIpFrame(), 2, true},
        MatchCase{"OtherDestinationIp", [](EthernetFrameHash& h) { h.dIP = ip(192, 168, 0, 1); }, someIpFrame(), 2,
                  false},
        MatchCase{"AnySourcePortToPort80", [](EthernetFrameHash& h) { h.dP = 80; },
                  with([](EthernetFrameInfo& f) { f.sP = 51234, f.dP = 80; }), 2, true},
        MatchCase{"Port81IsRefusedHoweverWellTheRestMatches",
                  [](EthernetFrameHash& h) {
                    h.sMAC = 0x020000000001, h.dMAC = 0x020000000002, h.sIP = ip(192, 168, 0, 1), h.dP = 80;
                  },
                  with([](EthernetFrameInfo& f) { f.dP = 81; }), 2, false},
        MatchCase{"SourcePort", [](EthernetFrameHash& h) { h.sP = 30490; }, someIpFrame(), 2, true},
        MatchCase{"OtherSourcePort", [](EthernetFrameHash& h) { h.sP = 30491; }, someIpFrame(), 2, false},
        MatchCase{"TcpFilterRefusesUdp", [](EthernetFrameHash& h) { h.ipProto = 6; }, someIpFrame(), 2, false},
        MatchCase{"UdpFilterTakesUdp", [](EthernetFrameHash& h) { h.ipProto = 17; }, someIpFrame(), 2, true},
        MatchCase{"ProtocolAbove255TakesNothing", [](EthernetFrameHash& h) { h.ipProto = 17 + 256; }, someIpFrame(),
                  2, false},
        MatchCase{"NoVlanDemandTakesTagged", kAny, tagged(someIpFrame(), 5), 2, true},
        MatchCase{"VlanDemandTakesAnyTag", [](EthernetFrameHash& h) { h.vlan = true; }, tagged(someIpFrame(), 9), 2,
                  true},
        MatchCase{"VlanDemandRefusesUntagged", [](EthernetFrameHash& h) { h.vlan = true; }, someIpFrame(), 2, false},
        MatchCase{"VlanIdentifierWithoutFlag", [](EthernetFrameHash& h) { h.vId = 5; }, tagged(someIpFrame(), 5), 2,
                  true},
        MatchCase{"VlanIdentifierRefusesAnotherTag", [](EthernetFrameHash& h) { h.vId = 5; },
                  tagged(someIpFrame(), 6), 2, false},
        MatchCase{"VlanIdentifierRefusesUntagged", [](EthernetFrameHash& h) { h.vId = 5; }, someIpFrame(), 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace EthernetFrameHashTest
