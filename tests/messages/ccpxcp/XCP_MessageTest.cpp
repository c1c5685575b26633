#include "messages/ccpxcp/XCP_Message.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "support/CapturedLines.h"
#include "MessageTestSupport.h"

namespace XCP_MessageTest {

using msgtest::Bytes;
using xcp::packetType_t;

namespace {

constexpr uint64_t kTime = 1500000;
const std::string kHead = "1970-01-01 00:00:01.500000";

// The parts of a recorded XCP packet, with the defaults of a CAN command without time stamp.
struct PacketSpec {
  uint8_t transport = 2;
  uint8_t direction = 2;
  uint8_t ecu = 0;
  Bytes header;  // Ethernet: LEN and CTR
  uint8_t idType = 5;
  uint8_t pid = 0xFF;
  uint8_t secondByte = 0;
  uint16_t daq = 0;
  uint8_t tsType = 0;
  Bytes timestamp;
  Bytes data{0x00};
  Bytes tail;
  // CAN and CAN FD
  uint32_t canId = 0x7E0;
  uint8_t canFormat = 0;
  uint8_t canChannel = 0;
  // Ethernet
  std::string destination = "192.168.0.1";
  std::string source = "192.168.0.2";
  std::string mask = "255.255.255.0";
  uint16_t port = 5555;
  uint8_t protocol = 0;
};

Bytes payloadOf(const PacketSpec& s) {
  Bytes p{s.transport, s.direction, s.ecu, static_cast<uint8_t>(s.header.size())};
  p.insert(p.end(), s.header.begin(), s.header.end());
  p.insert(p.end(), {s.idType, s.pid, s.secondByte});
  msgtest::append16(p, s.daq);
  p.insert(p.end(), {s.tsType, static_cast<uint8_t>(s.timestamp.size())});
  p.insert(p.end(), s.timestamp.begin(), s.timestamp.end());
  msgtest::append16(p, static_cast<uint16_t>(s.data.size()));
  p.insert(p.end(), s.data.begin(), s.data.end());
  p.push_back(static_cast<uint8_t>(s.tail.size()));
  p.insert(p.end(), s.tail.begin(), s.tail.end());
  if (s.transport == 2 || s.transport == 4) {
    msgtest::append32(p, s.canId);
    p.insert(p.end(), {s.canFormat, s.canChannel});
  } else if (s.transport == 1) {
    for (const std::string* text : {&s.destination, &s.source, &s.mask}) {
      p.push_back(static_cast<uint8_t>(text->size()));
      msgtest::appendText(p, *text);
    }
    msgtest::append16(p, s.port);
    p.push_back(s.protocol);
  }
  return p;
}

Bytes recordOf(const PacketSpec& s) { return msgtest::buildRecord(MSGID_XCP, kTime, payloadOf(s), 0x0A0B); }

PacketSpec ethernet() {
  PacketSpec s;
  s.transport = 1;
  s.header = {0x05, 0x00, 0x01, 0x00};
  return s;
}

std::unique_ptr<XCP_Message> decode(const Bytes& record) {
  std::unique_ptr<MessageBase> m = XCP_Message::parse(record.data(), record.size());
  auto* x = dynamic_cast<XCP_Message*>(m.get());
  if (x == nullptr) return nullptr;
  m.release();
  return std::unique_ptr<XCP_Message>(x);
}

// Collects the client log's lines while a test runs.
class XcpLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lines().take();
    ClientLogHandler::addLogListener(&collect);
  }
  void TearDown() override { ClientLogHandler::removeLogListener(&collect); }

  static testsupport::CapturedLines& lines() {
    static testsupport::CapturedLines captured;
    return captured;
  }
  static void collect(const char* line) { lines().add(line); }

  // Each expected text in order, each in a line of its own, and nothing else.
  static void expectLines(const std::vector<std::string>& expected) {
    const std::vector<std::string> got = lines().take();
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NE(got[i].find(expected[i]), std::string::npos) << got[i] << " lacks " << expected[i];
  }
};

struct XcpCase {
  const char* name;
  PacketSpec spec;
  uint32_t length;
  packetType_t packetType;
  std::string line;      // text after the time-stamp head
  Bytes extra = {};      // bytes behind the fields, inside the record
  Bytes written = {};    // payload written back; empty: the payload as read
};

