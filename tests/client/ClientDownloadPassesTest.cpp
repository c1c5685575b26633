#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "client/KRNXClient.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SortedSetSupport.h"

namespace ClientDownloadPassesTest {
namespace {

namespace fs = std::filesystem;

class ClientDownloadPasses : public clienttest::ConnectedLoggers {};

// Through the client, a block of the connected logger reaches the set under the name with its
// local times, the download's preparation errors lead the list the host reads, the host hears
// the progress, and the outcome counts the preparation's failure.
TEST_F(ClientDownloadPasses, UnsortedPassFetchesUnderLocalNamesAndKeepsPreparationErrorsFirst) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201", ""}}));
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

// Through the client, the blocks of two modules of the connected logger become a sorted set that
// holds the independent reader's merge of them, led by the meta record of the logger's
// configuration (its mainboard, the data-mix value present); a finished download leaves
// nothing to resume.
TEST_F(ClientDownloadPasses, SortedPassMergesTheLoggersModules) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201", ""}}));
  object().session().setInitState(1);
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  std::vector<seqtest::FileSpec> specs;
  std::vector<std::vector<std::string>> chains;
  for (int module = 0; module < 2; ++module) {
    seqtest::FileSpec file;
    file.name = "can" + std::to_string(module) + ".qdt";
    for (uint64_t n = 0; n < 60; ++n) {
      file.records.push_back(seqtest::canRecord(seqtest::kBaseTime + n / 2 * 100, module,
                                                static_cast<uint32_t>(0x100 + n), "0102"));
    }
    specs.push_back(file);
    chains.push_back({file.name});
  }
  seqtest::writeFiles(dir, specs);
  RdbTraceBlockTbl rows;
  for (int module = 0; module < 2; ++module) {
    const std::string name = "can" + std::to_string(module) + ".qdt";
    const std::string remote = "/var/opt/ostrelin/data/can" + std::to_string(module) + "/" + name;
    fs::create_directories(fs::path(ftp(0).local(remote)).parent_path());
    fs::copy_file(dir.file(name), ftp(0).local(remote));
    RdbTraceBlock row;
    row.DataBaseEntryId = static_cast<uint64_t>(module) + 1;
    row.LoggerModuleName = "can" + std::to_string(module) + "Logger0";
    row.FilePath = "can" + std::to_string(module) + "/";
    row.FileName = name;
    row.DataFileSize = row.DataSize = fs::file_size(dir.file(name));
    row.DataStartTimeUTC = seqtest::kBaseTime;
    row.DataEndTimeUTC = seqtest::kBaseTime + 29 * 100;
    row.TimeZone = "UTC";
    row.CfgBackupFile = "cfg.zip";
    row.setDataRootPath("/var/opt/ostrelin/data/");
    row.setLssFlag(true);
    rows.push_back(row);
  }

  const std::string setPath = dir.file("Set");
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
  ASSERT_TRUE(set.create(setPath, dir.file("tmp"), false));
  object().setDownloadPassContext(nullptr, {}, {DataSpan{DataSpan::kIdRange, 1, 2, 0}});
  EXPECT_EQ(object().downloadSorted(rows, set, 1 << 20), 1) << clienttest::lastError(client());
  set.finish(false);
  ASSERT_TRUE(set.close());

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(setPath + "/data/trace")) files.push_back(entry.path().string());
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> written = seqtest::sortedFileLines(files.front());
  EXPECT_EQ(written, seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir, chains)));
  std::string read;
  ASSERT_EQ(testsupport::runPython(dir, "'" KRNX_QDTREAD_SCRIPT "' '" + files.front() + "'", &read), 0) << read;
  const uint32_t mainboard = member(0).getMainboardNumber();
  EXPECT_NE(read.find("meta mainboard " + std::to_string(mainboard) + "\n"), std::string::npos) << read;
  EXPECT_NE(read.find("meta datamix 0\n"), std::string::npos) << read;
  EXPECT_EQ(object().getNumDownloadErrors(), 0u);
  EXPECT_FALSE(fs::exists(setPath + "/aborted.txt"));
}

// A clean unsorted download through the client logs no error: no transfer client of the pass
// sends to a logger address that is not there, and none of its transfers ends as aborted.
TEST_F(ClientDownloadPasses, ACleanUnsortedDownloadLogsNoError) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201", "request 0x05 ok 0000000052383500\n"}}));
  object().session().setInitState(1);
  testsupport::LogCapture log;
  RdbTraceBlockTbl rows;
  for (uint64_t block = 1; block <= 9; ++block) {
    const std::string name = "can0_Block0000" + std::to_string(block) + "_20130917_1258" + std::to_string(10 + block) +
                             "_20130917_125830.qdt";
    const std::string remote = "/var/opt/ostrelin/data/can0/" + name;
    fs::create_directories(fs::path(ftp(0).local(remote)).parent_path());
    testsupport::writeFile(ftp(0).local(remote), std::string(4000 + block, static_cast<char>('a' + block)));
    RdbTraceBlock row;
    row.DataBaseEntryId = block;
    row.LoggerModuleName = "can0Logger0";
    row.FilePath = "can0/";
    row.FileName = name;
    row.DataFileSize = row.DataSize = 4000 + block;
    row.DataStartTimeUTC = 1379422693000000 + block;
    row.DataEndTimeUTC = 1379422695000000 + block;
    row.TimeZone = "UTC";
    row.setDataRootPath("/var/opt/ostrelin/data/");
    row.setLssFlag(true);
    rows.push_back(row);
  }
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  OfflineDataUnsorted set(nullptr, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 100);
  ASSERT_TRUE(set.create(dir.file("Set"), dir.file("tmp"), false));
  object().setDownloadPassContext(nullptr, {}, {DataSpan{DataSpan::kIdRange, 1, 9, 0}});
  EXPECT_EQ(object().downloadUnsorted(rows, set, 9 * 4005), 1) << clienttest::lastError(client());
  set.finish(false);
  ASSERT_TRUE(set.close());
  object().disconnectLogger();
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
}

}  // namespace
}  // namespace ClientDownloadPassesTest
