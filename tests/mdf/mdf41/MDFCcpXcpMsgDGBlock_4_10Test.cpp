// The MDF 4.10 data groups of CCP/XCP measurements: groups fed with DTOs and poll answers are
// written into a file that the independent reader (tests/support/mdf4read.py) decodes, with the
// physical values worked out here by hand from the DTO bytes.

#include "mdf/mdf41/MDFCcpXcpMsgDGBlock_4_10.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../ccpxcp/CcpXcpTestDevices.h"
#include "CcpXcpMdf4File.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XcpDaqList.h"
#include "client/base/ClientLanguage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"

using namespace ccpxcptest;
using ccpxcpmdf4test::linesOf;

namespace MDFCcpXcpMsgDGBlock_4_10Test {
namespace {

const ccp_xcp::XCPDeviceConfig kNoXcp;
const ccp_xcp::CCPDeviceConfig kNoCcp;

struct Rig {
  explicit Rig(bool littleEndian) : device(engine(littleEndian)), transport(engineTransport()) {}
  std::unique_ptr<MDFCcpXcpMsgDGBlock_4_10> daq(uint8_t odt, std::ostream* sink = nullptr, size_t limit = 1 << 19) {
    auto group = std::make_unique<MDFCcpXcpMsgDGBlock_4_10>(true, &device, &kNoXcp, &transport, nullptr, sink, limit);
    EXPECT_TRUE(group->initDaqOdt(0, odt, &transport)) << group->getErrorText();
    return group;
  }
  ccp_xcp::CCPDeviceConfig device;
  ccp_xcp::CCPTransport transport;
};

Bytes word(uint16_t v, bool littleEndian) {
  return littleEndian ? Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}
                      : Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

}  // namespace

// Both byte orders: every signal of ODT 0 (Gear's element number 256 shares its low byte with
// Speed's) comes back in its own channel with its conversion; records streamed out in small
// blocks read back whole; the channels and the group describe the ECU.
TEST(MDFCcpXcpMsgDGBlock_4_10, DtosComeBackAsPhysicalValues) {
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "Intel" : "Motorola");
    testsupport::TempDir dir;
    buslogtest::BusLogFile file(dir);
    Rig rig(le);
    auto odt0 = rig.daq(0, file.sink(), 40);
    auto odt1 = rig.daq(1, file.sink(), 40);
    for (uint16_t i = 0; i < 5; ++i) {
      Bytes d{0x00};
      const Bytes speed = word(static_cast<uint16_t>(100 + 50 * i), le);
      d.insert(d.end(), speed.begin(), speed.end());
      d.push_back(static_cast<uint8_t>(10 + 2 * i));  // Temp: (i - 4) / 2
      d.push_back(static_cast<uint8_t>(i));           // Gear
      ASSERT_TRUE(odt0->addData(dto(0, kDaqCanId, d), 1000000ull * i)) << odt0->getErrorText();
    }
    const Bytes state = le ? Bytes{0x01, 0x01, 0, 0, 0} : Bytes{0x01, 0, 0, 0, 0x01};
    ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, state), 7));
    EXPECT_EQ(odt0->getRecordCount(), 5u);
    EXPECT_EQ(odt0->channelGroup().getDataBytes(), 12u);

    const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
    const std::vector<std::string> lines = file.close(std::vector<MDFCcpXcpMsgDGBlock_4_10*>{odt0.get(), odt1.get()});
    ASSERT_TRUE(linesOf(lines, "error").empty() && linesOf(lines, "status").empty()) << ::testing::PrintToString(lines);
    const auto values = ccpxcpmdf4test::signalValues(lines);
    EXPECT_EQ(values.at("Speed"), (std::vector<std::string>{"t=0 phys=60.0", "t=1000000 phys=85.0",
                                                            "t=2000000 phys=110.0", "t=3000000 phys=135.0",
                                                            "t=4000000 phys=160.0"}));
    EXPECT_EQ(values.at("Temp"), (std::vector<std::string>{"t=0 phys=3.0", "t=1000000 phys=4.0",
                                                           "t=2000000 phys=5.0", "t=3000000 phys=6.0",
                                                           "t=4000000 phys=7.0"}));
    EXPECT_EQ(values.at("Gear").back(), "t=4000000 phys=4.0");
    // State is 1 in either order.
    EXPECT_EQ(values.at("State"), (std::vector<std::string>{"t=7 phys='on'"}));

    const std::vector<std::string> cgs = linesOf(lines, "cg ");
    ASSERT_EQ(cgs.size(), 2u);
    EXPECT_NE(cgs[0].find("name='ECU_ID=3; ECU_TYPE=CCP; ECU_NAME=Engine' | source=(si type=1 | bus=2 | flags=0 | "
                          "name='MSG_TYPE=DAQ; DAQ_NAME=Fast; DAQ_NO=0; ODT_NO=0'"),
              std::string::npos)
        << cgs[0];
    EXPECT_NE(cgs[1].find("comment='ECU_ID=3; ECU_TYPE=CCP; ECU_NAME=Engine; MSG_TYPE=DAQ; DAQ_NAME=Fast; DAQ_NO=0; "
                          "ODT_NO=1'"),
              std::string::npos)
        << cgs[1];
    const std::vector<std::string> cns = linesOf(lines, "cn name='Speed'");
    ASSERT_EQ(cns.size(), 1u);
    EXPECT_NE(cns[0].find(std::string("data_type=") + (le ? "0" : "1") + " | bit_offset=0 | byte_offset=8 | bit_count=16"),
              std::string::npos)
        << cns[0];
    EXPECT_NE(cns[0].find("comment='n.c '"), std::string::npos) << cns[0];
    EXPECT_EQ(linesOf(lines, "cc type=1 | precision=255 | flags=2 | range=-40.0..300.0 | values=[10.0, 0.5]").size(), 1u)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(linesOf(lines, "cc type=2 | precision=255 | flags=0 | range=0.0..0.0 | values=[0.0, -1.0, 4.0, 0.0, 0.0, -2.0]").size(), 1u);
    EXPECT_EQ(linesOf(lines, "si type=1 | bus=2 | flags=0 | name='Speed' | path='Speed' | comment='Project = Proj; "
                             "Module = Mod; Address = 0x00001001 '")
                  .size(),
              1u)
        << ::testing::PrintToString(linesOf(lines, "si "));
  }
}

