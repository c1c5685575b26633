// The signals of a FlexRay channel, from the hand-written FlexRay FIBEX file, decode in recorded
// FlexRay frames: the MDF 4.1 signal-logging groups of the frames the database finds take the
// frames, and the independent MDF 4 reader (tests/support/mdf4read.py) decodes from the file the
// values that the fixture's codings give. Each group's source names its channel as the trace lines
// do.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "busdb/FlexRayDataBase.h"
#include "busdb/RecordedFlexRayFrame.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/BusLoggingCanFile.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "support/ScopedEnv.h"

namespace fibexflexraymdftest {

using flexraytest::recorded;

TEST(FibexFlexRayMdf, SignalsOfRecordedFramesDecodeToTheirCodedValues) {
  FlexRayDataBase database;
  ASSERT_TRUE(database.loadFile(KRNX_FIBEX_FLEXRAY_FIXTURE));
  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  LogInstance writer("test", "flexray");

  std::vector<uint8_t> engine(16, 0);
  engine[0] = 0x10;  // EngineSpeed 10000 * 0.25
  engine[1] = 0x27;
  engine[2] = 0xF0;  // EngineTemp 130 - 40
  engine[3] = 0x82;
  engine[8] = 0x80;  // Ready
  engine[15] = 0x01;  // the update bit of Ready's PDU (bit 120)
  const FlexRayExtTraceMessage engineFrame = recorded(1, 0, engine, false);
  FlexRayDBFrame* engineDb = database.findFrame(1, 0);
  ASSERT_NE(nullptr, engineDb);
  MDFMsgDGBlockManager_4_10 engineGroups(engineFrame, engineDb, &writer, file.sink(), 64);
  ASSERT_TRUE(engineGroups.isSignalLogging());
  EXPECT_GT(engineGroups.addData(engineFrame, 100), 0);
  // The same frame without the update bit: Ready's PDU was not updated in it.
  std::vector<uint8_t> notUpdated = engine;
  notUpdated[15] = 0;
  EXPECT_GT(engineGroups.addData(recorded(1, 0, notUpdated, false), 150), 0);

  // On controller B of logger channel 1 (channel byte 1).
  const FlexRayExtTraceMessage voltage = recorded(70, 3, {1, 0xE8, 0x03, 7}, true, 1);
  const FlexRayExtTraceMessage current = recorded(70, 4, {2, 0x18, 0xFC, 8}, true, 1);
  FlexRayDBFrame* diagDb = database.findFrame(70, 3);
  ASSERT_NE(nullptr, diagDb);
  MDFMsgDGBlockManager_4_10 diagGroups(voltage, diagDb, &writer, file.sink(), 64);
  EXPECT_GT(diagGroups.addData(voltage, 200), 0);
  EXPECT_GT(diagGroups.addData(current, 300), 0);

  std::vector<MDFMsgDGBlockBase_4_10*> groups;
  for (const auto& [key, group] : engineGroups.getDataGroups()) groups.push_back(group.get());
  for (const auto& [key, group] : diagGroups.getDataGroups()) groups.push_back(group.get());
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> written = file.close(groups);
  const std::vector<std::string> lines = buslogtest::linesOf(written, "signal ");
  // The groups of the two channels: "FlexRay #1A" and "FlexRay #1B", as FLEXRAY #1A and
  // FLEXRAY #1B in the trace lines, and FlexRay #1A and #1B in the log.
  size_t channelA = 0, channelB = 0;
  for (const std::string& group : buslogtest::linesOf(written, "cg ")) {
    if (group.find("source=(si type=2 | bus=5 | flags=0 | name='FlexRay #1A'") != std::string::npos) ++channelA;
    if (group.find("source=(si type=2 | bus=5 | flags=0 | name='FlexRay #1B'") != std::string::npos) ++channelB;
  }
  EXPECT_EQ(engineGroups.getDataGroups().size(), channelA) << ::testing::PrintToString(written);
  EXPECT_EQ(diagGroups.getDataGroups().size(), channelB) << ::testing::PrintToString(written);
  EXPECT_GT(channelB, 0u);
  auto has = [&](const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  for (const char* expected :
       {"t=100 | name=EngineSpeed | raw=0000000000002710 | phys=2500.0",
        "t=100 | name=EngineTemp | raw=0000000000000082 | phys=90.0",
        "t=100 | name=Ready | raw=0000000000000001 | phys='Yes'",
        "t=150 | name=EngineSpeed | raw=0000000000002710 | phys=2500.0",
        "t=150 | name=Ready | raw=0000000000000001 | phys=invalid",
        "t=200 | name=DiagSel_multiplexer | raw=0000000000000001",
        "t=200 | name=DiagVoltage | raw=00000000000003e8 | phys=10.0",
        "t=200 | name=DiagCounter | raw=0000000000000007", "t=300 | name=DiagSel_multiplexer | raw=0000000000000002",
        "t=300 | name=DiagCurrent | raw=fffffffffffffc18 | phys=-1.0",
        "t=300 | name=DiagCounter | raw=0000000000000008"}) {
    EXPECT_TRUE(has(expected)) << expected << "\n" << ::testing::PrintToString(lines);
  }
  // Each frame's values only in its own groups: the voltage is not read from the current's frame.
  EXPECT_FALSE(has("t=300 | name=DiagVoltage"));
}

}  // namespace fibexflexraymdftest
