// The rules of the client's small logger operations that need no logger: which loggers suppress
// their own restart after a firmware update, which logger an update request names, where each
// logger of a cluster puts its bug report, and how the download errors read.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "clientops/BugReportDownload.h"
#include "clientops/DownloadErrorList.h"
#include "clientops/FirmwareUpdate.h"

namespace ClientRulesTest {
namespace {

TEST(FirmwareUpdateRules, RestartIsSuppressedByVersionAndLoggerCount) {
  const struct Case {
    const char* version;
    size_t loggers;
    bool suppressed;
  } cases[] = {
      // A single logger: from 2.4.6.12 up to, not including, 3.0.0.1.
      {"2.4.6.11", 1, false},
      {"2.4.6.12", 1, true},
      {"3.0.0.0", 1, true},
      {"3.0.0.1", 1, false},
      {"3.1.0.1", 1, false},
      // A cluster member: from 3.1.0.1 on, else the single logger's range.
      {"3.1.0.1", 3, true},
      {"3.2", 3, true},
      {"10.0", 2, true},
      {"3.0.5", 3, false},
      {"2.5", 3, true},
      {"2.4.6.11", 3, false},
      // Fewer pieces are older: 3.1 is below 3.1.0.1 and above the single range.
      {"3.1", 3, false},
      {"", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " with " + std::to_string(c.loggers) + " loggers");
    EXPECT_EQ(FirmwareUpdate::suppressesRestart(c.version, c.loggers), c.suppressed);
  }
}

TEST(FirmwareUpdateRules, OnlyADecimalNumberNamesALogger) {
  const struct Case {
    const char* text;
    std::optional<int32_t> number;
  } cases[] = {
      {"1201", 1201},
      {"0", 0},
      {"-1", -1},
      {"+7", 7},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      // Nothing that is not wholly a number falls back to the first logger.
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12x", std::nullopt},
      {" 12", std::nullopt},
      {"1.5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(FirmwareUpdate::requestedMainboardNumber(c.text), c.number);
  }
}

TEST(BugReportTargets, ClusterLoggersGetAPlaceOfTheirOwnBelowTheTarget) {
  const struct Case {
    const char* target;
    uint32_t mainboardNumber;
    bool cluster;
    std::string expected;
  } cases[] = {
      {"/reports/logs.zip", 1201, false, "/reports/logs.zip"},
      {"/reports/logs", 1201, false, "/reports/logs"},
      {"/reports/logs.zip", 1201, true, "/reports/logs/1201.zip"},
      {"/reports/logs.zip", 1202, true, "/reports/logs/1202.zip"},
      {"/reports/logs.ZIP", 1202, true, "/reports/logs/1202.zip"},
      {"/reports/logs", 1201, true, "/reports/logs/1201/"},
      {"/reports/logs", 1202, true, "/reports/logs/1202/"},
      // Only the ending counts.
      {"/reports/a.zip.d", 7, true, "/reports/a.zip.d/7/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(BugReportDownload::memberTarget(c.target, c.mainboardNumber, c.cluster), c.expected);
  }
  EXPECT_TRUE(BugReportDownload::isZipTarget("x.Zip"));
  EXPECT_FALSE(BugReportDownload::isZipTarget("zip"));
}

TEST(DownloadErrors, EntriesReadAsTheCodesTextAndTheirOwnOnOneLine) {
  DownloadErrorList list;
  list.add(85, "logger7: set locked");
  list.add(44, "");
  list.add(2, "first\nsecond");
  const struct Case {
    int64_t index;
    std::optional<DownloadErrorList::Entry> expected;
  } cases[] = {
      {0, DownloadErrorList::Entry{85, "Failed to rename offline dataset.: logger7: set locked"}},
      {1, DownloadErrorList::Entry{44, "Storage errors"}},
      {2, DownloadErrorList::Entry{2, "Logger not connected: first\nsecond"}},
      {3, std::nullopt},
      {-1, std::nullopt},
      {std::numeric_limits<int32_t>::min(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(list.describe(c.index), c.expected);
  }
  list.clear();
  EXPECT_EQ(list.describe(0), std::nullopt);
}

}  // namespace
}  // namespace ClientRulesTest
