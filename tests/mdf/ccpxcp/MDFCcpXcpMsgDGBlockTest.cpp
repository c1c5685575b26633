// The MDF 3.30 data groups of CCP/XCP measurements: groups fed with DTOs and poll answers are
// written into a file that the independent reader (tests/support/mdf3read.py) reads back, with
// physical values worked out here by hand from the DTO bytes; refusals leave the group as it was.

#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CcpXcpTestDevices.h"
#include "ccpxcp/CANDAQTransport.h"
#include "ccpxcp/CANFDTransport.h"
#include "ccpxcp/EthernetTransport.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XcpDaqList.h"
#include "client/base/ClientLanguage.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "mdf/mdf33/Mdf33FileStart.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace ccpxcptest;

namespace {

const ccp_xcp::XCPDeviceConfig kNoXcp;

// The groups written one after the other behind the file start, the last one closing the chain.
std::string writeFile(const testsupport::TempDir& dir, const std::vector<MDFCcpXcpMsgDGBlock*>& groups) {
  const std::string path = dir.file("ecu.mdf");
  std::ofstream out(path, std::ios::binary);
  std::tm start{};
  start.tm_year = 121;
  start.tm_mday = 1;
  mdf33::writeFileStart(out, static_cast<uint16_t>(groups.size()), start, 0, mdf_v3_30::TXBLOCK("ccp"));
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i]->setLastDataGroup(i + 1 == groups.size());
    EXPECT_TRUE(groups[i]->writeBlocks(out));
    groups[i]->clearRecords();
  }
  return path;
}

std::vector<std::string> readBack(const testsupport::TempDir& dir, const std::string& path) {
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF3READ_SCRIPT + "' --comments '" + path + "'",
                                            &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("header", 0) != 0 && line.rfind("id ", 0) != 0) lines.push_back(line);
  if (status != 0) lines.push_back("exit status " + std::to_string(status));
  return lines;
}

struct Rig {
  explicit Rig(bool littleEndian) : device(engine(littleEndian)), transport(engineTransport()) {}
  std::unique_ptr<MDFCcpXcpMsgDGBlock> daq(uint8_t odt) {
    auto group = std::make_unique<MDFCcpXcpMsgDGBlock>(true, &device, &kNoXcp, nullptr);
    EXPECT_TRUE(group->initDaqOdt(0, odt, &transport)) << group->getErrorText();
    return group;
  }
  ccp_xcp::CCPDeviceConfig device;
  ccp_xcp::CCPTransport transport;
};

}  // namespace