// Values outside a text table or a range table read as the device's default text; tables that
// name none keep "n/a".
TEST(MDFCcpXcpMsgDGBlock_4_10, TextTablesKeepTheDevicesDefaultText) {
  for (const bool ranges : {false, true}) {
    for (const std::string defaultText : {"out of range", ""}) {
      SCOPED_TRACE(std::string(ranges ? "ranges " : "texts ") + defaultText);
      testsupport::TempDir dir;
      buslogtest::BusLogFile file(dir);
      Rig rig(true);
      std::unique_ptr<ccp_xcp::CompuTabBase> table;
      if (ranges) {
        auto t = std::make_unique<ccp_xcp::VerbalRangeCompuTab>();
        t->rows = {{0, 0, "off"}, {1, 3, "on"}};
        table = std::move(t);
      } else {
        auto t = std::make_unique<ccp_xcp::VerbalCompuTab>();
        t->rows = {{0, "off"}, {2, "on"}};
        table = std::move(t);
      }
      table->id = "states";
      table->defValue = defaultText;
      rig.device.mCompuTabs["states"] = std::move(table);
      auto odt1 = rig.daq(1, file.sink(), 40);
      ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, {0x01, 0x02, 0, 0, 0}), 0));
      ASSERT_TRUE(odt1->addData(dto(0, kDaqCanId, {0x01, 0x07, 0, 0, 0}), 1));
      const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
      const std::vector<std::string> lines = file.close(std::vector<MDFCcpXcpMsgDGBlock_4_10*>{odt1.get()});
      const std::string shown = defaultText.empty() ? "n/a" : defaultText;
      EXPECT_EQ(ccpxcpmdf4test::signalValues(lines).at("State"),
                (std::vector<std::string>{"t=0 phys='on'", "t=1 phys='" + shown + "'"}))
          << ::testing::PrintToString(lines);
    }
  }
}

