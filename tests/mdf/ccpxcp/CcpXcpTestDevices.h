#pragma once

// Devices of the CCP/XCP writer tests, built field by field as the configuration readers would
// fill them, and the CAN frames a logger records from them.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ccpxcp/CCPDAQTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

namespace ccpxcptest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDaqCanId = 0x321;    // DTOs of DAQ list 0
constexpr uint32_t kSlaveCanId = 0x322;  // command returns of the device

inline ccp_xcp::MeasureSignal cyclic(uint16_t number, const std::string& name, ccp_xcp::MeasureSignalDataType type,
                                     uint8_t odt, uint16_t element, const std::string& method = "") {
  ccp_xcp::MeasureSignal s;
  s.signalNo = number;
  s.name = name;
  s.dataType = type;
  s.executionMode.mode = ccp_xcp::Execution::CYCLIC;
  s.mDaqNo = 0;
  s.mOdtNo = odt;
  s.mOdtElementNo = element;
  s.mCompuMethodRef = method;
  s.address.address = 0x1000 + number;
  return s;
}

// A CCP device "Engine" with id 3, its data in the byte order asked for, DAQ list 0 of two
// ODTs (PIDs 0 and 1) over CAN id kDaqCanId:
//   ODT 0: 1 "Speed" uword, linear 0.5 x + 10 km/h, element 0
//          2 "Temp" sbyte, rational internal = 2 x + 4 (physical = (i - 4) / 2), element 1
//          3 "Gear" ubyte, element 256 (shares its low byte with Speed)
//   ODT 1: 4 "State" ulong with the texts 0 "off", 1 "on", element 0
// and 5 "Poll" ubyte, polled at address 0x2000.
inline ccp_xcp::CCPDeviceConfig engine(bool littleEndian) {
  ccp_xcp::CCPDeviceConfig d;
  d.deviceId = 3;
  d.name = "Engine";
  d.commonByteOrderLE = littleEndian;
  d.protocolByteOrderLE = littleEndian;
  d.transportId = 1;
  d.a2lInfo.projectName = "Proj";
  d.a2lInfo.moduleName = "Mod";
  auto list = std::make_unique<ccp_xcp::CcpDaqList>();
  list->daqNo = 0;
  list->name = "Fast";
  list->firstPid = 0;
  list->daqLength = 2;
  list->transportId = 7;
  d.daqLists[0] = std::move(list);
  auto daqTransport = std::make_unique<ccp_xcp::CCPDAQTransport>();
  daqTransport->id = 7;
  daqTransport->canId = kDaqCanId;
  daqTransport->canIdType = CT_STANDARD;
  d.daqTransports[7] = std::move(daqTransport);

  auto linear = std::make_unique<ccp_xcp::LinearCompuMethod>();
  linear->id = "lin";
  linear->unit = "km/h";
  linear->factor = 0.5;
  linear->offset = 10;
  d.compuMethods["lin"] = std::move(linear);
  auto rational = std::make_unique<ccp_xcp::RatFuncCompuMethod>();
  rational->id = "rat";
  rational->coeffA = 0;
  rational->coeffB = 2;
  rational->coeffC = 4;
  rational->coeffD = 0;
  rational->coeffE = 0;
  rational->coeffF = 1;
  d.compuMethods["rat"] = std::move(rational);
  auto tab = std::make_unique<ccp_xcp::TabCompuMethod>();
  tab->id = "tab";
  tab->compuTabRef = "states";
  d.compuMethods["tab"] = std::move(tab);
  auto texts = std::make_unique<ccp_xcp::VerbalCompuTab>();
  texts->id = "states";
  texts->rows = {{0, "off"}, {1, "on"}};
  d.mCompuTabs["states"] = std::move(texts);

  d.signals[1] = cyclic(1, "Speed", ccp_xcp::UWORD, 0, 0, "lin");
  d.signals[1].minValue = -40;
  d.signals[1].maxValue = 300;
  d.signals[2] = cyclic(2, "Temp", ccp_xcp::SBYTE, 0, 1, "rat");
  d.signals[3] = cyclic(3, "Gear", ccp_xcp::UBYTE, 0, 256);
  d.signals[4] = cyclic(4, "State", ccp_xcp::ULONG, 1, 0, "tab");
  ccp_xcp::MeasureSignal poll;
  poll.signalNo = 5;
  poll.name = "Poll";
  poll.dataType = ccp_xcp::UBYTE;
  poll.executionMode.mode = ccp_xcp::Execution::POLLING;
  poll.address.address = 0x2000;
  d.signals[5] = poll;
  return d;
}