// Both byte orders: the same physical values come back, each signal (Gear's element number
// shares its low byte with Speed's) in its own channel, with its conversion, unit, range and
// DIM extension; the time field counts 10 µs.
TEST(MDFCcpXcpMsgDGBlock, DaqGroupsReadBackWithPhysicalValues) {
  for (const bool littleEndian : {false, true}) {
    SCOPED_TRACE(littleEndian ? "little-endian" : "big-endian");
    testsupport::TempDir dir;
    Rig rig(littleEndian);
    auto odt0 = rig.daq(0);
    auto odt1 = rig.daq(1);
    // Speed raw 0x0102 = 258 -> 139 km/h; Temp raw -6 -> -5; Gear 7.
    const Bytes speed = littleEndian ? Bytes{0x02, 0x01} : Bytes{0x01, 0x02};
    Bytes first{0x00};
    first.insert(first.end(), speed.begin(), speed.end());
    first.insert(first.end(), {0xFA, 0x07, 0xEE});
    ASSERT_TRUE(odt0->addData(dto(0, kDaqCanId, first), 150000));
    const Bytes state = littleEndian ? Bytes{0x01, 0, 0, 0} : Bytes{0, 0, 0, 0x01};
    Bytes second{0x01};
    second.insert(second.end(), state.begin(), state.end());
    ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, second), 150010));
    const uint64_t sizeBefore = odt0->getSize();
    const std::string path = writeFile(dir, {odt0.get(), odt1.get()});
    EXPECT_LT(odt0->getSize(), sizeBefore);  // back to the blocks alone

    const std::string motorola = littleEndian ? "" : "motorola";
    const std::string u = littleEndian ? "0" : "9";
    const std::string s = littleEndian ? "1" : "10";
    const std::vector<std::string> expected = {
        "comment ccp",
        "dg 0 cgs=1 recids=0",
        "cg 0.0 id=0 channels=4 recsize=8 records=1",
        "cgcomment 0.0 ECU_ID=3; ECU_TYPE=CCP; ECU_NAME=Engine; MSG_TYPE=DAQ; DAQ_NAME=Fast; DAQ_NO=0; ODT_NO=0",
        "cn 0.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
        "cn 0.0.1 name=Speed type=data start=32 bits=16 dtype=" + u +
            " unit=km/h conv=linear(10,0.5) ce=dim(3,4097,Proj,Mod)",
        "cn 0.0.2 name=Temp type=data start=48 bits=8 dtype=" + s +
            " unit='' conv=rational(0,-1,4,0,0,-2) ce=dim(3,4098,Proj,Mod)",
        "cn 0.0.3 name=Gear type=data start=56 bits=8 dtype=" + u + " unit='' conv=identity ce=dim(3,4099,Proj,Mod)",
        "values 0.0.0 1.5",
        "values 0.0.1 139",
        "values 0.0.2 -5",
        "values 0.0.3 7",
        "dg 1 cgs=1 recids=0",
        "cg 1.0 id=0 channels=2 recsize=8 records=1",
        "cgcomment 1.0 ECU_ID=3; ECU_TYPE=CCP; ECU_NAME=Engine; MSG_TYPE=DAQ; DAQ_NAME=Fast; DAQ_NO=0; ODT_NO=1",
        "cn 1.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
        "cn 1.0.1 name=State type=data start=32 bits=32 dtype=" + u +
            " unit='' conv=texttable(0=off;1=on) ce=dim(3,4100,Proj,Mod)",
        "values 1.0.0 1.5001",
        "values 1.0.1 on",
    };
    EXPECT_EQ(readBack(dir, path), expected);
    // The speed's value range is valid; the reader shows conversions, the block holds it.
    const mdf_v3_30::CCBLOCK* cc = odt0->signalConversion(0);
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->rangeValid, 1);
    EXPECT_EQ(cc->minimum, -40);
    EXPECT_EQ(cc->maximum, 300);
  }
}

// A polled signal's group takes the command return of the device's DTO identifier, its value
// after PID, return code and counter.
TEST(MDFCcpXcpMsgDGBlock, PollingGroupTakesCommandReturns) {
  testsupport::TempDir dir;
  Rig rig(false);
  MDFCcpXcpMsgDGBlock group(true, &rig.device, &kNoXcp, nullptr);
  ASSERT_TRUE(group.initSinglePolling(5, &rig.transport));
  ASSERT_TRUE(group.addData(dto(0, kSlaveCanId, {0xFF, 0x00, 0x01, 0x2A}), 20));
  const std::vector<std::string> lines = readBack(dir, writeFile(dir, {&group}));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "cgcomment 0.0 ECU_ID=3; ECU_TYPE=CCP; ECU_NAME=Engine; MSG_TYPE=SINGLE/POLLING");
  EXPECT_EQ(lines.back(), "values 0.0.1 42");
}

// Messages a group must not take: each is refused with its text, sets the error text and leaves
// records and size alone. A DTO shorter than its signals is refused whole, never cut.
TEST(MDFCcpXcpMsgDGBlock, RefusesMessagesThatDoNotBelong) {
  struct Case {
    const char* what;
    CCP_DTO_Message message;
    const char* log;
    int text;
  };
  const Case cases[] = {
      {"PID of no list", dto(0, kDaqCanId, {0x09, 1, 2, 3, 4}), "Can't get DAQ and ODT number, ecuId=3.", 2},
      {"other ODT", dto(0, kDaqCanId, {0x01, 1, 2, 3, 4}), "Invalid DAQ or ODT number, ecuId=3.", 2},
      {"other identifier", dto(0, 0x400, {0x00, 1, 2, 3, 4}), "Invalid DAQ transport settings, ecuId=3.", 2},
      {"too short", dto(0, kDaqCanId, {0x00, 1, 2, 3}), "Wrong data size (DAQ), ecuId=3.", 1},
      {"command return", dto(0, kDaqCanId, {0xFF, 0, 1, 2, 3}), "Wrong packet type, ecuId=3.", 1},
  };
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(false);
    auto group = rig.daq(0);
    const uint64_t size = group->getSize();
    testsupport::LogCapture log;
    EXPECT_FALSE(group->addData(c.message, 1));
    EXPECT_EQ(log.count(c.log), 1u);
    EXPECT_EQ(group->getErrorText(), MDFCcpXcpErrorText::getEnglishErrorText(c.text));
    EXPECT_EQ(group->getRecordCount(), 0u);
    EXPECT_EQ(group->getSize(), size);
  }
  Rig rig(false);
  auto group = rig.daq(0);
  const uint8_t shortDto[] = {1, 2};
  EXPECT_FALSE(group->addRecord(0, shortDto, sizeof shortDto));
  EXPECT_EQ(group->getRecordCount(), 0u);
}

