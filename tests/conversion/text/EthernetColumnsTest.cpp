#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/base/KeyValueList.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EthernetFrameBytes.h"
#include "conversion/text/RecordColumnCases.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace ethernetcolumns_test {
namespace {

using columncases::ColumnCase;
using columncases::Columns;
using namespace ethframes;

Columns cat(std::initializer_list<Columns> parts) {
  Columns out;
  for (const Columns& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The header columns of a frame from kSrcMac to kDstMac.
Columns macColumns(const std::string& length) {
  return {{"PayloadLength", length}, {"EthDstMac", "00:1a:2b:3c:4d:5e"}, {"EthSrcMac", "aa:bb:cc:dd:ee:0f"}};
}
Columns untagged() { return {{"S-TAG", "-"}, {"VLanId/C-TAG", "-"}}; }
Columns ipv4Columns() { return {{"EthSrcIp", "192.168.0.1"}, {"EthDstIp", "10.0.0.255"}}; }
Columns ipv6Columns() {
  return {{"EthSrcIp", "2001:0db8:0000:0000:0000:0000:0000:0001"},
          {"EthDstIp", "fe80:0000:0000:0000:0211:22ff:fe33:4455"}};
}
Columns noIp() { return {{"EthSrcIp", "-"}, {"EthDstIp", "-"}}; }
Columns transportColumns(const std::string& protocol, const std::string& srcPort, const std::string& dstPort) {
  return {{"EthIPProtocol", protocol}, {"EthSrcPort", srcPort}, {"EthDstPort", dstPort}};
}
Columns noTransport() { return transportColumns("-", "-", "-"); }

// The columns that Ethernet records carry before their frame's.
Columns recordColumns(const std::string& channel, const std::string& direction, const std::string& protocol) {
  return {{"ChannelIndex", channel}, {"Direction", direction}, {"Protocol", protocol}};
}
Columns data(const std::string& text) { return {{"Data", text}}; }

// The frames of the cases, with the length of each.
const Bytes kUdpIpv4 = join({macHeader(kTypeIpv4), ipv4(kProtocolUdp), udp(30490, 53), {0xDE, 0xAD}});  // 44
// Header-length field 6: one option word before the TCP header.
const Bytes kTcpIpv4WithOption =
    join({macHeader(kTypeIpv4), ipv4(kProtocolTcp, kSrcIpv4, kDstIpv4, 1), tcp(49152, 443)});  // 58
const Bytes kDoubleTagged = join({macHeader(kTypeOuterTag), tag(0x0064, kTypeInnerTag), tag(0x6005, kTypeIpv4),
                                  ipv4(kProtocolUdp), udp(5000, 6000)});  // 50
// The same tags behind 0x88A8, which is no outer tag.
const Bytes kProviderBridging = join(
    {macHeader(kTypeProviderBridging), tag(0x0064, kTypeInnerTag), tag(0x6005, kTypeIpv4), ipv4(kProtocolUdp)});  // 42
const Bytes kArp = join({macHeader(kTypeArp), Bytes(28, 0x07)});                           // 42
const Bytes kIcmp = join({macHeader(kTypeIpv4), ipv4(1), Bytes(8, 0x08)});                 // 42
const Bytes kUdpIpv6 = join({macHeader(kTypeIpv6), ipv6(kProtocolUdp), udp(546, 547)});   // 62
const Bytes kTcpIpv6 = join({macHeader(kTypeIpv6), ipv6(kProtocolTcp), tcp(80, 50000)});  // 74
// Next header 0: a hop-by-hop header that is not followed.
const Bytes kHopByHop = join({macHeader(kTypeIpv6), ipv6(0), Bytes(8, 0x11)});  // 62
// Ends inside the UDP header, the IPv4 header, the inner tag.
const Bytes kCutInUdp = prefix(kUdpIpv4, 39);
const Bytes kCutInIpv4 = prefix(kUdpIpv4, 33);
const Bytes kCutInTag = join({macHeader(kTypeInnerTag), {0x00, 0x05}});  // 16
const Bytes kThirteen{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F, 0x08};

TEST(EthernetColumnsTest, SpyModeRecordsShowTheirFrameHeaders) {
  const Columns spyMode = recordColumns("1", "RX", "SpyMode");
  const Columns offset{{"PayloadOffset", "16"}};
  columncases::expectColumns({
      {"UDP over IPv4", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kUdpIpv4),
       cat({spyMode, macColumns("44"), untagged(), ipv4Columns(), transportColumns("UDP", "30490", "53"), offset,
            data(hexList(kUdpIpv4))})},
      {"outer and inner tag show their whole control words", MSGID_ETHERNET_RX,
       ethernetPayload(0, ETHPROTO_SPYMODE, kDoubleTagged),
       cat({spyMode, macColumns("50"), {{"S-TAG", "100"}, {"VLanId/C-TAG", "24581"}}, ipv4Columns(),
            transportColumns("UDP", "5000", "6000"), offset, data(hexList(kDoubleTagged))})},
      {"0x88A8 is an ordinary type", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kProviderBridging),
       cat({spyMode, macColumns("42"), untagged(), noIp(), noTransport(), offset, data(hexList(kProviderBridging))})},
      {"ARP has no IP and no ports", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kArp),
       cat({spyMode, macColumns("42"), untagged(), noIp(), noTransport(), offset, data(hexList(kArp))})},
      {"IPv4 other than UDP and TCP", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kIcmp),
       cat({spyMode, macColumns("42"), untagged(), ipv4Columns(), noTransport(), offset, data(hexList(kIcmp))})},
      {"UDP over IPv6", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kUdpIpv6),
       cat({spyMode, macColumns("62"), untagged(), ipv6Columns(), transportColumns("UDP", "546", "547"), offset,
            data(hexList(kUdpIpv6))})},
      {"TCP over IPv6", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kTcpIpv6),
       cat({spyMode, macColumns("74"), untagged(), ipv6Columns(), transportColumns("TCP", "80", "50000"), offset,
            data(hexList(kTcpIpv6))})},
      {"IPv6 hop-by-hop header counts as the protocol", MSGID_ETHERNET_RX,
       ethernetPayload(0, ETHPROTO_SPYMODE, kHopByHop),
       cat({spyMode, macColumns("62"), untagged(), ipv6Columns(), noTransport(), offset, data(hexList(kHopByHop))})},
      {"frame ends inside the UDP header: no ports, the record goes on", MSGID_ETHERNET_RX,
       ethernetPayload(0, ETHPROTO_SPYMODE, kCutInUdp),
       cat({spyMode, macColumns("39"), untagged(), ipv4Columns(), {{"EthIPProtocol", "UDP"}}, offset,
            data(hexList(kCutInUdp))})},
      {"frame ends inside the IPv4 header", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kCutInIpv4),
       cat({spyMode, macColumns("33"), untagged(), offset, data(hexList(kCutInIpv4))})},
      {"frame ends inside the VLAN tag", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kCutInTag),
       cat({spyMode, macColumns("16"), {{"S-TAG", "-"}}, offset, data(hexList(kCutInTag))})},
      {"13 bytes are no frame", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, kThirteen),
       cat({spyMode, offset, data("00 1a 2b 3c 4d 5e aa bb cc dd ee 0f 08")})},
      {"empty received frame", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_SPYMODE, {}),
       cat({spyMode, offset, data("")})},
      {"sent on the last channel", MSGID_ETHERNET_TX, ethernetPayload(255, ETHPROTO_SPYMODE, kArp),
       cat({recordColumns("256", "TX", "SpyMode"), macColumns("42"), untagged(), noIp(), noTransport(), offset,
            data(hexList(kArp))})},
  });
}

