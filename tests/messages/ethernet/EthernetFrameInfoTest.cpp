/*
 * Runs the Ethernet frame analysis on hand-built frames, then compares it with what tshark reads
 * from frames made by scapy. The analysis goes from the MAC addresses over an optional VLAN tag
 * and the IPv4 header to the transport header, and reports where the payload starts and its first
 * eight bytes. It fills the result as it goes, so a frame refused half way still carries the
 * fields read up to that point, and the tests check those too. Small helpers build the frames and
 * turn tshark's text back into bytes.
 */
#include "messages/ethernet/EthernetFrameInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace EthernetFrameInfoTest {

namespace {

using Bytes = std::vector<uint8_t>;

// The address holds the frame's four bytes in their original memory order. Copying them out
// instead of shifting gives the same text on little-endian and big-endian hosts.
std::string dotted(uint32_t address) {
  uint8_t b[4];
  std::memcpy(b, &address, 4);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// A fresh stream has default flags, so the digits come out in lower case, as tshark prints them.
std::string macText(const MacAddress& address) {
  std::ostringstream ss;
  ss << address;
  return ss.str();
}

// An Ethernet frame: addresses, optional 802.1Q tag, EtherType, IPv4 header of ihl words with
// the protocol, then the transport bytes.
Bytes ipv4Frame(int vlanId, uint8_t ihl, uint8_t protocol, const Bytes& transport, uint16_t etherType = 0x0800) {
  Bytes f{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
  // A negative vlanId leaves the tag out. 0xE0 sets the three priority bits above the 12-bit id,
  // so 0x123 is stored as E1 23 and must come back as 0x123 with those bits masked off.
  if (vlanId >= 0) f.insert(f.end(), {0x81, 0x00, static_cast<uint8_t>(0xE0 | (vlanId >> 8)), static_cast<uint8_t>(vlanId)});
  f.insert(f.end(), {static_cast<uint8_t>(etherType >> 8), static_cast<uint8_t>(etherType)});
  // ihl must be at least 5, because the addresses are copied to bytes 12 to 19. The IPv4 total
  // length and checksum stay zero, so the frames expected to pass also show that the analysis does
  // not depend on them.
  Bytes ip(4u * ihl, 0);
  ip[0] = static_cast<uint8_t>(0x40 | ihl);
  ip[9] = protocol;
  const uint8_t addresses[] = {192, 168, 0, 1, 10, 1, 2, 3};
  std::memcpy(ip.data() + 12, addresses, 8);
  f.insert(f.end(), ip.begin(), ip.end());
  f.insert(f.end(), transport.begin(), transport.end());
  return f;
}

// Ports 40000 and 40001, a UDP length of 0x11 = 17 (8 header bytes and 9 payload bytes), a zero
// checksum, then the payload from 0xDE on.
const Bytes kUdp{0x9C, 0x40, 0x9C, 0x41, 0x00, 0x11, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5};
// Builds a TCP header with ports 0x9C42 = 40002 and 0x0050 = 80. The header length in words sits
// in the upper half of byte 12, so 6 words are stored as 0x60 and the payload starts 24 bytes in.
// Fewer than 4 words would put byte 12 outside the array.
Bytes tcp(uint8_t dataOffsetWords, const Bytes& payload) {
  Bytes t(4u * dataOffsetWords, 0);
  t[0] = 0x9C, t[1] = 0x42, t[2] = 0x00, t[3] = 0x50;
  t[12] = static_cast<uint8_t>(dataOffsetWords << 4);
  t.insert(t.end(), payload.begin(), payload.end());
  return t;
}

// Works on its own copy. n must not exceed the size, or resize would append zeros instead of
// cutting.
Bytes cut(Bytes bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

// The expected result for one frame. ok is the return value of parse; the other fields are
// compared even when it is false. p0 and p1 are the first two payload words, high byte first, and
// are 0 where fewer than four bytes are left for them.
struct FrameCase {
  const char* name;
  Bytes frame;
  bool ok;
  bool vlan;
  uint16_t vId;
  uint8_t ipProto;
  uint16_t sP, dP;
  uint64_t offset;
  uint32_t p0, p1;
};

class FrameAnalysis : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameAnalysis, Fields) {
  const FrameCase& c = GetParam();
  // A heap copy of exactly the frame's bytes: a read past it shows under the sanitizer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[c.frame.size()]);
  std::copy(c.frame.begin(), c.frame.end(), copy.get());
  EthernetFrameInfo info;
  EXPECT_EQ(EthernetFrameInfo::parse(copy.get(), c.frame.size(), info), c.ok);
  EXPECT_EQ(macText(info.dMAC), "0a:1b:2c:3d:4e:5f");
  EXPECT_EQ(macText(info.sMAC), "02:00:5e:10:20:30");
  EXPECT_EQ(info.vlan, c.vlan);
  EXPECT_EQ(info.vId, c.vId);
  EXPECT_EQ(info.ipProto, c.ipProto);
  EXPECT_EQ(info.sP, c.sP);
  EXPECT_EQ(info.dP, c.dP);
  EXPECT_EQ(info.offset, c.offset);
  EXPECT_EQ(info.p0, c.p0);
  EXPECT_EQ(info.p1, c.p1);
  // Protocol 0 is expected for the frame that is not IPv4, which has no addresses to compare. The
  // ProtocolZero case skips this check as well.
  if (c.ipProto != 0) {
    EXPECT_EQ(dotted(info.sIP), "192.168.0.1");
    EXPECT_EQ(dotted(info.dIP), "10.1.2.3");
  }
  // Every tail of the frame, ending where the heap copy ends, is analysed without reading
  // past it.
  for (size_t n = 0; n < c.frame.size(); ++n) {
    // A tail can start anywhere in the frame, so the analysis meets header fields made of
    // unrelated bytes. Its result is dropped, as only the reads matter here.
    EthernetFrameInfo cut;
    EthernetFrameInfo::parse(copy.get() + c.frame.size() - n, n, cut);
  }
}

// The offsets add up the headers: 14 + 20 + 8 = 42 for plain UDP, 54 with a 20-byte TCP header, 46
// when ihl is 6. Protocol 0 is accepted without a transport header, so its ports and p0 come from
// the same four bytes at 34. ICMP is refused, yet its first four bytes stay in the port fields. A
// UDP frame cut at 38 still has its ports but not the whole header; cut at 48 it is accepted, with
// 6 payload bytes filling p0 and leaving p1 at 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameAnalysis,
    ::testing::Values(
        FrameCase{"UdpUntagged", ipv4Frame(-1, 5, 17, kUdp), true, false, 0, 17, 40000, 40001, 42, 0xDEADBEEF,
                  0x01020304},
        FrameCase{"TcpDataOffsetFive", ipv4Frame(-1, 5, 6, tcp(5, {1, 2, 3, 4, 5, 6, 7, 8})), true, false, 0, 6, 40002,
                  80, 54, 0x01020304, 0x05060708},
        FrameCase{"TaggedTcpWithOptions", ipv4Frame(0x123, 5, 6, tcp(6, {9, 9, 9, 9})), true, true, 0x123, 6, 40002,
                  80, 18 + 20 + 24, 0x09090909, 0},
        FrameCase{"IpOptionsMoveTheTransportHeader", ipv4Frame(-1, 6, 17, kUdp), true, false, 0, 17, 40000, 40001,
                  46, 0xDEADBEEF, 0x01020304},
        FrameCase{"ProtocolZero", ipv4Frame(-1, 5, 0, {0xAA, 0xBB, 0xCC, 0xDD}), true, false, 0, 0, 0xAABB, 0xCCDD,
                  34, 0xAABBCCDD, 0},
        FrameCase{"TcpWithoutPayload", ipv4Frame(-1, 5, 6, tcp(5, {})), true, false, 0, 6, 40002, 80, 54, 0, 0},
        FrameCase{"IcmpKeepsItsPorts", ipv4Frame(-1, 5, 1, {0x08, 0x00, 0x51, 0x5C, 0, 0, 0, 0}), false, false, 0, 1,
                  0x0800, 0x515C, 0, 0, 0},
        FrameCase{"NotIpv4", ipv4Frame(-1, 5, 17, kUdp, 0x86DD), false, false, 0, 0, 0, 0, 0, 0, 0},
        FrameCase{"UdpHeaderCut", cut(ipv4Frame(-1, 5, 17, kUdp), 38), false, false, 0, 17, 40000, 40001, 0, 0, 0},
        FrameCase{"PayloadCutInItsSecondWord", cut(ipv4Frame(-1, 5, 17, kUdp), 48), true, false, 0, 17, 40000, 40001,
                  42, 0xDEADBEEF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EthernetFrameInfo, HeadersBeyondTheFrameGiveFalse) {
  Bytes frame = ipv4Frame(-1, 5, 6, tcp(15, {}));  // data offset 60 bytes, frame holds 20
  // 54 bytes remain, while the TCP header claims to run to 14 + 20 + 60 = 94.
  frame.resize(14 + 20 + 20);
  EthernetFrameInfo info;
  EXPECT_FALSE(EthernetFrameInfo::parse(frame.data(), frame.size(), info));
  EXPECT_EQ(info.sP, 40002);  // the ports were read before the refusal
  EXPECT_FALSE(EthernetFrameInfo::parse(nullptr, 100, info));
  // One byte less than the two MAC addresses and the EtherType take up.
  EXPECT_FALSE(EthernetFrameInfo::parse(frame.data(), 13, info));
}

TEST(EthernetFrameInfo, TextFormLeavesTheStreamAsItWas) {
  const Bytes frame = ipv4Frame(0x123, 5, 17, kUdp);
  EthernetFrameInfo info;
  ASSERT_TRUE(EthernetFrameInfo::parse(frame.data(), frame.size(), info));
  std::ostringstream ss;
  ss << info;
  EXPECT_EQ(ss.str(),
            "sMAC=02:00:5e:10:20:30,dMAC=0a:1b:2c:3d:4e:5f,sIP=192.168.0.1,dIP=10.1.2.3,sP=40000,dP=40001,"
            "ipProto=17,vlan=true,vId=291,offset=46,p0=deadbeef,p1=1020304");
  std::ostringstream hex;
  // The number fields follow the caller's hex and upper-case flags, while the IP addresses stay
  // decimal. The true and 255 printed afterwards must give 1 and FF: the word form used for vlan
  // may not leak out, and the caller's own flags must survive.
  hex << std::hex << std::uppercase << info << ' ' << true << ' ' << 255;
  EXPECT_EQ(hex.str(),
            "sMAC=02:00:5E:10:20:30,dMAC=0A:1B:2C:3D:4E:5F,sIP=192.168.0.1,dIP=10.1.2.3,sP=9C40,dP=9C41,"
            "ipProto=11,vlan=true,vId=123,offset=2E,p0=DEADBEEF,p1=1020304 1 FF");
}

// ---- against a real dissector: frames built by scapy, read back by tshark

const char* const kFrameScript = R"PY(
import sys, os
from scapy.all import Ether, Dot1Q, Dot1AD, IP, TCP, UDP, ICMP, Raw, IPOption, wrpcap
out = sys.argv[1]
mac = dict(src="02:00:5e:10:20:30", dst="0a:1b:2c:3d:4e:5f")
payload = Raw(b"\xde\xad\xbe\xef\x01\x02\x03\x04\x05")
udp = Ether(**mac)/IP(src="192.168.0.1", dst="10.1.2.3")/UDP(sport=40000, dport=40001)/payload
frames = [
    udp,
    Ether(**mac)/Dot1Q(vlan=0x123)/IP(src="172.16.5.4", dst="239.1.1.1")/TCP(sport=40002, dport=40003, options=[("MSS", 1460)])/payload,
    Ether(**mac)/IP(src="1.2.3.4", dst="5.6.7.8", options=[IPOption(b"\x01\x01\x01\x00")])/UDP(sport=40004, dport=40005)/payload,
    Ether(**mac)/IP(src="1.2.3.4", dst="5.6.7.8")/TCP(sport=40006, dport=40007, flags="A"),
    Ether(**mac)/Dot1Q(vlan=7)/IP(src="1.2.3.4", dst="5.6.7.8")/UDP(sport=40012, dport=40013)/Raw(b"\x11\x22"),
    Ether(**mac)/IP(src="1.2.3.4", dst="5.6.7.8")/ICMP(type=8, code=0)/payload,
    Ether(**mac)/Dot1Q(vlan=100)/Dot1Q(vlan=200)/IP(src="1.2.3.4", dst="5.6.7.8")/UDP(sport=40008, dport=40009)/payload,
    Ether(**mac)/Dot1AD(vlan=10)/Dot1Q(vlan=20)/IP(src="1.2.3.4", dst="5.6.7.8")/UDP(sport=40010, dport=40011)/payload,
]
raw = [bytes(f) for f in frames]
u = bytes(udp)
t = bytes(frames[1])
# Cut copies: inside the IPv4 header, inside the UDP header, inside the UDP payload, inside the
# TCP options.
raw += [u[:30], u[:38], u[:48], t[:60]]
pkts = [Ether(r) for r in raw]
for p, r in zip(pkts, raw):
    assert bytes(p) == r
wrpcap(os.path.join(out, "frames.pcap"), pkts)
with open(os.path.join(out, "frames.hex"), "w") as f:
    for r in raw:
        f.write(r.hex() + "\n")
)PY";

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, separator)) pieces.push_back(piece);
  // getline yields no piece after a final separator, so the empty last field is added here: "a,"
  // gives "a" and "". Without it, a row ending in an empty column would come out one column short.
  // Empty text gives no pieces.
  if (!text.empty() && text.back() == separator) pieces.emplace_back();
  return pieces;
}

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  // Takes two digits at a time, so "dead" gives DE AD. A single digit left at the end is ignored,
  // and empty text gives no bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