// Set-ups that cannot be written: an ODT without signals, a signal that is not polled, a
// rational function without inverse and tables past the 16-bit size of a conversion block
// (the largest that fit are taken).
TEST(MDFCcpXcpMsgDGBlock, RefusesSetUpsTheFormatCannotHold) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const std::string tableText = MDFCcpXcpErrorText::getEnglishErrorText(MDFCcpXcpErrorText::kTableSize);
  auto withTable = [](std::unique_ptr<ccp_xcp::CompuTabBase> table) {
    Rig rig(true);
    table->id = "states";
    rig.device.mCompuTabs["states"] = std::move(table);
    MDFCcpXcpMsgDGBlock group(true, &rig.device, &kNoXcp, nullptr);
    const bool ok = group.initDaqOdt(0, 1, &rig.transport);
    return std::make_pair(ok, group.getErrorText());
  };
  auto verbal = [](size_t n) {
    auto t = std::make_unique<ccp_xcp::VerbalCompuTab>();
    for (size_t i = 0; i < n; ++i) t->rows.push_back({static_cast<double>(i), "t"});
    return t;
  };
  auto ranges = [](size_t n) {
    auto t = std::make_unique<ccp_xcp::VerbalRangeCompuTab>();
    for (size_t i = 0; i < n; ++i) t->rows.push_back({static_cast<double>(i), static_cast<double>(i), "r"});
    return t;
  };
  auto numeric = [](size_t n) {
    auto t = std::make_unique<ccp_xcp::NumCompuTab>();
    for (size_t i = 0; i < n; ++i) t->rows.push_back({static_cast<double>(i), 2.0 * i});
    return t;
  };
  EXPECT_EQ(withTable(verbal(1637)), std::make_pair(true, std::string()));
  EXPECT_EQ(withTable(verbal(1638)), std::make_pair(false, tableText));
  EXPECT_EQ(withTable(ranges(3273)).first, true);
  EXPECT_EQ(withTable(ranges(3274)), std::make_pair(false, tableText));
  EXPECT_EQ(withTable(numeric(4093)).first, true);
  EXPECT_EQ(withTable(numeric(4094)), std::make_pair(false, tableText));

  Rig rig(true);
  auto* rational = dynamic_cast<ccp_xcp::RatFuncCompuMethod*>(rig.device.compuMethods["rat"].get());
  rational->coeffB = 0;
  MDFCcpXcpMsgDGBlock notInvertible(true, &rig.device, &kNoXcp, nullptr);
  EXPECT_FALSE(notInvertible.initDaqOdt(0, 0, &rig.transport));
  EXPECT_EQ(notInvertible.getErrorText(),
            MDFCcpXcpErrorText::getEnglishErrorText(MDFCcpXcpErrorText::kRationalConversion));

  testsupport::LogCapture log;
  Rig unknown(true);
  unknown.device.signals[3].dataType = ccp_xcp::DATA_TYPE_UNKNOWN;
  MDFCcpXcpMsgDGBlock unknownType(true, &unknown.device, &kNoXcp, nullptr);
  EXPECT_FALSE(unknownType.initDaqOdt(0, 0, &unknown.transport));
  EXPECT_EQ(log.count("Given data type is not supported, dataType=unknown."), 1u);
  EXPECT_EQ(unknownType.getErrorText(), MDFCcpXcpErrorText::getEnglishErrorText(MDFCcpXcpErrorText::kSettings));
  MDFCcpXcpMsgDGBlock empty(true, &rig.device, &kNoXcp, nullptr);
  EXPECT_FALSE(empty.initDaqOdt(0, 5, &rig.transport));
  EXPECT_EQ(log.count("No signals, ecuId=3."), 1u);
  MDFCcpXcpMsgDGBlock cyclicPoll(true, &rig.device, &kNoXcp, nullptr);
  EXPECT_FALSE(cyclicPoll.initSinglePolling(1, &rig.transport));
  EXPECT_EQ(log.count("No Single/Polling signal, ecuId=3, signalNo=1."), 1u);
}

