// The signals of the hand-written AUTOSAR FlexRay and Ethernet files decode in recorded frames
// and PDUs: the MDF 4.1 signal-logging groups of what the database finds take them, and the
// independent MDF 4 reader (tests/support/mdf4read.py) decodes from the file the values that the
// layout of the files gives: little- and big-endian signals with their computation methods, and
// the multiplexed PDU of a dynamic slot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/RecordedFlexRayFrame.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/BusLoggingCanFile.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingPDU_4_10.h"
#include "messages/ethernet/PduDataMessage.h"
#include "support/ScopedEnv.h"

namespace autosarmdftest {

using flexraytest::recorded;

std::string fixture(const std::string& name) { return std::string(KRNX_AUTOSAR_DATA_DIR) + "/" + name; }

// What the independent reader decodes of the groups' file: its "signal" lines.
std::vector<std::string> decoded(buslogtest::BusLogFile& file, const std::vector<MDFMsgDGBlockBase_4_10*>& groups) {
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  return buslogtest::linesOf(file.close(groups), "signal ");
}

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  for (const std::string& text : expected) {
    bool found = false;
    for (const std::string& line : lines) found = found || line.find(text) != std::string::npos;
    EXPECT_TRUE(found) << text << "\n" << ::testing::PrintToString(lines);
  }
}

TEST(AutosarFlexRayMdf, SignalsOfRecordedFramesDecodeToTheirCodedValues) {
  FlexRayDataBase database;
  ASSERT_TRUE(database.loadFile(fixture("flexray_cluster.arxml")));
  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  LogInstance writer("test", "flexray");

  // EngineFrame, slot 5 from cycle 1 every 4th: Rpm little-endian in bytes 0 and 1 (10000 at
  // 0.25 rpm), Coolant big-endian with its top bit at 23, so byte 2 (130 less 40).
  std::vector<uint8_t> engine(16, 0);
  engine[0] = 0x10;
  engine[1] = 0x27;
  engine[2] = 0x82;
  engine[15] = 0x80;  // the update bit of EnginePdu (bit 127)
  const FlexRayExtTraceMessage engineFrame = recorded(5, 5, engine, false);
  FlexRayDBFrame* engineDb = database.findFrame(5, 5);
  ASSERT_NE(nullptr, engineDb);
  MDFMsgDGBlockManager_4_10 engineGroups(engineFrame, engineDb, &writer, file.sink(), 64);
  ASSERT_TRUE(engineGroups.isSignalLogging());
  EXPECT_GT(engineGroups.addData(engineFrame, 100), 0);

  // DynamicFrame, slot 41 in every cycle: the 4-bit selector in the low bits of byte 0, Level in
  // byte 1 under selector code 1.
  const FlexRayExtTraceMessage dynamicFrame = recorded(41, 2, {0x01, 0x2A, 0, 0, 0, 0, 0, 0}, true);
  FlexRayDBFrame* dynamicDb = database.findFrame(41, 2);
  ASSERT_NE(nullptr, dynamicDb);
  MDFMsgDGBlockManager_4_10 dynamicGroups(dynamicFrame, dynamicDb, &writer, file.sink(), 64);
  EXPECT_GT(dynamicGroups.addData(dynamicFrame, 200), 0);

  std::vector<MDFMsgDGBlockBase_4_10*> groups;
  for (const auto& [key, group] : engineGroups.getDataGroups()) groups.push_back(group.get());
  for (const auto& [key, group] : dynamicGroups.getDataGroups()) groups.push_back(group.get());
  expectLines(decoded(file, groups), {"t=100 | name=Rpm | raw=0000000000002710 | phys=2500.0",
                                      "t=100 | name=Coolant | raw=0000000000000082 | phys=90.0",
                                      "t=200 | name=Frame_DynamicFrame_multiplexer | raw=0000000000000001",
                                      "t=200 | name=Level | raw=000000000000002a"});
}

TEST(AutosarEthernetMdf, SignalsOfRecordedPdusDecodeToTheirCodedValues) {
  EthernetDataBase database;
  ASSERT_TRUE(database.loadFile(fixture("ethernet_channel.arxml")));
  const EthernetDBPdu* status = database.getPdu(100);
  ASSERT_NE(nullptr, status);
  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  LogInstance writer("test", "ethernet");
  MDFMsgDGBlockSignalLoggingPDU_4_10 group(status, 100, 7, 3, 0, &writer);

  // PDU 100 of 24 bytes behind its header (id, reserved bytes, length): Speed little-endian in
  // bytes 0 and 1 (10000 at 0.1 km/h), Odometer big-endian with its top bit at 23, so bytes 2
  // to 9 (123456).
  std::vector<uint8_t> payload(24, 0);
  payload[0] = 0x10;
  payload[1] = 0x27;
  payload[7] = 0x01;
  payload[8] = 0xE2;
  payload[9] = 0x40;
  std::vector<uint8_t> bytes = {0, 0, 0, 100, 0, 0, 0, static_cast<uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  EXPECT_GT(group.addData(PduDataMessage(0, PHT_LONG, kPduBusEthernet, 3, bytes), 100), 0u);

  expectLines(decoded(file, {&group}), {"t=100 | name=Speed | raw=0000000000002710 | phys=1000.0",
                                        "t=100 | name=Odometer | raw=000000000001e240"});
}

}  // namespace autosarmdftest