TEST(EthernetColumnsTest, OtherProtocolsShowTheirOwnColumns) {
  const Bytes text{0x41, 0x00, 0x42};
  columncases::expectColumns({
      {"Spy+ shows its status before the frame", MSGID_ETHERNET_RX, spyPlusPayload(0x0A, kTcpIpv4WithOption),
       cat({recordColumns("1", "RX", "Spy+"), {{"Status", "0x0a"}}, macColumns("58"), untagged(), ipv4Columns(),
            transportColumns("TCP", "49152", "443"), {{"PayloadOffset", "22"}},
            data(hexList(kTcpIpv4WithOption))})},
      {"Spy+ with a short frame", MSGID_ETHERNET_TX, spyPlusPayload(0xE0, {0x01, 0x02}),
       cat({recordColumns("1", "TX", "Spy+"), {{"Status", "0xe0"}}, {{"PayloadOffset", "22"}}, data("01 02")})},
      {"DLT shows its ECU and no frame columns", MSGID_ETHERNET_RX, dltPayload("ECU1", kArp),
       cat({recordColumns("1", "RX", "DLT"), {{"EcuId", "ECU1"}}, data(hexList(kArp))})},
      {"UTF8 shows printable text", MSGID_ETHERNET_RX, ethernetPayload(2, ETHPROTO_UTF8, text),
       cat({recordColumns("3", "RX", "UTF8"), data("A.B")})},
      {"UTF8 keeps printable ASCII only", MSGID_ETHERNET_TX,
       ethernetPayload(0, ETHPROTO_UTF8, {' ', '~', 0x7F, 0xC3, 0xA4, '\n'}),
       cat({recordColumns("1", "TX", "UTF8"), data(" ~....")})},
      {"RAW shows the same bytes as a list", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_RAW, text),
       cat({recordColumns("1", "RX", "RAW"), data("41 00 42")})},
      {"a raw whole frame is not decoded", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_RAW, kArp),
       cat({recordColumns("1", "RX", "RAW"), data(hexList(kArp))})},
      {"UDP server", MSGID_ETHERNET_RX, ethernetPayload(0, ETHPROTO_UDPSERVER, {0x10}),
       cat({recordColumns("1", "RX", "UDPServer"), data("10")})},
  });
}