std::vector<XcpCase> xcpCases() {
  std::vector<XcpCase> cases;
  {
    XcpCase c{"CAN command", PacketSpec{}, 33, packetType_t::CTO_CMD,
              "  XCP CAN Tx  | ECU[1], [CTO_CMD(CONNECT)]; HEADER[off]; PACKET[ID Field[Type=CTO_PACKET_CODE, "
              "PID=0xff]; TS Field[Type=NO]; Data Field[, Data= 00]]; TAIL[off]; CAN[Id=0x7e0, Type=STANDARD, Ch=1]"};
    cases.push_back(c);
  }
  {
    XcpCase c{"CAN command with two data bytes", PacketSpec{}, 34, packetType_t::CTO_CMD, ""};
    c.spec.data = {0x00, 0x01};
    cases.push_back(c);
  }
  {
    XcpCase c{"CAN error response", PacketSpec{}, 34, packetType_t::CTO_ERR,
              "  XCP CAN Rx  | ECU[4], [CTO_ERR()]; HEADER[off]; PACKET[ID Field[Type=CTO_PACKET_CODE, PID=0xfe]; "
              "TS Field[Type=NO]; Data Field[, Data= 20 01]]; TAIL[off]; CAN[Id=0x7e1, Type=STANDARD, Ch=3]"};
    c.spec.direction = 1;
    c.spec.ecu = 3;
    c.spec.pid = 0xFE;
    c.spec.data = {0x20, 0x01};
    c.spec.canId = 0x7E1;
    c.spec.canChannel = 2;
    cases.push_back(c);
  }
  {
    XcpCase c{"level-1 command", PacketSpec{}, 33, packetType_t::CTO_CMD,
              "  XCP CAN FD Tx  | ECU[1], [CTO_CMD(LEVEL1_INDICATOR, GET_VERSION)]; HEADER[off]; PACKET[ID "
              "Field[Type=CTO_PACKET_CODE, PID=0xc0]; TS Field[Type=NO]; Data Field[, Data= 00]]; TAIL[off]; "
              "CAN[Id=0x1234567, Type=FD_EXT, Ch=1]"};
    c.spec.transport = 4;
    c.spec.pid = 0xC0;
    c.spec.canId = 0x1234567;
    c.spec.canFormat = 3;
    cases.push_back(c);
  }
  {
    XcpCase c{"CAN FD DAQ with time stamp and tail", PacketSpec{}, 12 + 3 + 1 + (5 + 4 + 5) + 4 + 6,
              packetType_t::DTO_DAQ,
              "  XCP CAN FD Rx  | ECU[2], [DTO_DAQ()]; HEADER[off]; PACKET[ID Field[Type=ABSOLUTE_ODT_NUMBER, "
              "PID=0x03, FIRST_PID=0x01, DAQ=258]; TS Field[Type=WORD, Timestamp= 12 34]; Data Field[, Data= 0a 0b "
              "0c]]; TAIL[on, , Data= 55 55 55]; CAN[Id=0x100, Type=FD_STD, Ch=2]"};
    c.spec.transport = 4;
    c.spec.direction = 1;
    c.spec.ecu = 1;
    c.spec.idType = 0;
    c.spec.pid = 0x03;
    c.spec.secondByte = 0x01;
    c.spec.daq = 258;
    c.spec.tsType = 2;
    c.spec.timestamp = {0x12, 0x34};
    c.spec.data = {0x0A, 0x0B, 0x0C};
    c.spec.tail = {0x55, 0x55, 0x55};
    c.spec.canId = 0x100;
    c.spec.canFormat = 2;
    c.spec.canChannel = 1;
    cases.push_back(c);
  }
  {
    XcpCase c{"Ethernet response", ethernet(), 12 + 3 + 5 + 9 + 1 + 41, packetType_t::CTO_RES,
              "  XCP ETH Rx  | ECU[1], [CTO_RES()]; HEADER[on, , Data= 05 00 01 00]; PACKET[ID "
              "Field[Type=CTO_PACKET_CODE, PID=0xff]; TS Field[Type=NO]; Data Field[, Data= 00000000:\n]]; "
              "TAIL[off]; ETH[Dst=192.168.0.1, Src=192.168.0.2, Mask=255.255.255.0, Port=5555, UDP]"};
    c.spec.direction = 1;
    c.spec.data = {};
    cases.push_back(c);
  }
  {
    XcpCase c{"Ethernet over TCP with relative ODT numbering", ethernet(), 0, packetType_t::DTO_DAQ,
              "  XCP ETH Rx  | ECU[1], [DTO_DAQ()]; HEADER[on, , Data= 05 00 01 00]; PACKET[ID "
              "Field[Type=RELATIVE_ODT_ABSOLUTE_DAQ_WORD, PID=0x00, DAQ=7]; TS Field[Type=DWORD, Timestamp= 00 00 00 "
              "01]; Data Field[, Data= 01]]; TAIL[off]; ETH[Dst=, Src=, Mask=, Port=80, TCP]"};
    c.spec.direction = 1;
    c.spec.idType = 2;
    c.spec.pid = 0x00;
    c.spec.daq = 7;
    c.spec.tsType = 4;
    c.spec.timestamp = {0, 0, 0, 1};
    c.spec.data = {0x01};
    c.spec.destination = c.spec.source = c.spec.mask = "";
    c.spec.port = 80;
    c.spec.protocol = 7;  // any value but 0 is TCP, written back as 1
    c.length = 12 + 3 + 5 + (5 + 6 + 3) + 1 + 6;
    PacketSpec back = c.spec;
    back.protocol = 1;
    c.written = payloadOf(back);
    cases.push_back(c);
  }
  {
    XcpCase c{"bytes behind the fields are dropped", PacketSpec{}, 33, packetType_t::CTO_CMD, ""};
    c.extra = {0xDE, 0xAD};
    c.written = payloadOf(c.spec);
    cases.push_back(c);
  }
  {
    // A time-stamp type of 1 with three bytes: neither is checked against the other.
    XcpCase c{"time stamp type and count taken as recorded", PacketSpec{}, 12 + 3 + 1 + (5 + 5 + 3) + 1 + 6,
              packetType_t::DTO_STIM, ""};
    c.spec.pid = 0x10;
    c.spec.idType = 1;
    c.spec.tsType = 1;
    c.spec.timestamp = {1, 2, 3};
    cases.push_back(c);
  }
  return cases;
}

