/*
 * Checks how FTP connection settings are built from explicit values, from two addresses or from a
 * logger record, how time-outs are read from an ini file, and how transfer errors print. The login
 * account and the time-outs are shared state behind free functions, so a test that changes them
 * has to put the defaults back for the tests that follow. The settings objects take their login
 * from that account unless it is passed in.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "client/base/LoggerConnectionInfo.h"
#include "communication/ftp/FileTransferError.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "support/TempDir.h"

namespace FtpSettingsTest {

namespace {

TEST(FtpConnectionSettings, FullConstructorDerivesAddressUrlAndSfpFlag) {
  FtpConnectionSettings s("10.0.0.7", "user", "pw", 2121, "10.0.0.8", 5001);
  EXPECT_EQ(s.getHostAddress(), "10.0.0.7:2121");
  EXPECT_TRUE(s.isSfpEnabled());
  EXPECT_EQ(s.getUrl(), "ftp://10.0.0.7:2121");
  // The URL is kept, also in copies, even when the host changes afterwards.
  s.host = "10.9.9.9";
  FtpConnectionSettings copy = s;
  EXPECT_EQ(copy.getUrl(), "ftp://10.0.0.7:2121");
  EXPECT_TRUE(copy.extraText.empty());

  // The SFP port is given here but the address is empty, and the flag stays false: a port alone
  // does not turn SFP on.
  FtpConnectionSettings noSfp("h", "u", "p", 21, "", 5000);
  EXPECT_FALSE(noSfp.isSfpEnabled());
}

TEST(FtpConnectionSettings, DefaultIsNoLogger) {
  FtpConnectionSettings s;
  EXPECT_EQ(s.getFtpPort(), 21u);
  // The default constructor leaves the SFP port at 0, unlike the constructor from two addresses,
  // which sets 5000.
  EXPECT_EQ(s.getSfpPort(), 0u);
  EXPECT_TRUE(s.getHost().empty());
  EXPECT_TRUE(s.getUser().empty());
  EXPECT_TRUE(s.getPassword().empty());
  EXPECT_FALSE(s.isSfpEnabled());
}

TEST(FtpConnectionSettings, BuiltInLoginComesFromTheSetting) {
  const FtpAccount delivered = defaultLoggerFtpAccount();
  EXPECT_EQ(delivered.user, "krnx");
  EXPECT_EQ(delivered.password.size(), 8u);

  FtpConnectionSettings byDefault("192.168.1.5", "");
  EXPECT_EQ(byDefault.getUser(), "krnx");
  EXPECT_EQ(byDefault.getPassword(), delivered.password);
  EXPECT_EQ(byDefault.getFtpPort(), 21u);
  EXPECT_EQ(byDefault.getSfpPort(), 5000u);
  EXPECT_FALSE(byDefault.isSfpEnabled());

  // The account is replaced only while the next object is built. Resetting it before the checks
  // shows that the object took its login at construction and does not look it up later.
  setLoggerFtpAccount({"service", "changed1"});
  FtpConnectionSettings changed("192.168.1.5", "192.168.1.6");
  resetLoggerFtpAccount();
  EXPECT_EQ(changed.getUser(), "service");
  EXPECT_EQ(changed.getPassword(), "changed1");
  EXPECT_TRUE(changed.isSfpEnabled());
  EXPECT_EQ(loggerFtpAccount().password, delivered.password);
}

// The record of a logger: its address and ports, the account setting, and SFP by what the
// logger can serve, whether or not its SFP address is known yet.
TEST(FtpConnectionSettings, FromLoggerRecord) {
  struct Case {
    const char* label;
    uint8_t deviceType;
    const char* firmware;
    const char* sfpAddress;
    bool sfp;
  };
  // Here device type and firmware decide, not the address. Only the first two numbers of the
  // version count against 4.1, so "4.1.9" is still 4.1 and gives false, while "4.2.0" gives true
  // even with an empty address.
  const Case cases[] = {
      {"no SFP before 4.2, even with an address", 7, "4.1", "10.0.1.5", false},
      {"4.1 with further numbers is not above 4.1", 7, "4.1.9", "10.0.1.5", false},
      {"4.2.0 serves SFP", 7, "4.2.0", "10.0.1.5", true},
      {"4.2.0 without a known address still can", 7, "4.2.0", "", true},
      {"other device types never", 6, "5.0", "10.0.1.5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoggerConnectionInfo info;
    info.ipAddress = "10.0.0.5";
    info.ftpPort = 2121;
    info.sfpAddress = c.sfpAddress;
    info.sfpPort = 5005;
    info.deviceType = c.deviceType;
    info.firmwareVersion = c.firmware;
    const FtpConnectionSettings s(info);
    EXPECT_EQ(s.isSfpEnabled(), c.sfp);
    EXPECT_EQ(s.getHost(), "10.0.0.5");
    EXPECT_EQ(s.getHostAddress(), "10.0.0.5:2121");
    // The SFP address and port are carried over from the record even in the rows where SFP is off.
    EXPECT_EQ(s.getSfpAddress(), c.sfpAddress);
    EXPECT_EQ(s.getSfpPort(), 5005u);
    EXPECT_EQ(s.getUser(), loggerFtpAccount().user);
    EXPECT_EQ(s.getPassword(), loggerFtpAccount().password);
  }

  // Without a record there is no firmware to judge by, so the empty SFP address decides again, and
  // the ports fall back to 21 and 5000.
  const FtpConnectionSettings fromTexts("10.0.0.5", "");
  EXPECT_EQ(fromTexts.getHostAddress(), "10.0.0.5:21");
  EXPECT_EQ(fromTexts.getSfpPort(), 5000u);
  EXPECT_FALSE(fromTexts.isSfpEnabled());
}

struct TimeoutFileCase {
  const char* label;
  const char* content;  // null: no file
  FtpTimeouts expected;
};

void PrintTo(const TimeoutFileCase& c, std::ostream* os) { *os << c.label; }

class TimeoutFileTest : public ::testing::TestWithParam<TimeoutFileCase> {
 protected:
  // Loading leaves the file's values in force for the whole process. This runs after a failed
  // check too, so one case cannot change the time-outs of a later test.
  void TearDown() override { setFtpTimeouts(FtpTimeouts{}); }
};

TEST_P(TimeoutFileTest, LoadsWithDefaults) {
  testsupport::TempDir dir;
  const std::string path = dir.file("ftptimeouts.ini");
  if (GetParam().content != nullptr) testsupport::writeFile(path, GetParam().content);
  // No row expects a 1, so a value that the load failed to replace shows up. This holds for the
  // absent file as well, where the load returns false but still sets the defaults.
  setFtpTimeouts(FtpTimeouts{1, 1, 1});  // whatever was in force goes
  // The result tells whether the file was there, not whether it held a usable key: the row with
  // its key inside a section expects true and still gets only defaults.
  EXPECT_EQ(loadFtpTimeouts(path), GetParam().content != nullptr);
  const FtpTimeouts t = ftpTimeouts();
  EXPECT_EQ(t.connectTimeOut, GetParam().expected.connectTimeOut);
  EXPECT_EQ(t.ftpResponseTimeOut, GetParam().expected.ftpResponseTimeOut);
  EXPECT_EQ(t.lowSpeedTimeOut, GetParam().expected.lowSpeedTimeOut);
}

// Each value falls back on its own, to 10, 20 and 10. "connectTimeOut=3" alone gives 3, 20, 10;
// hexadecimal is accepted, so 0x10 gives 16; an empty or negative value counts as not set.
const TimeoutFileCase kTimeoutFiles[] = {
    {"absent", nullptr, {10, 20, 10}},
    {"connect_only", "connectTimeOut=3\n", {3, 20, 10}},
    {"all_three_crlf", "connectTimeOut=4\r\nftpResponseTimeOut=0x10\r\nlowSpeedTimeOut=30\r\n", {4, 16, 30}},
    {"keys_in_a_section_do_not_count", "[timeouts]\nconnectTimeOut=3\n", {10, 20, 10}},
    {"empty_value_and_negative_value", "connectTimeOut=\nlowSpeedTimeOut=-5\n", {10, 20, 10}},
};

INSTANTIATE_TEST_SUITE_P(Files, TimeoutFileTest, ::testing::ValuesIn(kTimeoutFiles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FtpTimeouts, FileLivesInTheProductsCommonDataFolder) {
  const std::string path = ftpTimeoutsFilePath();
  // Searching inside the path leaves open which folder comes before this part, as that depends on
  // the machine.
  EXPECT_NE(path.find("/Ferrowyn_2_Client/ftptimeouts.ini"), std::string::npos) << path;
}

TEST(FileTransferError, NamesAndUnknownValues) {
  std::ostringstream os;
  // The value 22 has no name, so it prints as its number and an unexpected code stays readable in
  // a log.
  os << FTP_NOERROR << " " << FTP_LOGIN_FAILED << " " << SFP_LOCAL_ERROR << " " << static_cast<FileTransferError>(22);
  EXPECT_EQ(os.str(), "FTP_NOERROR FTP_LOGIN_FAILED SFP_LOCAL_ERROR 22");
}

}  // namespace

}  // namespace FtpSettingsTest
