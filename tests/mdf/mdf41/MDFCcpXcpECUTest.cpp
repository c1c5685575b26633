// The per-ECU state of the signal-logging writer: the XCP ECU of the device-file fixtures takes
// DAQ packets and poll answers, refuses what it cannot place with the error flag, and keeps its
// clock arithmetic in the device's time-stamp width.

#include "mdf/mdf41/MDFCcpXcpECU.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ccpxcp/CcpXcpTestDevices.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/BusTypeNames.h"
#include "support/LogCapture.h"

TEST(MDFCcpXcpECU, XcpEcuOfTheFixtures) {
  const ccpxcptest::FixtureFiles files;
  ASSERT_TRUE(files.valid());
  MDFCcpXcpECU ecu(nullptr, nullptr);
  ASSERT_TRUE(ecu.init(Channel(BUSID_CCP_XCP, 2, 0, "Gearbox"), files.measurement, files.configuration))
      << ecu.getErrorText();
  ASSERT_TRUE(ecu.isInitialized());
  EXPECT_FALSE(ecu.isCcp());
  bool error = false;

  const XCP_Message daq = ccpxcptest::xcpOnCan(1000, false, 0x00, {0x10, 0x27, 0x00, 0x00}, 2025);
  ASSERT_TRUE(ecu.isWriteAllowed(daq, error));
  EXPECT_TRUE(ecu.writeMessage(daq, 5000, error));
  EXPECT_FALSE(error);
  EXPECT_TRUE(ecu.hasData());

  // A SHORT_UPLOAD one byte short names no memory: the request before it stays pending.
  const XCP_Message request = ccpxcptest::xcpOnCan(2000, true, 0xF4, {0x04, 0x00, 0x00, 0x00, 0x10, 0x00, 0xD0}, 2016);
  EXPECT_FALSE(ecu.isWriteAllowed(request, error));
  const uint64_t pending = ecu.getPendingPollKey();
  EXPECT_NE(pending, 0u);
  {
    testsupport::LogCapture log;
    EXPECT_FALSE(ecu.isWriteAllowed(ccpxcptest::xcpOnCan(2050, true, 0xF4, {0x04, 0x00, 0x00, 0x00, 0x10, 0x00}, 2016), error));
    EXPECT_EQ(log.count("Not enough data bytes in SHORT_UPLOAD message"), 1u);
  }
  EXPECT_EQ(ecu.getPendingPollKey(), pending);
  // No polled signal covers that memory: the answer passes the check, fails the write with the
  // error flag and clears the request.
  const XCP_Message answer = ccpxcptest::xcpOnCan(2100, false, 0xFF, {0x01, 0x02, 0x03, 0x04}, 2024);
  ASSERT_TRUE(ecu.isWriteAllowed(answer, error));
  {
    testsupport::LogCapture log;
    EXPECT_FALSE(ecu.writeMessage(answer, 6000, error));
    EXPECT_EQ(log.count("Can't find corresspondig XCP DG block"), 1u);
  }
  EXPECT_TRUE(error);
  EXPECT_EQ(ecu.getPendingPollKey(), 0u);

  bool reinit = true;
  EXPECT_TRUE(ecu.setNewXmlConfiguration(files.measurement, files.configuration, reinit));
  EXPECT_FALSE(reinit);
}

// Of the CCP poll traffic only the answer to the SHORT_UP passes as polled memory (see
// ccpPollCases), and it is written to GearSelector's group.
TEST(MDFCcpXcpECU, OnlyTheAnswerToAShortUpIsPolledMemory) {
  const ccpxcptest::FixtureFiles files;
  ASSERT_TRUE(files.valid());
  for (const ccpxcptest::CcpPollCase& c : ccpxcptest::ccpPollCases()) {
    SCOPED_TRACE(c.what);
    MDFCcpXcpECU ecu(nullptr, nullptr);
    ASSERT_TRUE(ecu.init(Channel(BUSID_CCP_XCP, 1, 0, "Engine"), files.measurement, files.configuration))
        << ecu.getErrorText();
    bool error = false;
    int taken = -1;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const auto& [command, bytes] = c.frames[i];
      const auto n = static_cast<uint8_t>(bytes.size());
      const uint64_t t = 1000 * (i + 1);
      const bool allowed =
          command ? ecu.isWriteAllowed(CCP_CRO_Message(t, 0, CAN_FRAME_TX, 0, CAN_FORMAT_STANDARD, n, 1792, bytes.data(), 1),
                                       error)
                  : ecu.isWriteAllowed(CCP_DTO_Message(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, n, 1793, bytes.data(), 1),
                                       error);
      if (!allowed) continue;
      EXPECT_EQ(taken, -1) << "frame " << i << " taken after frame " << taken;
      taken = static_cast<int>(i);
      EXPECT_TRUE(ecu.writeMessage(CCP_DTO_Message(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, n, 1793, bytes.data(), 1),
                                   t / 10, error));
    }
    EXPECT_EQ(taken, c.answer);
    EXPECT_FALSE(error);
  }
}

// A channel whose device neither file holds: init succeeds without binding, and every message
// of the channel is then refused with the error flag.
TEST(MDFCcpXcpECU, DeviceMissingFromTheFilesLeavesTheEcuUnbound) {
  const ccpxcptest::FixtureFiles files;
  ASSERT_TRUE(files.valid());
  MDFCcpXcpECU ecu(nullptr, nullptr);
  testsupport::LogCapture log;
  EXPECT_TRUE(ecu.init(Channel(BUSID_CCP_XCP, 77, 0, "None"), files.measurement, files.configuration));
  EXPECT_EQ(log.count("Cannot find ECU ID = 77 , ignore init."), 1u);
  EXPECT_FALSE(ecu.isInitialized());
  bool error = false;
  EXPECT_FALSE(ecu.isWriteAllowed(ccpxcptest::xcpOnCan(1, false, 0, {1, 2, 3, 4}, 2025), error));
  EXPECT_TRUE(error);
}

// The ECU clock moved by a duration: ticks of the device's unit, cut to its time-stamp width.
TEST(MDFCcpXcpECU, ClockArithmetic) {
  struct Shift {
    uint64_t counter;
    double ticks;
    bool forward;
    int width;
    uint64_t expected;
  };
  for (const Shift& s : std::vector<Shift>{{5, 10, false, 1, 251},
                                           {0xFFFF, 1, true, 2, 0},
                                           {0x12345678, 0.9, true, 4, 0x12345678},
                                           {100, 5, true, 3, 100}}) {
    EXPECT_EQ(MDFCcpXcpECU::shiftedCounter(s.counter, s.ticks, s.forward, s.width), s.expected)
        << s.counter << (s.forward ? " + " : " - ") << s.ticks << " in " << s.width << " bytes";
  }
  EXPECT_DOUBLE_EQ(MDFCcpXcpECU::toTimestampTicks(1000, 3, 10), 100);  // 1 ms in ticks of 10 us
  EXPECT_DOUBLE_EQ(MDFCcpXcpECU::toTimestampTicks(1000, 13, 1), 0);   // no such unit
  EXPECT_DOUBLE_EQ(MDFCcpXcpECU::toTimestampTicks(1000, 3, 0), 0);    // no ticks per unit
}
