/*
 * Checks the logger identification record in its four kinds: standard, QLX, WLAN QLX and gather.
 * Payload builders share one head and append what their kind adds; a parameterised test decodes
 * each, compares fields and printed line, and writes the message back. Separate tests cover
 * damaged payloads, unknown values, equality, the computed length and the limits of the one-byte
 * counts. The builders and the expected lines describe the same values, so a change to one needs
 * the other changed too.
 */
#include "messages/system/LoggerIdentificationMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/core/InvalidMessageException.h"

namespace LoggerIdentificationMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;
using Neighbor = LoggerIdentificationMessage::Neighbor;

// Texts are stored as one length byte and the characters. The cast keeps only the low eight bits,
// so s must not exceed 255 characters.
void text(Bytes& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>(s.size()));
  msgtest::appendText(b, s);
}

// The fixed part and the four leading texts.
Bytes commonHead(uint8_t kind, uint8_t deviceType = 3) {
  Bytes p{kind, deviceType};
  msgtest::append32(p, 0x00012345);
  p.push_back(2);     // NoSync
  p.push_back(1);     // Eth
  p.push_back(0x03);  // occupied, tempConf
  text(p, "5.0.4");
  text(p, "192.168.1.10");
  text(p, "logger-7");
  text(p, "alice");
  return p;
}

Bytes record(const Bytes& payload, uint16_t flagWord = 0) {
  return msgtest::buildRecord(MSGID_LOGGER_IDENTIFICATION, 777, payload, flagWord);
}

// The %s is replaced by headFor, not by a format function. Mainboard number 74565 is 0x00012345
// from commonHead. This string must stay above kCases, whose initialisers already read it through
// headFor.
const std::string kHeadFields =
    "  LoggerIdent | Type: %s, deviceType: QV2 MB2.x, mbnr: 74565, loggerState: NoSync, interfaceType: Eth, "
    "occupied: 1, tempConf: 1, FWVersion: 5.0.4, IPAddress: 192.168.1.10, loggerName: logger-7, currentUser: alice, "
    "S/N: SN1";

std::string headFor(const std::string& kind) {
  std::string s = kHeadFields;
  s.replace(s.find("%s"), 2, kind);
  return s;
}

Bytes standardPayload() {
  Bytes p = commonHead(0);
  text(p, "SN1");
  text(p, "10.0.0.1");
  return p;
}

Bytes qlxPayload() {
  Bytes p = commonHead(1);
  p.push_back(4);
  text(p, "10.1.1.1");
  text(p, "10.2.2.2");
  text(p, "cluster");
  text(p, "SN1");
  text(p, "");
  return p;
}

// The port block follows logicIp, outside the neighbor entries: one pair of words per neighbor, in
// the same order, so n1 gets 5000 and 1, n2 gets 5001 and 2. Without it both values print as 0.
Bytes wlanPayload(bool withPorts) {
  Bytes p = commonHead(2);
  text(p, "SN1");
  text(p, "wlan");
  p.push_back(2);
  for (const char* name : {"n1", "n2"}) {
    text(p, name);
    text(p, std::string("S") + name);
    text(p, "99");
    p.push_back(8);
    msgtest::append16(p, 20010);
    msgtest::append16(p, 21);
    // Above 32767 on purpose: the word is printed as a signed number, 50000 - 65536 = -15536.
    msgtest::append16(p, 50000);
    p.push_back(0);
  }
  text(p, "10.0.0.2");
  if (withPorts) {
    msgtest::append16(p, 5000);
    msgtest::append16(p, 1);
    msgtest::append16(p, 5001);
    msgtest::append16(p, 2);
  }
  return p;
}

Bytes gatherPayload() {
  Bytes p = commonHead(3);
  text(p, "SN1");
  // The count byte must match the number of device texts after it, or logicIp would be read from
  // the wrong place.
  p.push_back(2);
  text(p, "dev-a");
  text(p, "dev-b");
  text(p, "10.0.0.3");
  return p;
}