TEST_F(XcpLogTest, DecodesPrintsAndWritesBack) {
  for (const XcpCase& c : xcpCases()) {
    SCOPED_TRACE(c.name);
    Bytes payload = payloadOf(c.spec);
    payload.insert(payload.end(), c.extra.begin(), c.extra.end());
    const Bytes record = msgtest::buildRecord(MSGID_XCP, kTime, payload, 0x0A0B);
    auto m = decode(record);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMessageId(), MSGID_XCP);
    EXPECT_EQ(m->getTimeStamp(), kTime);
    EXPECT_EQ(m->getFlagWord(), 0x0A0B);
    EXPECT_EQ(m->getTransportType(), c.spec.transport);
    EXPECT_EQ(m->getDirection(), c.spec.direction);
    EXPECT_EQ(m->getEcuIndex(), c.spec.ecu);
    const auto& id = m->getPacket().getIdentificationField();
    EXPECT_EQ(id.getType(), c.spec.idType);
    EXPECT_EQ(id.pid, c.spec.pid);
    EXPECT_EQ(id.secondByte, c.spec.secondByte);
    EXPECT_EQ(id.getDaq(), c.spec.daq);
    EXPECT_EQ(m->getPacket().getTimestampField().getType(), c.spec.tsType);
    EXPECT_EQ(m->getPacket().getTimestampField().getData(), c.spec.timestamp);
    EXPECT_EQ(m->getPacket().getDataField().getData(), c.spec.data);
    EXPECT_EQ(m->getTail().getBytes(), c.spec.tail);
    EXPECT_EQ(m->getTail().isEnabled(), !c.spec.tail.empty());
    EXPECT_EQ(m->getLength(), c.length);
    EXPECT_EQ(m->setPacketType(), c.packetType);

    uint32_t canId = 0, canFormat = 0;
    uint8_t canChannel = 0;
    std::string destination, source, mask;
    uint16_t port = 0;
    bool tcp = false;
    if (c.spec.transport == 1) {
      EXPECT_FALSE(m->getCanSettings(canId, canFormat, canChannel));
      ASSERT_TRUE(m->getEthSettings(destination, source, mask, port, tcp));
      EXPECT_EQ(destination, c.spec.destination);
      EXPECT_EQ(source, c.spec.source);
      EXPECT_EQ(mask, c.spec.mask);
      EXPECT_EQ(port, c.spec.port);
      EXPECT_EQ(tcp, c.spec.protocol != 0);
    } else {
      EXPECT_FALSE(m->getEthSettings(destination, source, mask, port, tcp));
      ASSERT_TRUE(m->getCanSettings(canId, canFormat, canChannel));
      EXPECT_EQ(canId, c.spec.canId);
      EXPECT_EQ(canFormat, c.spec.canFormat);
      EXPECT_EQ(canChannel, c.spec.canChannel);
    }

    if (!c.line.empty()) {
      std::ostringstream os;
      m->print(os);
      EXPECT_EQ(os.str(), kHead + c.line);
    }
    EXPECT_EQ(m->toString(), kHead);

    const Bytes expected = msgtest::buildRecord(MSGID_XCP, kTime, c.written.empty() ? payload : c.written, 0x0A0B);
    Bytes written;
    EXPECT_EQ(m->serialize(written, false, false), c.length);
    EXPECT_EQ(written, expected);

    msgtest::expectTruncationSafe(record);
    lines().take();
  }
}

