#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "client/KRNXClient.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"
#include "tracefiles/OfflineDataUnsorted.h"

namespace ClientDownloadPassesTest {
namespace {

namespace fs = std::filesystem;

class ClientDownloadPasses : public clienttest::ConnectedLoggers {};

// Through the client, a block of the connected logger reaches the set under the name with its
// local times, the download's preparation errors lead the list the host reads, the host hears
// the progress, and the outcome counts the preparation's failure.
TEST_F(ClientDownloadPasses, UnsortedPassFetchesUnderLocalNamesAndKeepsPreparationErrorsFirst) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201"}}));
  object().session().setInitState(1);
  const std::string name = "can0_Block00001_20130917_125813_20130917_125815.qdt";
  const std::string remote = "/var/opt/ostrelin/data/can0/" + name;
  const std::string content(5000, 'q');
  fs::create_directories(fs::path(ftp(0).local(remote)).parent_path());
  testsupport::writeFile(ftp(0).local(remote), content);

  RdbTraceBlock row;
  row.DataBaseEntryId = 1;
  row.LoggerModuleName = "can0Logger0";
  row.FilePath = "can0/";
  row.FileName = name;
  row.DataFileSize = row.DataSize = content.size();
  row.DataStartTimeUTC = 1379422693000000;
  row.DataEndTimeUTC = 1379422695000000;
  row.TimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
  row.setDataRootPath("/var/opt/ostrelin/data/");
  row.setLssFlag(true);
  RdbTraceBlockTbl rows;
  rows.push_back(row);

  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  OfflineDataUnsorted set(nullptr, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 100);
  ASSERT_TRUE(set.create(dir.file("Set"), dir.file("tmp"), false));
  object().setDownloadPassContext(nullptr, {{10, "fpgamnml/backup.bin"}},
                                  {DataSpan{DataSpan::kIdRange, 1, 1, 0}});
  const int32_t result = object().downloadUnsorted(rows, set, content.size());
  set.finish(false);
  ASSERT_TRUE(set.close());

  EXPECT_EQ(result, 0);
  EXPECT_EQ(client().getLastError().code, 44);
  ASSERT_EQ(object().getNumDownloadErrors(), 1u);
  EXPECT_EQ(object().downloadErrors().entries()[0], DownloadErrorList::Entry(10, "fpgamnml/backup.bin"));
  const std::string stored =
      dir.file("Set/data/can0/can0_Block00001_20130917_145813_20130917_145815_[-078-078].qdt");
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_EQ(testsupport::readFile(stored), content);
  EXPECT_EQ(rows[0].getEffectiveFileName(), name);
  const std::vector<std::string> progress = host().heard("onDownloadProgress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "onDownloadProgress 99 5000 5000");
}

}  // namespace
}  // namespace ClientDownloadPassesTest