uint32_t word(const Bytes& bytes, size_t at) {
  // A word that is not complete counts as 0, the same rule that the analysis follows for p0 and
  // p1.
  if (bytes.size() < at + 4) return 0;
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(EthernetFrameInfo, AgreesWithTshark) {
  // Missing tools skip the test instead of failing it. The order matters after that: the script
  // writes frames.pcap and frames.hex, tshark turns the first into rows, and row i is then
  // compared with hex line i.
  if (!testsupport::haveProgram("tshark")) GTEST_SKIP() << "tshark is not installed";
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("frames.py"), kFrameScript);
  std::string output;
  if (testsupport::runPython(dir, "-c 'import scapy.all'", &output) != 0) GTEST_SKIP() << "no scapy: " << output;
  ASSERT_EQ(testsupport::runPython(dir, "'" + dir.file("frames.py") + "' '" + dir.str() + "'", &output), 0) << output;

  // The order must match the -e options below, since these values index the columns of a row.
  enum Field { kSrc, kDst, kVlan, kAdId, kIpSrc, kIpDst, kProto, kIpHdr, kTcpSrc, kTcpDst, kTcpHdr, kUdpSrc, kUdpDst,
               kIcmpType, kIcmpCode, kIcmpSum, kData, kTcpPayload, kFieldCount };
  const std::string command =
      "tshark -r '" + dir.file("frames.pcap") +
      "' -T fields -E separator=/t -E occurrence=a -E aggregator=, -e eth.src -e eth.dst -e vlan.id"
      " -e ieee8021ad.id -e ip.src -e ip.dst -e ip.proto -e ip.hdr_len -e tcp.srcport -e tcp.dstport -e tcp.hdr_len"
      " -e udp.srcport -e udp.dstport -e icmp.type -e icmp.code -e icmp.checksum -e data.data -e tcp.payload >'" +
      dir.file("tshark.txt") + "' 2>/dev/null";
  ASSERT_EQ(testsupport::runCommand(command), 0);

  const std::vector<std::string> frames = splitOn(testsupport::readFile(dir.file("frames.hex")), '\n');
  const std::vector<std::string> rows = splitOn(testsupport::readFile(dir.file("tshark.txt")), '\n');
  // The rows are indexed by frame number below, so a missing row has to stop the test here.
  ASSERT_GE(rows.size(), frames.size());
  size_t accepted = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    // frames.hex ends with a line break, which splitOn turns into an empty last piece.
    if (frames[i].empty()) continue;
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + frames[i]);
    const Bytes frame = fromHex(frames[i]);
    std::vector<std::string> f = splitOn(rows[i], '\t');
    // Fills up missing columns with empty strings, so that each Field value is a valid index.
    f.resize(kFieldCount);

    EthernetFrameInfo info;
    const bool ok = EthernetFrameInfo::parse(frame.data(), frame.size(), info);
    EXPECT_EQ(macText(info.sMAC), f[kSrc]);
    EXPECT_EQ(macText(info.dMAC), f[kDst]);

    // One 802.1Q tag is looked into; a second tag or an 802.1ad outer tag ends the analysis.
    const std::vector<std::string> vlans = f[kVlan].empty() ? std::vector<std::string>{} : splitOn(f[kVlan], ',');
    const bool outer8021ad = !f[kAdId].empty();
    // With two 802.1Q tags the outer one is still reported: ids 100 and 200 give vId 100, although
    // the analysis then ends without a result.
    EXPECT_EQ(info.vlan, !vlans.empty() && !outer8021ad);
    if (info.vlan) {
      EXPECT_EQ(std::to_string(info.vId), vlans.front());
    }
    const bool analysable = vlans.size() <= 1 && !outer8021ad;

    // Where the IPv4 header is whole, the addresses, protocol and first transport words agree.
    const size_t ipStart = 14 + 4 * vlans.size();
    // The size is tested as well because a field in tshark's row does not prove that the header is
    // complete: the copy cut at 30 bytes holds only 16 bytes of its IPv4 header.
    const bool ipWhole = analysable && !f[kIpHdr].empty() && frame.size() >= ipStart + 20;
    if (ipWhole) {
      EXPECT_EQ(dotted(info.sIP), f[kIpSrc]);
      EXPECT_EQ(dotted(info.dIP), f[kIpDst]);
      EXPECT_EQ(std::to_string(info.ipProto), f[kProto]);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(info.sIP, 0u);
    }
    const std::string& sP = !f[kTcpSrc].empty() ? f[kTcpSrc] : f[kUdpSrc];
    const std::string& dP = !f[kTcpDst].empty() ? f[kTcpDst] : f[kUdpDst];
    if (ipWhole && !sP.empty()) {
      EXPECT_EQ(std::to_string(info.sP), sP);
      EXPECT_EQ(std::to_string(info.dP), dP);
    }
    if (ipWhole && !f[kIcmpType].empty()) {
      EXPECT_FALSE(ok) << "ICMP is not analysed";
      // The first two ICMP bytes, type and code, stand where a source port would be: type 8 and
      // code 0 read as 0x0800. The checksum takes the place of the destination port.
      EXPECT_EQ(info.sP, std::stoul(f[kIcmpType]) << 8 | std::stoul(f[kIcmpCode]));
      EXPECT_EQ(info.dP, std::stoul(f[kIcmpSum], nullptr, 16));
    }

    // The payload starts behind the headers that tshark measured; an analysis is given only
    // when those headers lie within the frame.
    size_t transportHeader = 0;
    if (!f[kTcpHdr].empty()) transportHeader = std::stoul(f[kTcpHdr]);
    // A UDP header is always 8 bytes, so tshark is not asked for it. For ICMP the value stays 0,
    // which makes expectOk false.
    if (f[kProto] == "17") transportHeader = 8;
    const size_t payloadStart = ipWhole ? ipStart + std::stoul(f[kIpHdr]) + transportHeader : 0;
    // The TCP copy cut at 60 bytes fails here: 18 + 20 + 24 = 62 lies beyond the frame. The UDP
    // copy cut at 48 passes, as its payload starts at 42.
    const bool expectOk = ipWhole && transportHeader != 0 && payloadStart <= frame.size();
    EXPECT_EQ(ok, expectOk);
    if (ok) {
      ++accepted;
      EXPECT_EQ(info.offset, payloadStart);
      const std::string& payloadHex = !f[kData].empty() ? f[kData] : f[kTcpPayload];
      const Bytes payload = fromHex(payloadHex);
      EXPECT_EQ(info.p0, word(payload, 0));
      EXPECT_EQ(info.p1, word(payload, 4));
      std::ostringstream line;
      line << info;
      EXPECT_NE(line.str().find(",sIP=" + f[kIpSrc] + ",dIP=" + f[kIpDst] + ","), std::string::npos) << line.str();
    }
  }
  // The first five frames and the UDP copy cut inside its payload. The fixed count keeps the test
  // from passing when the comparison loop has accepted too few frames.
  EXPECT_EQ(accepted, 6u) << "the frames the analysis must accept";
}

}  // namespace

}  // namespace EthernetFrameInfoTest