TEST_F(XcpLogTest, UndecodableRecordsLogTheirStepAndFailWithCode3) {
  struct Case {
    const char* name;
    Bytes record;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* name, const PacketSpec& spec, std::vector<std::string> lines,
                      size_t dropPayloadBytes = 0) {
    Bytes payload = payloadOf(spec);
    payload.resize(payload.size() - dropPayloadBytes);
    cases.push_back({name, msgtest::buildRecord(MSGID_XCP, kTime, payload), std::move(lines)});
  };

  {
    Bytes shortRecord = msgtest::buildRecord(MSGID_XCP, kTime, {});
    shortRecord.pop_back();
    cases.push_back({"13 bytes", shortRecord, {"XCP message v1 read error"}});
    cases.push_back({"16 bytes", msgtest::buildRecord(MSGID_XCP, kTime, {2, 1}), {"XCP message description read error"}});
    msgtest::RecordFields longer;
    longer.messageId = MSGID_XCP;
    longer.payload = payloadOf(PacketSpec{});
    longer.lengthWord = static_cast<int32_t>(12 + longer.payload.size() + 1);
    cases.push_back({"length word beyond the bytes", msgtest::buildRecord(longer), {"XCP message v1 read error"}});
  }
  {
    PacketSpec s = ethernet();
    s.header = {0x05, 0x00};
    add("Ethernet header size 2", s, {"ethernet; invalid headerSize", "XCP Header read error"});
  }
  {
    PacketSpec s;
    s.transport = 3;
    add("FlexRay", s,
        {"XCP_Message::Header::setTransportType] flex ray isn't supported at the moment",
         "XCP_Message::Header::readFromByteArray] flex ray isn't supported at the moment", "XCP Header read error"});
  }
  {
    PacketSpec s;
    s.transport = 7;
    add("transport 7", s, {"XCP_Message::Header::readFromByteArray] invalid transport type", "XCP Header read error"});
  }
  {
    PacketSpec s;
    s.header = {1, 2, 3};
    add("header size beyond the record", s, {"XCP Header read error"}, payloadOf(s).size() - 6);
  }
  add("packet shorter than 9 bytes", PacketSpec{}, {"XCP Packet read error"}, payloadOf(PacketSpec{}).size() - 12);
  {
    PacketSpec s;
    s.timestamp = Bytes(200, 1);
    add("time stamp beyond the record", s, {"Timestamp Field read error", "XCP Packet read error"},
        2 + 1 + 1 + 6 + 1);
  }
  {
    PacketSpec s;
    s.data = Bytes(300, 1);
    add("data beyond the record", s, {"Data Field read error", "XCP Packet read error"}, 200);
  }
  add("no tail size", PacketSpec{}, {"XCP Tail read error"}, 7);
  {
    PacketSpec s;
    s.tail = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    add("tail beyond the record", s, {"XCP Tail read error"}, 11);
  }
  add("CAN settings cut", PacketSpec{}, {"XCP message CAN settings read error"}, 1);
  add("no destination size", ethernet(), {"(dstIp size)"}, 3 + 3 * 1 + 11 + 11 + 13);
  add("destination cut", ethernet(), {"(dstIp)"}, 3 + (1 + 13) + (1 + 11) + 5);
  add("mask cut", ethernet(), {"(mask)"}, 3 + 13 - 12);
  add("no protocol byte", ethernet(), {"XCP message CAN settings read error (port or protocol)"}, 1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines().take();
    try {
      XCP_Message::parse(c.record.data(), c.record.size());
      ADD_FAILURE() << "decoded";
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), 3);
      EXPECT_STREQ(e.what(), "XCP_Message invalid length");
    }
    expectLines(c.lines);
  }
  lines().take();
}

