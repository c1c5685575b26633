/*
 * Checks how logger replies turn into connection entries, working on bytes in memory without
 * opening a socket. Reply tests build a LoggerIdentificationMessage, serialize it through
 * datagram() and pass it to decode(), which adds a LAN context and a sender address and returns
 * the result together with the entries. Tests of refused input damage a good datagram after
 * serializing it. The last two tests cover the subnet arithmetic and the exact bytes of the pings
 * that ask for such replies.
 */
#include "device/base/LoggerReplyDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/base/LocalInterface.h"
#include "device/base/UDPMessageThread.h"
#include "messages/system/LoggerIdentificationMessage.h"
#include "messages/system/PingMessage.h"

namespace LoggerReplyDecoderTest {

namespace {

using Bytes = std::vector<uint8_t>;
using Result = LoggerReplyDecoder::Result;
using Neighbor = LoggerIdentificationMessage::Neighbor;

Bytes datagram(const LoggerIdentificationMessage& message) {
  Bytes bytes;
  message.serialize(bytes, true, false);
  return bytes;
}

// The fixed arguments come back in the decoded entry: 3 as status, "4.2.1" as firmwareVersion,
// "bob" as connectedWith and "1234" as serialNumber. The logic IP comes back as sfpAddress. The ip
// given here is the address the message reports, which is separate from the sender given to
// decode().
LoggerIdentificationMessage standard(const std::string& ip, uint32_t mbnr = 4711, const std::string& name = "L1",
                                     int32_t deviceType = 7, int32_t interfaceType = 1) {
  LoggerIdentificationMessage m(0, deviceType, mbnr, 3, interfaceType, true, false, "4.2.1", ip, name, "bob", "1234");
  m.setLogicIp("192.168.7.7");
  return m;
}

LoggerReplyDecoder::Context lanContext() {
  LoggerReplyDecoder::Context context;
  context.interfaces = {{"192.168.10.7", "255.255.255.0"}};
  return context;
}

struct Decoded {
  Result result;
  std::vector<LoggerConnectionInfo> entries;
};

// Starts with an empty entry list on each call, so the entries seen come from this datagram alone.
// The sender is where the datagram came from, whatever address it reports.
Decoded decode(const Bytes& bytes, const LoggerReplyDecoder::Context& context = lanContext(),
               const std::string& sender = "192.168.10.20") {
  Decoded d;
  d.result = LoggerReplyDecoder::decode(bytes.data(), bytes.size(), sender, context, d.entries);
  return d;
}

TEST(LoggerReplyDecoder, StandardReplyFillsOneEntryWithDefaultsForWhatItDoesNotCarry) {
  const Decoded d = decode(datagram(standard("192.168.10.20")));
  ASSERT_EQ(d.result, Result::Accepted);
  // Asserted rather than expected, because the next line indexes the list.
  ASSERT_EQ(d.entries.size(), 1u);
  const LoggerConnectionInfo& e = d.entries[0];
  EXPECT_EQ(e.ipAddress, "192.168.10.20");
  EXPECT_EQ(e.name, "L1");
  EXPECT_EQ(e.mainboardNumber, "4711");
  EXPECT_EQ(e.serialNumber, "1234");
  // The message flags true, false give state 1 here; the QLX reply below has false, true and gives
  // state 2.
  EXPECT_EQ(e.connectionState, 1);
  EXPECT_EQ(e.connectedWith, "bob");
  EXPECT_EQ(e.status, 3);
  EXPECT_FALSE(e.isWlan);
  EXPECT_EQ(e.deviceType, 7);
  EXPECT_EQ(e.firmwareVersion, "4.2.1");
  EXPECT_EQ(e.sfpAddress, "192.168.7.7");
  EXPECT_EQ(e.tcpPort, 20010);
  EXPECT_EQ(e.udpPort, 11001);
  EXPECT_EQ(e.ftpPort, 21);
  EXPECT_EQ(e.sfpPort, 5000);
  EXPECT_EQ(e.eth0Address, "0.0.0.0");
  EXPECT_EQ(e.eth1Address, "0.0.0.0");
  EXPECT_EQ(e.qlxNetworkId, -1);
  // An entry with no network id has no position in a cluster either.
  EXPECT_EQ(LoggerReplyDecoder::memberPosition(e), -1);
}

TEST(LoggerReplyDecoder, FieldsByCase) {
  struct Case {
    const char* what;
    LoggerIdentificationMessage message;
    std::string name;
    uint8_t deviceType;
    bool wlan;
  };
  // Each row differs from a plain reply in one respect. Type 8 supplies the word "Gathermate" that
  // is joined to the serial number when the name is "NoName", type 10 is mapped to 255, and of the
  // interface types 1, 2 and 3 only 3 sets isWlan.
  const std::vector<Case> cases = {
      {"NoName gets type and serial", standard("192.168.10.2", 1, "NoName", 8), "NoName (Gathermate, SN 1234)", 8,
       false},
      {"device type 10 is unknown", standard("192.168.10.2", 1, "x", 10), "x", 255, false},
      {"WLAN interface", standard("192.168.10.2", 1, "x", 7, 3), "x", 7, true},
      {"local interface is not WLAN", standard("192.168.10.2", 1, "x", 7, 2), "x", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(datagram(c.message));
    ASSERT_EQ(d.result, Result::Accepted);
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0].name, c.name);
    EXPECT_EQ(d.entries[0].deviceType, c.deviceType);
    EXPECT_EQ(d.entries[0].isWlan, c.wlan);
  }
}

TEST(LoggerReplyDecoder, QlxReplyCarriesNeighboursAndNameWithoutQuotes) {
  // The quoted name has a quote inside as well as at both ends; all three must go, so trimming the
  // ends would not be enough.
  LoggerIdentificationMessage m(0, 7, 500, 0, 1, false, true, "4.2", "192.168.10.5", "A", "", "77", 1, "0.0.0.0",
                                "192.168.10.6", "\"Cl\"uster\"");
  const Decoded d = decode(datagram(m));
  ASSERT_EQ(d.entries.size(), 1u);
  EXPECT_EQ(d.entries[0].eth0Address, "0.0.0.0");
  EXPECT_EQ(d.entries[0].eth1Address, "192.168.10.6");
  EXPECT_EQ(d.entries[0].qlxName, "Cluster");
  EXPECT_EQ(d.entries[0].connectionState, 2);
  EXPECT_EQ(d.entries[0].qlxNetworkId, -1);  // set by the chain walk, not by the reply
}

// The owner lends its members what they share: its address, its mainboard number 900 as network
// id, and the name "Q". Name, ports, state and mainboard number come from the neighbour itself.
TEST(LoggerReplyDecoder, ClusterReplyGivesOneEntryPerNeighbourAndNoneForItself) {
  std::vector<Neighbor> neighbours;
  for (int i = 0; i < 3; ++i) {
    Neighbor n;
    n.name = "N" + std::to_string(i);
    n.serialNumber = "S" + std::to_string(i);
    n.mainboardNumber = std::to_string(100 + i);
    n.deviceType = i == 1 ? 7 : 3;
    // Each kind of port has its own range, so two ports mixed up by the decoder cannot pass
    // unnoticed.
    n.tcpPort = static_cast<uint16_t>(30000 + i);
    n.ftpPort = static_cast<uint16_t>(2100 + i);
    n.udpPort = static_cast<uint16_t>(12000 + i);
    n.loggerState = static_cast<uint8_t>(i);
    n.sfpPort = static_cast<uint16_t>(6000 + i);
    neighbours.push_back(n);
  }
  LoggerIdentificationMessage m(0, 9, 900, 0, 1, false, false, "4.2", "192.168.10.9", "Owner", "", "99", "Q",
                                neighbours);
  const Decoded d = decode(datagram(m));
  ASSERT_EQ(d.result, Result::Accepted);
  ASSERT_EQ(d.entries.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const LoggerConnectionInfo& e = d.entries[static_cast<size_t>(i)];
    EXPECT_EQ(e.name, "N" + std::to_string(i));
    EXPECT_EQ(e.mainboardNumber, std::to_string(100 + i));
    EXPECT_EQ(e.ipAddress, "192.168.10.9");
    EXPECT_EQ(e.qlxNetworkId, 900);
    // Member ids count from 1 in the order of the neighbour list, so the first neighbour, N0, is
    // member 1.
    EXPECT_EQ(e.qlxMemberId, i + 1);
    // True although the message was built with interface type 1, which gives false for a standard
    // reply.
    EXPECT_TRUE(e.isWlan);
    EXPECT_EQ(e.tcpPort, 30000 + i);
    EXPECT_EQ(e.ftpPort, 2100 + i);
    EXPECT_EQ(e.udpPort, 12000 + i);
    EXPECT_EQ(e.sfpPort, 6000 + i);
    EXPECT_EQ(e.status, i);
    EXPECT_EQ(e.qlxName, "Q");
  }
  // The member of device type 7 is reached through the answering device.
  EXPECT_EQ(d.entries[1].sfpAddress, "192.168.10.9");
}

TEST(LoggerReplyDecoder, MainboardNumbersAboveTheSignedRangeStayUnsignedClusterNumbers) {
  Neighbor n;
  n.name = "N";
  n.mainboardNumber = "1";
  LoggerIdentificationMessage m(0, 9, 3000000000u, 0, 1, false, false, "4.2", "192.168.10.9", "Owner", "", "99", "Q",
                                {n});
  const Decoded d = decode(datagram(m));
  ASSERT_EQ(d.entries.size(), 1u);
  // 3000000000 does not fit in int32_t and is held as -1294967296; the cast back restores it. A
  // negative id is therefore no sign that an entry lies outside a cluster.
  EXPECT_EQ(static_cast<uint32_t>(d.entries[0].qlxNetworkId), 3000000000u);
  EXPECT_TRUE(LoggerReplyDecoder::isQlxMember(d.entries[0]));

  struct Case {
    const char* text;
    int32_t id;
  };
  // Numbers up to 4294967294 keep their 32 bits, so 2147483648 becomes INT32_MIN. 4294967295 would
  // become -1, the value of an entry without network, and gives 0 instead, as do larger numbers
  // and text without leading digits. Digits before other characters count: "12ab" gives 12.
  for (const Case& c : std::vector<Case>{{"300", 300},
                                         {"2147483648", INT32_MIN},
                                         {"4294967294", -2},
                                         {"4294967295", 0},
                                         {"4294967296", 0},
                                         {"99999999999999999999999", 0},
                                         {"12ab", 12},
                                         {"", 0},
                                         {"x1", 0}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoggerReplyDecoder::networkIdFromMainboardNumber(c.text), c.id);
  }
}

TEST(LoggerReplyDecoder, RefusesWhatIsNotAnIdentificationItCanRead) {
  const Bytes good = datagram(standard("192.168.10.20"));
  Bytes unknownKind = good;
  // Index 16 is the first byte after the 16-byte header and tells the kind of identification.
  unknownKind[16] = 4;
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  Bytes ping;
  // A well-formed message of another type, so it is refused as NotIdentification and not as
  // Undecodable.
  PingMessage(0, 0).serialize(ping, true, false);
  Bytes lengthPastEnd = good;
  // Raises the low byte of the length word, so the message claims 20 bytes more than it has. This
  // holds while that byte is at most 235; above that the cast would wrap to a smaller length.
  lengthPastEnd[3] = static_cast<uint8_t>(lengthPastEnd[3] + 20);
  struct Case {
    const char* what;
    Bytes bytes;
    Result result;
  };
  const std::vector<Case> cases = {
      {"empty", {}, Result::TooShort},
      {"one byte", {0x55}, Result::TooShort},
      {"sync and length only", {0x55, 0xAA, 0x00, 0x0E}, Result::TooShort},
      {"a ping", ping, Result::NotIdentification},
      {"unknown kind", unknownKind, Result::Undecodable},
      {"cut in half", cut, Result::Undecodable},
      {"length word past the end", lengthPastEnd, Result::Undecodable},
      {"header only", Bytes(good.begin(), good.begin() + 16), Result::Undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(c.bytes);
    EXPECT_EQ(d.result, c.result);
    // A refusal must leave nothing half read in the list.
    EXPECT_TRUE(d.entries.empty());
  }
}

TEST(LoggerReplyDecoder, AGatewayIsBelievedOnlyForItsOwnAddress) {
  // Anyone can announce himself on the gateway port: a known gateway speaks for its own address
  // and for loggers in the local subnets, never for another remote address.
  struct Case {
    const char* what;
    std::string reported;
    std::string sender;
    Result result;
  };
  const std::vector<Case> cases = {
      {"remote, not from a gateway", "10.20.30.40", "10.20.30.40", Result::OutsideSubnets},
      {"the gateway itself", "172.16.0.1", "172.16.0.1", Result::Accepted},
      {"another remote address from a gateway", "10.66.6.6", "172.16.0.1", Result::OutsideSubnets},
      {"a public address from a gateway", "8.8.8.8", "172.16.0.1", Result::OutsideSubnets},
      {"a gateway's address from another sender", "172.16.0.1", "10.20.30.40", Result::OutsideSubnets},
      {"a local address from a gateway", "192.168.10.30", "172.16.0.1", Result::Accepted},
  };
  LoggerReplyDecoder::Context context = lanContext();
  context.isGatewayAddress = [](const std::string& a) { return a == "172.16.0.1"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(datagram(standard(c.reported)), context, c.sender);
    EXPECT_EQ(d.result, c.result);
    ASSERT_EQ(d.entries.size(), c.result == Result::Accepted ? 1u : 0u);
    if (!d.entries.empty()) {
      EXPECT_EQ(d.entries[0].ipAddress, c.reported);
    }
  }
}

TEST(LoggerReplyDecoder, AReplyWithoutAddressGivesNoEntry) {
  LoggerReplyDecoder::Context context = lanContext();
  // Says yes to the empty address on purpose. With an empty sender, the reported address then
  // equals the sender and counts as a gateway, so only a refusal of the empty address itself gives
  // OutsideSubnets.
  context.isGatewayAddress = [](const std::string& a) { return a.empty() || a == "192.168.10.20"; };
  // An empty address lies in no subnet and is no gateway's own, even from an empty sender.
  for (const std::string sender : {"192.168.10.20", ""}) {
    const Decoded d = decode(datagram(standard("")), context, sender);
    EXPECT_EQ(d.result, Result::OutsideSubnets);
    EXPECT_TRUE(d.entries.empty());
  }
}

TEST(LocalInterface, BroadcastAddressesAndSubnets) {
  EXPECT_EQ(LocalInterface::broadcastAddress({"192.168.10.7", "255.255.255.0"}), "192.168.10.255");
  EXPECT_EQ(LocalInterface::broadcastAddress({"10.1.255.252", "255.255.255.0"}), "10.1.255.255");
  EXPECT_EQ(LocalInterface::broadcastAddress({"127.0.0.1", "255.0.0.0"}), "127.255.255.255");
  EXPECT_EQ(LocalInterface::broadcastAddress({"not an address", "255.0.0.0"}), "");
  EXPECT_TRUE(LocalInterface::contains({"192.168.10.7", "255.255.255.0"}, "192.168.10.200"));
  EXPECT_FALSE(LocalInterface::contains({"192.168.10.7", "255.255.255.0"}, "192.168.11.1"));
  // Three parts are not an address, even though the text is a prefix of the subnet.
  EXPECT_FALSE(LocalInterface::contains({"192.168.10.7", "255.255.255.0"}, "192.168.10"));
}

TEST(DiscoveryPing, DetectionAndKeepAlivePingBytes) {
  Bytes detection;
  PingMessage(PingMessage::PING_STANDARD, 0).serialize(detection, true, false);
  // The length word counts what follows it: 0x0E is 14, and with the four bytes before that makes
  // 18.
  EXPECT_EQ(detection, (Bytes{0x55, 0xAA, 0x00, 0x0E, 0x80, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes keepAlive = UDPMessageThread::pingBytes("test_user");
  // The user name follows the 18 bytes as a length byte, 9, and its characters. The length word
  // grows by ten, from 14 to 24, which is 0x18.
  const Bytes expected = {0x55, 0xAA, 0x00, 0x18, 0x80, 0x08, 0,   0,   0,   0,   0,   0,   0,   0,   0,
                          0,    0,    0,    9,    't',  'e',  's', 't', '_', 'u', 's', 'e', 'r'};
  EXPECT_EQ(keepAlive, expected);
  // A name too long for its length byte is left out, not cut.
  EXPECT_EQ(UDPMessageThread::pingBytes(std::string(256, 'a')).size(), 18u);
}

}  // namespace

}  // namespace LoggerReplyDecoderTest