// The name becomes part of the test name, so it has to be unique and made of letters and digits.
struct IdentCase {
  const char* name;
  Bytes payload;
  std::string line;
};

const IdentCase kCases[] = {
    {"Standard", standardPayload(), headFor("STANDARD") + ", logicIp: 10.0.0.1"},
    {"Qlx", qlxPayload(),
     headFor("QLX") + ", qlxVersion: 4, eth0IP: 10.1.1.1, eth1IP: 10.2.2.2, qlxName: cluster, logicIp: <none>"},
    {"WlanQlx", wlanPayload(true),
     headFor("WLAN_QLX") +
         ", qlxName: wlan, neighbors: [n1, Sn1, 99, Gathermate, 20010, 21, -15536, OK, 5000, 1] "
         "[n2, Sn2, 99, Gathermate, 20010, 21, -15536, OK, 5001, 2] , logicIp: 10.0.0.2"},
    {"WlanQlxWithoutPorts", wlanPayload(false),
     headFor("WLAN_QLX") +
         ", qlxName: wlan, neighbors: [n1, Sn1, 99, Gathermate, 20010, 21, -15536, OK, 0, 0] "
         "[n2, Sn2, 99, Gathermate, 20010, 21, -15536, OK, 0, 0] , logicIp: 10.0.0.2"},
    {"Gather", gatherPayload(), headFor("GATHER") + ", connectedDevices: [dev-a] [dev-b] , logicIp: 10.0.0.3"},
};

class IdentCases : public ::testing::TestWithParam<IdentCase> {};

TEST_P(IdentCases, DecodesPrintsAndWritesBack) {
  const IdentCase& c = GetParam();
  // A nonzero flag word, so that dropping it can be seen: the message reports 0, and the bytes
  // written back equal a record built with flag word 0.
  const Bytes rec = record(c.payload, 0x0707);
  std::unique_ptr<MessageBase> m = sysrec::decode(rec);
  ASSERT_NE(m, nullptr);
  const auto& ident = dynamic_cast<const LoggerIdentificationMessage&>(*m);
  EXPECT_EQ(ident.getMainboardNumber(), 0x12345u);
  EXPECT_EQ(ident.getFWVersion(), "5.0.4");
  EXPECT_EQ(ident.getSerialNumber(), "SN1");
  EXPECT_TRUE(ident.isOccupied());
  EXPECT_TRUE(ident.isTempConf());
  EXPECT_EQ(ident.getTimeStamp(), 777u);
  // The identification record's flag word is not taken over.
  EXPECT_EQ(ident.getFlagWord(), 0);
  EXPECT_EQ(afterHead(ident), c.line);
  // Written back, every field comes out, the optional port block included.
  const Bytes out = sysrec::written(ident);
  EXPECT_EQ(out.size(), ident.getLength() + 2u);
  std::unique_ptr<MessageBase> again = sysrec::decode(out);
  EXPECT_TRUE(again->equals(ident));
  EXPECT_TRUE(ident.clone()->equals(ident));
  // This record gains the port block when written, filled with zeros, so its bytes can't match the
  // input. The test goes by the case name, which must be kept in step with kCases.
  if (std::string(c.name) != "WlanQlxWithoutPorts") {
    EXPECT_EQ(out, record(c.payload));
  }
  sysrec::expectDecoderSafe(rec);
}

