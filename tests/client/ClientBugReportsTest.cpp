// The client's bug reports of every logger (one, and a cluster of three on 127.0.0.2-4), the
// deletion of all data and the download error list, against the simulated loggers; each report
// that arrives is checked by Debian's unzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "support/TempDir.h"

namespace ClientBugReportsTest {
namespace {

namespace fs = std::filesystem;
using clienttest::lastError;
using clienttest::loggersWith;

// A logger's report failure as the client reports it.
const std::string kRequestFailed = "19 QDP-Bus: command execution failed (request)";

class ClientBugReports : public clienttest::ConnectedLoggers {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::haveProgram("zip") && testsupport::haveProgram("unzip"));
    testsupport::writeFile(dir.file("messages.txt"), std::string(3000, 'm'));
    ASSERT_EQ(testsupport::runCommand("cd '" + dir.str() + "' && zip -q report.zip messages.txt"), 0);
  }

  // Rules of a logger that prepares the report (the database report, kinds 1 and 2) and hands
  // it out over FTP.
  std::string reportRules() {
    const std::string local = dir.file("report.zip");
    const auto size = static_cast<uint32_t>(fs::file_size(local));
    const std::string path = "/tmp/report.zip";
    std::vector<uint8_t> answer{0, static_cast<uint8_t>(path.size())};
    answer.insert(answer.end(), path.begin(), path.end());
    return "request 0x0d write " + path + " from " + local + " ; ok " + simlogger::toHex(answer.data(), answer.size()) +
           "\nrequest 0x41 ok " + membertest::hex32(size) + "\n";
  }
  static std::string refusedRules(const std::string& why) { return "request 0x0d error 9 " + why + "\n"; }

  // True when unzip finds the archive whole and it holds the logger's report.
  static bool isReport(const std::string& path) {
    return testsupport::runCommand("unzip -tq '" + path + "' > /dev/null") == 0 &&
           testsupport::runCommand("unzip -l '" + path + "' | grep -q messages.txt") == 0;
  }
  // The download error list as the host reads it.
  std::vector<std::string> downloadErrors() {
    std::vector<std::string> all;
    const auto count = static_cast<int32_t>(object().getNumDownloadErrors());
    for (int32_t i = 0; i < count; ++i) {
      const DownloadError e = object().getDownloadError(i);
      all.push_back(std::to_string(e.code) + " " + (e.text != nullptr ? e.text : "(null)"));
    }
    return all;
  }
};

TEST_F(ClientBugReports, SingleLoggerWritesTheTargetItself) {
  start(loggersWith({}, reportRules(), 1));
  const std::string target = dir.file("logs.zip");
  EXPECT_EQ(object().downloadBugReport(target.c_str(), 1, 0, 0), 1) << lastError(client());
  EXPECT_TRUE(isReport(target));
  EXPECT_TRUE(downloadErrors().empty());
  EXPECT_EQ(lastError(client()), "0 ");
}