// A range table's value outside its ranges reads as the device's default text; a table that
// names none keeps "undefined".
TEST(MDFCcpXcpMsgDGBlock, RangeTablesKeepTheDevicesDefaultText) {
  for (const std::string defaultText : {"out of range", ""}) {
    SCOPED_TRACE(defaultText);
    testsupport::TempDir dir;
    Rig rig(true);
    auto table = std::make_unique<ccp_xcp::VerbalRangeCompuTab>();
    table->id = "states";
    table->defValue = defaultText;
    table->rows = {{0, 0, "off"}, {1, 3, "on"}};
    rig.device.mCompuTabs["states"] = std::move(table);
    auto odt1 = rig.daq(1);
    ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, {0x01, 0x02, 0, 0, 0}), 0));
    ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, {0x01, 0x07, 0, 0, 0}), 1));
    const std::vector<std::string> lines = readBack(dir, writeFile(dir, {odt1.get()}));
    const std::string shown = defaultText.empty() ? "undefined" : defaultText;
    // The reader shows a text's blanks as "_".
    std::string value = shown;
    std::replace(value.begin(), value.end(), ' ', '_');
    EXPECT_NE(std::find(lines.begin(), lines.end(), "values 0.0.1 on " + value), lines.end())
        << ::testing::PrintToString(lines);
    const auto channel = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& line) { return line.rfind("cn 0.0.1 ", 0) == 0; });
    ASSERT_NE(channel, lines.end());
    EXPECT_NE(channel->find("conv=textrange(default=" + shown + ";0..0=off;1..3=on)"), std::string::npos) << *channel;
  }
}

// An XCP list with DTO time stamps: the time channel takes the device's stamp size and unit,
// and each record's time field is the DTO time stamp less the time handed in.
TEST(MDFCcpXcpMsgDGBlock, XcpDtoTimestampsGiveTheTimeChannel) {
  testsupport::TempDir dir;
  ccp_xcp::XCPDeviceConfig xcp;
  xcp.deviceId = 9;
  xcp.name = "Body";
  xcp.commonByteOrderLE = true;
  xcp.protocolByteOrderLE = true;
  xcp.timestampSupported = true;
  xcp.timestampType = xcp::timestampSize_t::WORD;
  xcp.timestampUnit = xcp::timestampUnit_t::UNIT_1US;
  xcp.timestampTicks = 1;
  auto list = std::make_unique<ccp_xcp::XcpDaqList>();
  list->daqNo = 0;
  list->name = "Slow";
  list->enableTimestamp = true;
  xcp.daqLists[0] = std::move(list);
  xcp.signals[1] = cyclic(1, "Volt", ccp_xcp::UWORD, 0, 0);
  const ccp_xcp::CCPDeviceConfig noCcp;
  MDFCcpXcpMsgDGBlock group(false, &noCcp, &xcp, nullptr);
  ASSERT_TRUE(group.initDaqOdt(0, 0, nullptr));
  EXPECT_EQ(group.channelGroup().recordSize, 4);
  group.setDtoTimestamp(1000);
  const uint8_t value[] = {0x34, 0x12};
  ASSERT_TRUE(group.addRecord(400, value, sizeof value));
  const std::vector<std::string> lines = readBack(dir, writeFile(dir, {&group}));
  const std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "cn 0.0.0 name=time type=time start=0 bits=16 dtype=0 unit=us conv=linear(0,1e-06) ce=none",
                      "cn 0.0.1 name=Volt type=data start=16 bits=16 dtype=0 unit='' conv=identity ce=dim(9,4097,,)",
                      "values 0.0.0 0.0006", "values 0.0.1 4660"}));
}