// Messages that do not belong to the group, or lack its bytes, are refused with the group as it
// was: the record count stays and the error text names the failure.
TEST(MDFCcpXcpMsgDGBlock_4_10, RefusedMessagesLeaveTheGroupAsItWas) {
  Rig rig(true);
  auto group = rig.daq(0);
  XCP_Message xcpMessage(0, static_cast<int32_t>(xcp::transportType_t::CAN), 0, 3);
  struct Case {
    const char* what;
    std::function<bool()> offer;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"XCP message", [&] { return group->addData(xcpMessage, 1); }, "Can't add XCP message to CCP block, ecuId=3."},
      {"other ODT", [&] { return group->addData(dto(0, kDaqCanId, {0x01, 0, 0, 0, 0}), 1); },
       "Invalid DAQ or ODT number, ecuId=3."},
      {"one byte short", [&] { return group->addData(dto(0, kDaqCanId, {0x00, 1, 2, 3}), 1); },
       "Wrong data size (DAQ), ecuId=3."},
      {"no bytes", [&] { return group->addData(dto(0, kDaqCanId, {}), 1); }, "Wrong packet type, ecuId=3."},
      {"other CAN id", [&] { return group->addData(dto(0, kDaqCanId + 1, {0x00, 1, 2, 3, 4}), 1); },
       "Invalid DAQ transport settings, ecuId=3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    EXPECT_FALSE(c.offer());
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_EQ(group->getRecordCount(), 0u);
    EXPECT_FALSE(group->getErrorText().empty());
  }
  // Exactly the bytes needed are enough; more are ignored.
  EXPECT_TRUE(group->addData(dto(0, kDaqCanId, {0x00, 1, 2, 3, 4}), 1));
  EXPECT_TRUE(group->addData(dto(0, kDaqCanId, {0x00, 1, 2, 3, 4, 5, 6, 7}), 2));
  EXPECT_EQ(group->getRecordCount(), 2u);
}