INSTANTIATE_TEST_SUITE_P(Records, IdentCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The length byte 9 meets only four remaining bytes. Just that byte is consumed, so reading goes
// on at the 3 and logicIp still comes out as a.b.
TEST(LoggerIdentificationMessage, SerialNumberLengthPastTheEndLeavesItEmpty) {
  Bytes p = commonHead(0);
  p.push_back(9);  // S/N length: more than is left
  p.push_back(3);  // read as the length of logicIp
  msgtest::appendText(p, "a.b");
  std::unique_ptr<MessageBase> m = sysrec::decode(record(p));
  const auto& ident = dynamic_cast<const LoggerIdentificationMessage&>(*m);
  EXPECT_EQ(ident.getSerialNumber(), "");
  EXPECT_EQ(ident.getLogicIp(), "a.b");
}

// Unlike a serial number that runs past the end, an absent logicIp is not tolerated: decoding
// throws with code 3.
TEST(LoggerIdentificationMessage, MissingMandatoryTextIsInvalidLength) {
  Bytes p = commonHead(0);
  text(p, "SN1");  // logicIp missing
  try {
    sysrec::decode(record(p));
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
  }
}

TEST(LoggerIdentificationMessage, KindAboveThreeIsRefusedAsEnumValue) {
  Bytes p = standardPayload();
  // The kind is the first payload byte. The exception has code 2, not the length code 3, and
  // carries the refused value.
  p[0] = 4;
  try {
    sysrec::decode(record(p));
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 2);
    EXPECT_EQ(e.getValue(), 4);
  }
}

TEST(LoggerIdentificationMessage, UnknownValuesPrintInTheUnknownForm) {
  // Device type 11, logger state 9 and interface type 7 have no name, so they print in hex, 11 as
  // 0xb.
  const LoggerIdentificationMessage m(0, 11, 1, 9, 7, false, false, "", "", "", "", "");
  const std::string line = afterHead(m);
  EXPECT_NE(line.find(", deviceType: <unknown: 0xb>"), std::string::npos) << line;
  EXPECT_NE(line.find(", loggerState: <unknown: 0x9>"), std::string::npos) << line;
  EXPECT_NE(line.find(", interfaceType: <unknown: 0x7>"), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(", logicIp: <none>")) << line;
}

TEST(LoggerIdentificationMessage, EqualityComparesEveryNeighborField) {
  Neighbor n;
  n.name = "n";
  std::vector<Neighbor> a{n}, b{n};
  // The lists differ in this one member only, so equality has to look inside the neighbors and not
  // just compare their number or names.
  b[0].extraWord = 1;
  const LoggerIdentificationMessage first(0, 8, 1, 0, 1, false, false, "v", "ip", "name", "user", "sn", "q", a);
  const LoggerIdentificationMessage second(0, 8, 1, 0, 1, false, false, "v", "ip", "name", "user", "sn", "q", b);
  EXPECT_FALSE(first.equals(second));
  EXPECT_TRUE(first.equals(LoggerIdentificationMessage(first)));
  LoggerIdentificationMessage withIp(first);
  withIp.setLogicIp("1.2.3.4");
  EXPECT_FALSE(first.equals(withIp));
}

TEST(LoggerIdentificationMessage, GatherLengthCountsDevices) {
  const LoggerIdentificationMessage m(0, 8, 1, 0, 1, false, false, "v", "ip", "n", "u", "s",
                                      std::vector<std::string>{"ab", "cde"});
  // Texts v, ip, n, u, s; the count byte; two devices.
  EXPECT_EQ(m.getLength(), 27u + (1 + 2 + 1 + 1 + 1) + 1 + (1 + 2) + (1 + 3));
  const Bytes out = sysrec::written(m);
  EXPECT_EQ(out.size(), m.getLength() + 2u);
  EXPECT_TRUE(sysrec::decode(out)->equals(m));
}

TEST(LoggerIdentificationMessage, TooLongTextOrListIsRefused) {
  // Length and device count are single bytes, so 255 is the highest either can hold. At 256
  // serialize returns 0 and leaves the buffer empty.
  const LoggerIdentificationMessage longText(0, 8, 1, 0, 1, false, false, std::string(256, 'v'), "", "", "", "");
  Bytes bytes;
  EXPECT_EQ(longText.serialize(bytes, false, false), 0u);
  const LoggerIdentificationMessage manyDevices(0, 8, 1, 0, 1, false, false, "", "", "", "", "",
                                                std::vector<std::string>(256, "d"));
  EXPECT_EQ(manyDevices.serialize(bytes, false, false), 0u);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace

}  // namespace LoggerIdentificationMessageTest
