// The signals of the hand-written AUTOSAR FlexRay file decode in recorded FlexRay frames: the
// MDF 4.1 signal-logging groups of the frames the database finds take the frames, and the
// independent MDF 4 reader (tests/support/mdf4read.py) decodes from the file the values that the
// layout of the file gives: a little-endian and a big-endian signal of a PDU at the frame's
// start, with their computation methods, and the multiplexed PDU of a dynamic slot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/FlexRayDataBase.h"
#include "busdb/RecordedFlexRayFrame.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/BusLoggingCanFile.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "support/ScopedEnv.h"

namespace autosarflexraymdftest {

using flexraytest::recorded;

TEST(AutosarFlexRayMdf, SignalsOfRecordedFramesDecodeToTheirCodedValues) {
  FlexRayDataBase database;
  ASSERT_TRUE(database.loadFile(KRNX_AUTOSAR_FLEXRAY_FIXTURE));
  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  LogInstance writer("test", "flexray");

  // EngineFrame, slot 5 from cycle 1 every 4th: Rpm little-endian in bytes 0 and 1 (10000 at
  // 0.25 rpm), Coolant big-endian with its top bit at 23, so byte 2 (130 less 40).
  std::vector<uint8_t> engine(16, 0);
  engine[0] = 0x10;
  engine[1] = 0x27;
  engine[2] = 0x82;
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
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = buslogtest::linesOf(file.close(groups), "signal ");
  auto has = [&](const std::string& text) {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  for (const char* expected : {"t=100 | name=Rpm | raw=0000000000002710 | phys=2500.0",
                               "t=100 | name=Coolant | raw=0000000000000082 | phys=90.0",
                               "t=200 | name=Frame_DynamicFrame_multiplexer | raw=0000000000000001",
                               "t=200 | name=Level | raw=000000000000002a"}) {
    EXPECT_TRUE(has(expected)) << expected << "\n" << ::testing::PrintToString(lines);
  }
}

}  // namespace autosarflexraymdftest