inline ccp_xcp::CCPTransport engineTransport() {
  ccp_xcp::CCPTransport t;
  t.id = 1;
  t.idMaster = 0x320;
  t.idMasterType = CT_STANDARD;
  t.idSlave = kSlaveCanId;
  t.idSlaveType = CT_STANDARD;
  return t;
}

inline CCP_DTO_Message dto(uint64_t t, uint32_t id, const Bytes& data) {
  return CCP_DTO_Message(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, static_cast<uint8_t>(data.size()), id,
                         data.data(), 3);
}

// An XCP message on CAN as the logger records it, of the fixtures' ECU 2.
inline XCP_Message xcpOnCan(uint64_t t, bool fromMaster, uint8_t pid, const Bytes& data, uint32_t canId) {
  XCP_Message m(t, static_cast<int32_t>(xcp::transportType_t::CAN),
                static_cast<uint32_t>(fromMaster ? xcp::direction_t::TX : xcp::direction_t::RX), 2);
  m.setCanSettings(canId, CAN_FORMAT_STANDARD, 1);
  auto& id = m.getPacket().getIdentificationField();
  id.pid = pid;
  id.setType(static_cast<uint32_t>(fromMaster || pid >= 0xFC ? xcp::identificationType_t::CTO_PACKET_CODE
                                                             : xcp::identificationType_t::ABSOLUTE_ODT_NUMBER));
  m.getPacket().getDataField().setData(data);
  return m;
}

// CCP poll traffic of the fixtures' Engine (commands on 1792, answers on 1793) after a SHORT_UP
// of GearSelector's memory (0x40002000, extension 1), and which frame carries that memory (its
// value in the low nibble of byte 3): only a command return with return code 0 answering the
// SHORT_UP does; -1 when none.
struct CcpPollCase {
  const char* what;
  std::vector<std::pair<bool, Bytes>> frames;  // command?, bytes
  int answer;
};

inline std::vector<CcpPollCase> ccpPollCases() {
  const std::pair<bool, Bytes> shortUp{true, {0x0F, 0x01, 0x01, 0x01, 0x00, 0x20, 0x00, 0x40}};
  const std::pair<bool, Bytes> status{true, {0x0D, 0x02, 0, 0, 0, 0, 0, 0}};
  return {
      {"answered", {shortUp, {false, {0xFF, 0x00, 0x01, 0x03}}}, 1},
      {"refused, then another command answered",
       {shortUp, {false, {0xFF, 0x33, 0x01, 0x02}}, status, {false, {0xFF, 0x00, 0x02, 0x01}}},
       -1},
      {"an event message before the answer", {shortUp, {false, {0xFE, 0x00, 0x01, 0x02}}, {false, {0xFF, 0x00, 0x01, 0x03}}}, 2},
      {"unanswered, then another command answered", {shortUp, status, {false, {0xFF, 0x00, 0x02, 0x01}}}, -1},
  };
}

// The command line of the CCP oracle (tests/support/ccpxcporacle.py) over the fixtures' device
// files for the device and the frames file given.
inline std::string oracleCommand(int device, const std::string& frames) {
  using namespace ccpxcpfiletest;
  return "'" + (sourceTree() / "tests/support/ccpxcporacle.py").string() + "' '" +
         (fixtureFolder() / "CCPXCPMeasurement.xml").string() + "' '" +
         (fixtureFolder() / "CCPXCPConfiguration.xml").string() + "' " + std::to_string(device) + " '" + frames + "'";
}

// The two device files of the fixtures (four ECUs: 1 CCP "Engine", 2 XCP on CAN "Gearbox", ...),
// read as the logger keeps them.
struct FixtureFiles {
  static const ccpxcpfiletest::Folder& withFixtures(const ccpxcpfiletest::Folder& folder) {
    for (const char* name : {"CCPXCPConfiguration.xml", "CCPXCPMeasurement.xml"})
      std::filesystem::copy_file(ccpxcpfiletest::fixtureFolder() / name, folder.dir.path() / name);
    return folder;
  }
  ccpxcpfiletest::Folder folder;
  LoggerConfigPaths configurationPaths = withFixtures(folder).configurationPaths();
  LoggerConfigPaths measurementPaths = folder.measurementPaths();
  CCPXCPConfigFile configuration{&configurationPaths};
  CCPXCPMeasurement measurement{&measurementPaths};
  bool valid() const { return configuration.isValid() && measurement.isValid(); }
};

}  // namespace ccpxcptest