TEST_F(XcpLogTest, PacketTypesAndTheirCodes) {
  struct Case {
    uint32_t direction;
    uint8_t pid;
    Bytes data;
    packetType_t type;
    uint8_t command;
    int32_t errorCode, eventCode, serviceCode, responsePid;
  } cases[] = {
      {2, 0xFF, {}, packetType_t::CTO_CMD, 0xFF, -1, -1, -1, -1},
      {2, 0xC0, {}, packetType_t::CTO_CMD, 0xC0, -1, -1, -1, -1},
      {1, 0xFF, {0x07}, packetType_t::CTO_RES, 0, -1, -1, -1, 0xFF},
      {1, 0xFE, {0x21}, packetType_t::CTO_ERR, 0, 0x21, -1, -1, 0xFE},
      {1, 0xFE, {}, packetType_t::CTO_ERR, 0, -1, -1, -1, 0xFE},
      {1, 0xFD, {0x06}, packetType_t::CTO_EV, 0, -1, 0x06, -1, 0xFD},
      {1, 0xFC, {0x01}, packetType_t::CTO_SERV, 0, -1, -1, 0x01, 0xFC},
      {1, 0xFB, {0x01}, packetType_t::DTO_DAQ, 0, -1, -1, -1, 0xFB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pid));
    XCP_Message m(kTime, 2, c.direction, 0);
    m.getPacket().getIdentificationField().pid = c.pid;
    ASSERT_TRUE(m.getPacket().getDataField().setData(c.data));
    EXPECT_EQ(m.setPacketType(), c.type);
    EXPECT_EQ(m.getCommand(), c.command);
    EXPECT_EQ(m.getErrorCode(), c.errorCode);
    EXPECT_EQ(m.getEventCode(), c.eventCode);
    EXPECT_EQ(m.getServiceRequestCode(), c.serviceCode);
    EXPECT_EQ(m.getResponsePid(), c.responsePid);
  }
  expectLines({});
}

TEST_F(XcpLogTest, StimulationAndUnknownDirectionAreLoggedOnEveryCall) {
  XCP_Message stim(kTime, 2, 2, 0);
  stim.getPacket().getIdentificationField().pid = 0x10;
  EXPECT_EQ(stim.setPacketType(), packetType_t::DTO_STIM);
  EXPECT_EQ(stim.getCommand(), 0);
  EXPECT_EQ(stim.getResponsePid(), -1);
  expectLines({"[WARNING][", "STIMULATION is not supported at the moment", "STIMULATION is not supported"});

  XCP_Message unknown(kTime, 2, 0, 0);
  EXPECT_EQ(unknown.setPacketType(), packetType_t::UNKNOWN);
  XCP_Message invalid(kTime, 2, 9, 0);
  EXPECT_EQ(invalid.setPacketType(), packetType_t::UNKNOWN);
  expectLines({"[ERROR][][][", "Unknown direction=invalid msg direction"});
  (void)lines().take();
}