namespace {

// An XCP DAQ packet of ODT 0 of DAQ list 0 with one data byte, over the transport given.
XCP_Message daqPacket(xcp::transportType_t transport) {
  XCP_Message m(0, static_cast<int32_t>(transport), static_cast<uint32_t>(xcp::direction_t::RX), 9);
  m.getPacket().getIdentificationField().setType(
      static_cast<uint32_t>(xcp::identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_BYTE));
  m.getPacket().getDataField().setData({0x42});
  return m;
}

}  // namespace

// Which transport an XCP DTO must come over: CAN FD frame types count as their classic ones,
// Ethernet addresses are compared as the texts the device file holds, FlexRay is refused.
TEST(MDFCcpXcpMsgDGBlock, XcpDtosMustComeOverTheirTransport) {
  ccp_xcp::XCPDeviceConfig xcp;
  xcp.deviceId = 9;
  xcp.commonByteOrderLE = true;
  auto list = std::make_unique<ccp_xcp::XcpDaqList>();
  list->daqNo = 0;
  list->transportId = 4;
  xcp.daqLists[0] = std::move(list);
  auto daqTransport = std::make_unique<ccp_xcp::CANDAQTransport>();
  daqTransport->id = 4;
  daqTransport->canId = 0x1234567;
  daqTransport->canIdType = CT_EXTENDED;
  xcp.daqTransports[4] = std::move(daqTransport);
  xcp.signals[1] = cyclic(1, "Level", ccp_xcp::UBYTE, 0, 0);
  const ccp_xcp::CCPDeviceConfig noCcp;
  ccp_xcp::CANFDTransport can;
  ccp_xcp::EthernetTransport eth;
  eth.targetIp = "192.168.0.2";
  eth.hostIp = "192.168.0.1";
  eth.hostMask = "255.255.255.0";
  eth.targetPort = 5555;
  eth.ipProtocolType = ccp_xcp::IP_UDP;

  struct Case {
    const char* what;
    const TransportBase* transport;
    std::function<XCP_Message()> packet;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {"CAN FD, extended", &can,
       [] {
         XCP_Message m = daqPacket(xcp::transportType_t::CAN_FD);
         m.setCanSettings(0x1234567, CAN_FORMAT_FD_EXT, 0);
         return m;
       },
       nullptr},
      {"CAN, another identifier", &can,
       [] {
         XCP_Message m = daqPacket(xcp::transportType_t::CAN);
         m.setCanSettings(0x1234568, CAN_FORMAT_EXTENDED, 0);
         return m;
       },
       "CAN (DAQ) transport settings are different, daqNo=0."},
      {"Ethernet", &eth,
       [] {
         XCP_Message m = daqPacket(xcp::transportType_t::ETHERNET);
         m.setEthSettings("192.168.0.1", "192.168.0.2", "255.255.255.0", 5555, false);
         return m;
       },
       nullptr},
      {"Ethernet, the address written otherwise", &eth,
       [] {
         XCP_Message m = daqPacket(xcp::transportType_t::ETHERNET);
         m.setEthSettings("192.168.0.1", "192.168.000.2", "255.255.255.0", 5555, false);
         return m;
       },
       "Ethernet transport settings are different, daqNo=0."},
      {"Ethernet over TCP", &eth,
       [] {
         XCP_Message m = daqPacket(xcp::transportType_t::ETHERNET);
         m.setEthSettings("192.168.0.1", "192.168.0.2", "255.255.255.0", 5555, true);
         return m;
       },
       "Ethernet transport settings are different, daqNo=0."},
      {"FlexRay", &can, [] { return daqPacket(xcp::transportType_t::FLEXRAY); },
       "Flex Ray is currently not supported, daqNo=0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MDFCcpXcpMsgDGBlock group(false, &noCcp, &xcp, nullptr);
    ASSERT_TRUE(group.initDaqOdt(0, 0, c.transport));
    testsupport::LogCapture log;
    EXPECT_EQ(group.addData(c.packet(), 5), c.refusal == nullptr);
    EXPECT_EQ(group.getRecordCount(), c.refusal == nullptr ? 1u : 0u);
    if (c.refusal != nullptr) { EXPECT_EQ(log.count(c.refusal), 1u); }
  }
}