// Set-up from the device: an XCP list with DTO time stamps gives a 16-bit time channel in its
// unit; tables become value-to-text (the last of equal rows) and value-to-value conversions; a
// rational function without inverse fails the group with its own text.
TEST(MDFCcpXcpMsgDGBlock_4_10, SetUpFollowsTheDevice) {
  ccp_xcp::XCPDeviceConfig xcp;
  xcp.deviceId = 9;
  xcp.name = "Body";
  xcp.timestampSupported = true;
  xcp.timestampType = xcp::timestampSize_t::WORD;
  xcp.timestampUnit = xcp::timestampUnit_t::UNIT_1US;
  xcp.timestampTicks = 10;
  auto list = std::make_unique<ccp_xcp::XcpDaqList>();
  list->daqNo = 0;
  list->name = "Slow";
  list->enableTimestamp = true;
  xcp.daqLists[0] = std::move(list);
  auto texts = std::make_unique<ccp_xcp::VerbalCompuTab>();
  texts->id = "t";
  texts->rows = {{2, "B"}, {1, "A"}, {2, "C"}};
  xcp.mCompuTabs["t"] = std::move(texts);
  auto numbers = std::make_unique<ccp_xcp::NumCompuTab>();
  numbers->id = "n";
  numbers->interpolation = false;
  numbers->rows = {{1, 10}, {1, 11}, {0, 5}};
  xcp.mCompuTabs["n"] = std::move(numbers);
  for (const char* id : {"t", "n"}) {
    auto method = std::make_unique<ccp_xcp::TabCompuMethod>();
    method->id = std::string("m") + id;
    method->compuTabRef = id;
    xcp.compuMethods[method->id] = std::move(method);
  }
  xcp.signals[1] = cyclic(1, "Mode", ccp_xcp::UBYTE, 0, 0, "mt");
  xcp.signals[2] = cyclic(2, "Level", ccp_xcp::UBYTE, 0, 1, "mn");

  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  MDFCcpXcpMsgDGBlock_4_10 group(false, &kNoCcp, &xcp, nullptr, nullptr, file.sink());
  ASSERT_TRUE(group.initDaqOdt(0, 0, nullptr)) << group.getErrorText();
  EXPECT_EQ(group.channelGroup().getDataBytes(), 4u);
  group.setDtoTimestamp(1000);
  const uint8_t values[] = {2, 1};
  ASSERT_TRUE(group.addRecord(400, values, sizeof values));
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close(std::vector<MDFCcpXcpMsgDGBlock_4_10*>{&group});
  ASSERT_TRUE(linesOf(lines, "error").empty()) << ::testing::PrintToString(lines);
  const std::vector<std::string> cns = linesOf(lines, "cn ");
  ASSERT_EQ(cns.size(), 3u);
  EXPECT_NE(cns[0].find("name='time axis' | type=2 | sync=1 | data_type=0 | bit_offset=0 | byte_offset=0 | bit_count=16"),
            std::string::npos);
  EXPECT_NE(cns[0].find("comment='1us'"), std::string::npos) << cns[0];
  EXPECT_NE(cns[1].find("byte_offset=2"), std::string::npos) << cns[1];
  const std::string timeConversion = "cc type=1 | precision=255 | flags=0 | range=0.0..0.0 | values=[0.0, ";
  const std::vector<std::string> time = linesOf(lines, timeConversion);
  ASSERT_EQ(time.size(), 1u) << ::testing::PrintToString(linesOf(lines, "cc "));
  EXPECT_DOUBLE_EQ(std::stod(time[0].substr(timeConversion.size())), 1e-5);  // 1 us times 10 ticks
  EXPECT_NE(time[0].find("unit='us'"), std::string::npos);
  EXPECT_EQ(linesOf(lines, "cc type=7 | precision=255 | flags=0 | range=0.0..0.0 | values=[1.0, 2.0] | refs=['A', 'C', 'n/a']")
                .size(),
            1u);
  EXPECT_EQ(linesOf(lines, "cc type=5 | precision=255 | flags=0 | range=0.0..0.0 | values=[0.0, 5.0, 1.0, 11.0]").size(), 1u);
  EXPECT_EQ(ccpxcpmdf4test::signalValues(lines).at("Mode"), (std::vector<std::string>{"t=600 phys='C'"}));
  EXPECT_EQ(ccpxcpmdf4test::signalValues(lines).at("Level"), (std::vector<std::string>{"t=600 phys=11.0"}));

  Rig rig(true);
  auto& rational = static_cast<ccp_xcp::RatFuncCompuMethod&>(*rig.device.compuMethods.at("rat"));
  rational.coeffA = 1;
  const int32_t language = ClientLanguage::getLanguageID();
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  MDFCcpXcpMsgDGBlock_4_10 failing(true, &rig.device, &kNoXcp, &rig.transport, nullptr);
  testsupport::LogCapture log;
  EXPECT_FALSE(failing.initDaqOdt(0, 0, &rig.transport));
  EXPECT_EQ(log.count("Rational function is not invertible."), 1u);
  EXPECT_EQ(failing.getErrorText(), "Invalid rational conversion: not invertible.");
  ClientLanguage::setLanguageID(language);
}

}  // namespace MDFCcpXcpMsgDGBlock_4_10Test