TEST_F(XcpLogTest, WriterNeedsTheWholeRecordInTheBuffer) {
  const Bytes record = recordOf(PacketSpec{});
  auto m = decode(record);
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> buffer(record.size() + 2, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(m->writeToByteArray(cursor, record.size() - 1, false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(record.size() + 2, 0xEE));
  EXPECT_EQ(m->writeToByteArray(cursor, record.size() + 1, true), 0u);
  expectLines({"can't write XCP_Message", "can't write XCP_Message"});

  EXPECT_EQ(m->writeToByteArray(cursor, record.size() + 2, true), 33u);
  EXPECT_EQ(cursor, buffer.data() + buffer.size());
  EXPECT_EQ(Bytes(buffer.begin() + 2, buffer.end()), record);
}

TEST_F(XcpLogTest, CountsBeyondTheirLengthFieldsAreRefused) {
  XCP_Message m(kTime, 1, 1, 0);
  EXPECT_FALSE(m.setEthSettings(std::string(256, 'a'), "", "", 0, false));
  EXPECT_TRUE(m.setEthSettings(std::string(255, 'a'), "b", "c", 1, true));
  EXPECT_FALSE(m.getPacket().getDataField().setData(Bytes(65536, 0)));

  // Past the setter: the writer itself refuses a count that its field cannot hold.
  m.getPacket().getDataField().getData().assign(65536, 0);
  std::vector<uint8_t> buffer(m.getLength() + 2, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(m.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));
  expectLines({"can't write XCP_Message"});
}

TEST_F(XcpLogTest, EthernetHeaderLenAndCtr) {
  XCP_Message m(kTime, 1, 2, 0);
  XCP_Message::Header& header = m.getHeader();
  EXPECT_TRUE(header.isEnabled());
  EXPECT_EQ(header.getBytes(), Bytes(4, 0));
  EXPECT_TRUE(header.setLen(0x1234));
  EXPECT_TRUE(header.setCtr(0xABCD));
  EXPECT_EQ(header.getBytes(), (Bytes{0x34, 0x12, 0xCD, 0xAB}));
  uint16_t len = 0, ctr = 0;
  EXPECT_TRUE(header.getLen(len));
  EXPECT_TRUE(header.getCtr(ctr));
  EXPECT_EQ(len, 0x1234);
  EXPECT_EQ(ctr, 0xABCD);

  // Setting Ethernet again keeps the four bytes; CAN empties and disables the header.
  m.setTransportType(1);
  EXPECT_EQ(header.getBytes(), (Bytes{0x34, 0x12, 0xCD, 0xAB}));
  m.setTransportType(2);
  EXPECT_FALSE(header.isEnabled());
  EXPECT_TRUE(header.getBytes().empty());
  len = 7;
  EXPECT_FALSE(header.getLen(len));
  EXPECT_FALSE(header.setCtr(1));
  EXPECT_EQ(len, 7);

  XCP_Message::Header flexRay;
  flexRay.setTransportType(3);
  EXPECT_TRUE(flexRay.isEnabled());
  EXPECT_TRUE(flexRay.getBytes().empty());
  expectLines({"XCP_Message::Header::setTransportType] flex ray isn't supported at the moment"});
}

TEST_F(XcpLogTest, TailFollowsTheTransport) {
  XCP_Message::Tail tail;
  EXPECT_FALSE(tail.setEnabled(true));
  tail.setTransportType(2);
  EXPECT_TRUE(tail.setEnabled(true));
  EXPECT_TRUE(tail.setBytes({1, 2}));
  EXPECT_EQ(tail.getByteCount(), 3u);
  tail.setTransportType(4);
  EXPECT_FALSE(tail.isEnabled());
  EXPECT_TRUE(tail.getBytes().empty());
  tail.setTransportType(1);
  EXPECT_FALSE(tail.setEnabled(true));
  EXPECT_FALSE(tail.setBytes({1}));
}

TEST_F(XcpLogTest, TimestampFieldAndMovingTheTimeStampOutOfTheData) {
  XCP_Message::Packet packet;
  auto& timestamp = packet.getTimestampField();
  timestamp.setType(3);
  EXPECT_TRUE(timestamp.getData().empty());
  timestamp.setType(2);
  EXPECT_EQ(timestamp.getData(), Bytes(2, 0));
  EXPECT_EQ(timestamp.getSize(), 2u);
  const uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(timestamp.setTimestamp(three, 3));
  expectLines({"XCP_Message::Packet::TimestampField::setTimestamp] wrong size"});

  ASSERT_TRUE(packet.getDataField().setData({0xAA, 0xBB, 0xCC}));
  EXPECT_TRUE(packet.moveTimestampData());
  EXPECT_EQ(timestamp.getData(), (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(packet.getDataField().getData(), (Bytes{0xCC}));
  EXPECT_FALSE(packet.moveTimestampData());
  EXPECT_EQ(packet.getDataField().getData(), (Bytes{0xCC}));
  expectLines({"data field size is to small."});

  timestamp.setType(0);
  EXPECT_TRUE(packet.moveTimestampData());
  expectLines({});
}

TEST_F(XcpLogTest, EqualityIgnoresTimeStampFlagWordAndModule) {
  const Bytes record = recordOf(PacketSpec{});
  auto a = decode(record);
  auto b = decode(record);
  b->setTimeStamp(kTime + 1);
  b->setFlagWord(0);
  b->setModuleIndex(9);
  EXPECT_TRUE(a->equals(*b));
  EXPECT_TRUE(a->equals(*a->clone()));

  b->getPacket().getDataField().getData().push_back(1);
  EXPECT_FALSE(a->equals(*b));
  b = decode(record);
  b->getPacket().getIdentificationField().secondByte = 1;
  EXPECT_FALSE(a->equals(*b));
  b = decode(record);
  b->setCanSettings(0x7E0, 0, 1);
  EXPECT_FALSE(a->equals(*b));
  EXPECT_FALSE(a->equals(CANExtTraceMessage(kTime)));
}

TEST_F(XcpLogTest, ChannelOffsetsAndIdentity) {
  PacketSpec can;
  can.ecu = 255;
  can.canChannel = 3;
  auto m = decode(recordOf(can));
  m->setModuleIndex(5);
  EXPECT_EQ(m->getChannelName(), "CCP_XCP #255");
  EXPECT_EQ(m->getChannelKey(), makeChannelKey(11, 255, 5));
  m->addChannelOffsets(1, 2);
  EXPECT_EQ(m->getEcuIndex(), 0);
  uint32_t id = 0, format = 0;
  uint8_t channel = 0;
  ASSERT_TRUE(m->getCanSettings(id, format, channel));
  EXPECT_EQ(channel, 5);
  m->shiftChannel(3);  // the base's: nothing moves
  EXPECT_EQ(m->getEcuIndex(), 0);

  auto eth = decode(recordOf(ethernet()));
  eth->addChannelOffsets(1, 2);
  EXPECT_EQ(eth->getEcuIndex(), 1);
  EXPECT_EQ(eth->getLength(), decode(recordOf(ethernet()))->getLength());
}

TEST_F(XcpLogTest, ConstructedMessagesWriteWhatTheyRead) {
  XCP_Message m(kTime, 1, 2, 4);
  auto& id = m.getPacket().getIdentificationField();
  id.setType(5);
  id.pid = 0xFF;
  ASSERT_TRUE(m.getPacket().getDataField().setData({0x00}));
  ASSERT_TRUE(m.getHeader().setLen(2));
  ASSERT_TRUE(m.setEthSettings("10.0.0.1", "10.0.0.2", "255.0.0.0", 5555, false));
  EXPECT_FALSE(m.setCanSettings(1, 0, 0));
  Bytes written;
  ASSERT_EQ(m.serialize(written, false, false), m.getLength());
  auto back = decode(written);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->equals(m));
  EXPECT_EQ(back->getCommand(), 0xFF);

  const XCP_Message defaults;
  EXPECT_EQ(defaults.getEcuIndex(), 255);
  EXPECT_EQ(defaults.getTransportType(), 0);
  EXPECT_EQ(defaults.getTimeStamp(), 0u);
  lines().take();
}

TEST_F(XcpLogTest, PrintLeavesTheStreamAsItWas) {
  auto m = decode(recordOf(ethernet()));
  std::ostringstream os;
  os << std::hex << std::uppercase << std::left;
  os.fill('*');
  const auto flags = os.flags();
  m->print(os);
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '*');
  lines().take();
}

}  // namespace

}  // namespace XCP_MessageTest
