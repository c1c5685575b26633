/*
 * Checks how a logger's connection record prints itself, decides on SFP support and converts to
 * and from the plain OnlineLoggerInfo struct, and what a client exception carries. The printing
 * and SFP tests run tables of cases, so a new case is a new row. The tests share no state and can
 * run in any order.
 */
#include "client/base/LoggerConnectionInfo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "client/base/KRNXClientException.h"

namespace LoggerConnectionInfoTest {
namespace {

TEST(LoggerConnectionInfoTest, PrintsAddressPortsSfpAndMainboardNumber) {
  struct Case {
    const char* name;
    LoggerConnectionInfo info;
    const char* expected;
  };
  // Only the SFP port is set here, so the 20010, 11001 and 21 in the expected text are the
  // record's defaults.
  LoggerConnectionInfo full;
  full.ipAddress = "10.0.0.5";
  full.mainboardNumber = "4711";
  full.sfpAddress = "10.0.1.5";
  full.sfpPort = 5001;
  LoggerConnectionInfo noPorts;
  noPorts.ipAddress = "10.0.0.6";
  noPorts.tcpPort = 0;
  noPorts.udpPort = 0;
  noPorts.ftpPort = 0;
  const Case cases[] = {
      {"default", LoggerConnectionInfo(), "(TCP+20010)(UDP+11001)(FTP+21), SFP-IP=:5000, mbnr: )"},
      {"full", full, "10.0.0.5(TCP+20010)(UDP+11001)(FTP+21), SFP-IP=10.0.1.5:5001, mbnr: 4711)"},
      {"no ports", noPorts, "10.0.0.6, SFP-IP=:5000, mbnr: )"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    // With the stream in hex, a print that relied on its flags would show port 5000 as 1388.
    os << std::hex;
    c.info.print(os);
    EXPECT_EQ(os.str(), c.expected) << c.name;
    EXPECT_TRUE(os.flags() & std::ios::hex) << c.name << ": the stream's flags come back";
  }
  std::ostringstream list;
  list << std::vector<LoggerConnectionInfo>{full, noPorts};
  EXPECT_EQ(list.str(), std::string("\n") + cases[1].expected + "\n" + cases[2].expected);
}

TEST(LoggerConnectionInfoTest, SfpNeedsDeviceTypeSevenAndFirmwareAboveFourOne) {
  struct Case {
    uint8_t deviceType;
    const char* firmware;
    bool expected;
  };
  // The first two version parts decide: 4.1.9 is refused although it is later than 4.1, while 4.2
  // passes.
  const Case cases[] = {
      {7, "4.1.9", false}, {7, "4.1", false}, {7, "4.2", true}, {7, "5.0", true},
      {7, "4.2.0.901", true}, {6, "5.0", false}, {255, "5.0", false}, {7, "", false},
  };
  for (const Case& c : cases) {
    LoggerConnectionInfo info;
    info.deviceType = c.deviceType;
    info.firmwareVersion = c.firmware;
    EXPECT_EQ(info.supportsSfp(), c.expected) << int(c.deviceType) << " " << c.firmware;
  }
}

TEST(LoggerConnectionInfoTest, PlainFormGoesBothWaysAndDropsThePingMark) {
  // The braces zero the struct, so serialNumber, which is not assigned below, must arrive as empty
  // text.
  OnlineLoggerInfo plain{};
  plain.ipAddress = "127.0.0.5";
  plain.name = "front";
  plain.mainboardNumber = "123";
  plain.connectedWith = nullptr;  // null text becomes empty
  // Any nonzero value counts as true: 2 goes in, 1 comes back.
  plain.isWlan = 2;
  plain.qlxNetworkId = 77;
  plain.deviceType = 7;
  plain.tcpPort = 1;
  plain.udpPort = 2;
  plain.ftpPort = 3;
  // Set on purpose, so that the zero expected after the conversion shows the mark was dropped, not
  // merely unset.
  plain.pingMissed = 1;
  plain.sfpPort = 4;
  const LoggerConnectionInfo info(plain);
  EXPECT_EQ(info.ipAddress, "127.0.0.5");
  EXPECT_EQ(info.name, "front");
  EXPECT_EQ(info.connectedWith, "");
  EXPECT_EQ(info.serialNumber, "");
  EXPECT_TRUE(info.isWlan);
  EXPECT_FALSE(info.pingMissed);
  EXPECT_EQ(info.qlxNetworkId, 77);
  EXPECT_EQ(info.tcpPort, 1);
  EXPECT_EQ(info.sfpPort, 4);

  const OnlineLoggerInfo back = info.toOnlineLoggerInfo();
  EXPECT_STREQ(back.ipAddress, "127.0.0.5");
  EXPECT_STREQ(back.connectedWith, "");
  EXPECT_EQ(back.isWlan, 1);
  EXPECT_EQ(back.pingMissed, 0);
  EXPECT_EQ(back.deviceType, 7);
  EXPECT_EQ(LoggerConnectionInfo(back).toString(), info.toString());
}

TEST(LoggerConnectionInfoTest, ClientExceptionCarriesCodeAndText) {
  const KRNXClientException e(KRNXClientException::kProxyThreadEndedWithText, "report.txt");
  EXPECT_EQ(e.getErrorCode(), 101);
  EXPECT_EQ(e.getErrorText(), "report.txt");
  EXPECT_NE(std::string(e.what()).find("101"), std::string::npos);
}

}  // namespace
}  // namespace LoggerConnectionInfoTest