TEST_F(ClientBugReports, ClusterLoggersWriteOneReportEachIntoTheFolderOfTheZipTarget) {
  start(loggersWith({}, reportRules()));
  // The ending in capitals is a zip target all the same.
  const std::string target = dir.file("reports/logs.ZIP");
  fs::create_directories(dir.file("reports"));
  EXPECT_EQ(object().downloadBugReport(target.c_str(), 2, 0, 0), 1) << lastError(client());
  for (const char* number : {"101", "102", "103"}) {
    EXPECT_TRUE(isReport(dir.file("reports/logs/" + std::string(number) + ".zip"))) << number;
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(reached(0x0d), "111");
}

// Every logger's report runs to its end; one failure becomes the last error (the list ends
// empty), several are error 44 with the list naming each logger.
TEST_F(ClientBugReports, FailuresOfSomeLoggersAreCollectedAndTheOthersDeliver) {
  const struct Case {
    const char* name;
    std::vector<std::string> own;
    std::string error;
    std::vector<std::string> listed;
    std::string delivered;
  } cases[] = {
      {"one of three fails",
       {"", refusedRules("no space")},
       kRequestFailed + "\nlogger102: no space",
       {},
       "101"},
      {"two of three fail",
       {refusedRules("busy"), "", refusedRules("no space")},
       "44 Storage errors",
       {"19 QDP-Bus: command execution failed (request): logger101: busy",
        "19 QDP-Bus: command execution failed (request): logger103: no space"},
       "010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(loggersWith(c.own, reportRules()));
    const std::string folder = dir.file(std::string("reports ") + c.name);
    EXPECT_EQ(object().downloadBugReport((folder + ".zip").c_str(), 1, 0, 0), 0);
    EXPECT_EQ(lastError(client()), c.error);
    EXPECT_EQ(downloadErrors(), c.listed);
    for (size_t i = 0; i < 3; ++i) {
      const std::string report = folder + "/" + std::to_string(101 + i) + ".zip";
      EXPECT_EQ(c.delivered[i] == '1' ? isReport(report) : fs::exists(report), c.delivered[i] == '1') << i;
    }
    EXPECT_EQ(reached(0x0d), "111");
  }
}

TEST_F(ClientBugReports, NewReportClearsTheListAndIndexesOutsideItGiveNothing) {
  start(loggersWith({refusedRules("busy"), refusedRules("busy")}, reportRules()));
  const std::string target = dir.file("first.zip");
  ASSERT_EQ(object().downloadBugReport(target.c_str(), 1, 0, 0), 0);
  ASSERT_EQ(object().getNumDownloadErrors(), 2u);
  for (const int32_t index : {-1, 2, 1000}) {
    const DownloadError e = object().getDownloadError(index);
    EXPECT_EQ(e.code, 0) << index;
    EXPECT_EQ(e.text, nullptr) << index;
  }
  // A report kind the loggers do not know fails at each of them, with a reason.
  EXPECT_EQ(object().downloadBugReport(dir.file("second.zip").c_str(), 9, 0, 0), 0);
  EXPECT_EQ(lastError(client()), "44 Storage errors");
  const std::vector<std::string> listed = downloadErrors();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], "59 Invalid parameter: logger101: Bug report of kind 9 not made");
}

TEST_F(ClientBugReports, WithoutTargetOrLoggersNothingStarts) {
  clienttest::ClientHandle alone;
  EXPECT_EQ(alone->downloadBugReport(dir.file("x.zip").c_str(), 1, 0, 0), 0);
  EXPECT_EQ(alone.client().getLastError().code, 29);
  EXPECT_EQ(alone->deleteAllData(), 0);
  EXPECT_EQ(alone.client().getLastError().code, 29);
  // Nothing to set it on: no failure either.
  alone->setUseExternalStorage(1);
  EXPECT_EQ(alone.client().getLastError().code, 0);

  start(loggersWith({}, reportRules(), 1));
  EXPECT_EQ(object().downloadBugReport(nullptr, 1, 0, 0), 0);
  EXPECT_EQ(object().downloadBugReport("", 1, 0, 0), 0);
  EXPECT_EQ(client().getLastError().code, 59);
  EXPECT_EQ(reached(0x0d), "0");
}

TEST_F(ClientBugReports, DeletionOfAllDataReportsTheLoggersAnswer) {
  start(loggersWith({}, "request 0x08 ok\nrequest 0x03 ok | error 9 disk locked\n", 1));
  EXPECT_EQ(object().deleteAllData(), 1) << lastError(client());
  EXPECT_EQ(object().deleteAllData(), 0);
  EXPECT_EQ(lastError(client()), clienttest::requestFailedOn(101, "disk locked"));
  EXPECT_EQ(reached(0x03), "2");
}

}  // namespace
}  // namespace ClientBugReportsTest