TEST(EthernetColumnsTest, MiiFramesShowDirectionAndFrameHeaders) {
  const Columns offset{{"PayloadOffset", "26"}};
  columncases::expectColumns({
      {"received", MSGID_MII, miiPayload(0, 0, kDoubleTagged),
       cat({{{"ChannelIndex", "1"}, {"Direction", "RX"}}, macColumns("50"),
            {{"S-TAG", "100"}, {"VLanId/C-TAG", "24581"}}, ipv4Columns(), transportColumns("UDP", "5000", "6000"),
            offset, data(hexList(kDoubleTagged))})},
      {"sent", MSGID_MII, miiPayload(3, 1, kArp),
       cat({{{"ChannelIndex", "4"}, {"Direction", "TX"}}, macColumns("42"), untagged(), noIp(), noTransport(), offset,
            data(hexList(kArp))})},
      {"short frame", MSGID_MII, miiPayload(255, 0, {0xFE, 0x01}),
       cat({{{"ChannelIndex", "256"}, {"Direction", "RX"}}, offset, data("fe 01")})},
      {"empty frame", MSGID_MII, miiPayload(0, 1, {}),
       cat({{{"ChannelIndex", "1"}, {"Direction", "TX"}}, offset, data("")})},
  });
}

// The frame columns and the decoder's answer of a frame cut after every length: each header is
// shown only when it is whole, the answer is true only when the ports are in, and no byte past
// the cut is read (the copy is exactly as long as the cut).
TEST(EthernetColumnsTest, CutFramesShowTheWholeHeadersOnly) {
  // Outer tag, inner tag, IPv4 with one option word, TCP: the ports end at byte 66.
  const Bytes frame = join({macHeader(kTypeOuterTag), tag(0x0064, kTypeInnerTag), tag(0x6005, kTypeIpv4),
                            ipv4(kProtocolTcp, kSrcIpv4, kDstIpv4, 1), tcp(1024, 2048), {0xC0, 0xFF, 0xEE, 0x00}});
  ASSERT_EQ(frame.size(), 70U);
  const Columns whole = cat({macColumns("70"), {{"S-TAG", "100"}, {"VLanId/C-TAG", "24581"}}, ipv4Columns(),
                             transportColumns("TCP", "1024", "2048")});
  struct Stage {
    size_t shortest;
    size_t longest;
    bool answer;
    size_t columns;
  };
  const Stage stages[] = {
      {0, 13, false, 0},   // no MAC header
      {14, 17, false, 3},  // addresses, no whole outer tag
      {18, 21, false, 4},  // outer tag
      {22, 41, false, 5},  // inner tag
      {42, 65, false, 8},  // IPv4 header and the protocol, no whole TCP header
      {66, 70, true, 10},  // everything
  };
  for (const Stage& stage : stages) {
    for (size_t length = stage.shortest; length <= stage.longest; ++length) {
      SCOPED_TRACE(length);
      auto cut = std::make_unique<uint8_t[]>(length);
      if (length != 0) std::memcpy(cut.get(), frame.data(), length);
      KeyValueList list;
      EXPECT_EQ(textcolumns::columnizeEthernetFrame(cut.get(), length, list), stage.answer);
      ASSERT_EQ(list.size(), stage.columns);
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string expectedValue = i == 0 ? std::to_string(length) : whole[i].second;
        EXPECT_EQ(list[i].first, whole[i].first);
        EXPECT_EQ(list[i].second, expectedValue);
      }
    }
  }
}

// The decoder reads no converter state and only appends: what the list already holds stays.
TEST(EthernetColumnsTest, FrameColumnsAreAppended) {
  KeyValueList list;
  list.emplace_back("Before", "kept");
  ASSERT_TRUE(textcolumns::columnizeEthernetFrame(kArp.data(), kArp.size(), list));
  Columns columns;
  for (const auto& pair : list) columns.emplace_back(pair.first, pair.second);
  EXPECT_EQ(columns, cat({{{"Before", "kept"}}, macColumns("42"), untagged(), noIp(), noTransport()}));
}

}  // namespace
}  // namespace ethernetcolumns_test
