// Trace files of an offline data set renamed to local-time names: the names across daylight-
// saving changes and zones east and west of Greenwich (a table), the set on disk and its
// database read back by sqlite3, rows that would lead out of the set, two rows with one name,
// and the errors of a wrong folder.

#include "clientops/LocalTimeFileNames.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace local_time_file_names_test {

constexpr uint64_t kSec = 1000000;
const std::string kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
const std::string kEst = "EST5EDT,M3.2.0,M11.1.0";

RdbTraceBlock row(const std::string& folder, const std::string& name, uint64_t startS, uint64_t endS,
                  const std::string& zone) {
  RdbTraceBlock block;
  block.FilePath = RdbText(folder);
  block.FileName = name;
  block.DataStartTimeUTC = startS * kSec;
  block.DataEndTimeUTC = endS * kSec;
  block.TimeZone = RdbText(zone);
  block.LoggerModuleName = RdbText("LOG1");
  block.DataFileSize = 5;
  return block;
}

TEST(LocalTimeFileNames, NamesInTheBlocksOwnZone) {
  struct Case {
    const char* name;
    RdbTraceBlock block;
    std::string expected;
  } cases[] = {
      {"an hour east in winter",
       row("m1/", "Log_Block0001_20240301_101500_20240301_111500.qdt", 1709288100, 1709291700, kCet),
       "Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt"},
      {"across the change to summer time",
       row("m1/", "Log_Block0002_20240331_003000_20240331_013000.qdt", 1711845000, 1711848600, kCet),
       "Log_Block0002_20240331_013000_20240331_033000_[-060-120].qdt"},
      {"across the change back to winter time",
       row("m1/", "Log_Block0003_20241027_003000_20241027_013000.qdt", 1729989000, 1729992600, kCet),
       "Log_Block0003_20241027_023000_20241027_023000_[-120-060].qdt"},
      {"five hours west in winter",
       row("m1/", "Log_Block0004_20240110_150000_20240110_160000.qdt", 1704898800, 1704902400, kEst),
       "Log_Block0004_20240110_100000_20240110_110000_[+300+300].qdt"},
      {"a renamed name is rebuilt to itself",
       row("m1/", "Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt", 1709288100, 1709291700, kCet),
       "Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt"},
      {"complex-filter block keeps its dash",
       row("complexFilter/", "CF_Block0002-20240301_101500_20240301_111500.qdt", 1709288100, 1709291700, kCet),
       "CF_Block0002-20240301_111500_20240301_121500_[-060-060].qdt"},
      {"no _Block", row("m1/", "Log_0001_20240301_101500_20240301_111500.qdt", 1709288100, 1709291700, kCet),
       "Log_0001_20240301_101500_20240301_111500.qdt"},
      {"too few underscores", row("m1/", "Log_Block0001_20240301_101500.qdt", 1709288100, 1709291700, kCet),
       "Log_Block0001_20240301_101500.qdt"},
      {"open end", row("m1/", "Log_Block0001_a_b_c_d.qdt", 1709288100, 0, kCet),
       "Log_Block0001_20240301_111500_invalid_timestamp_[-060----].qdt"},
  };
  cases[8].block.DataEndTimeUTC = UINT64_MAX;  // the open end of a block still recording
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocalTimeFileNames::blockFileName(c.block), c.expected);
  }
}

class Host : public LocalTimeFileNames::Host {
 public:
  explicit Host(std::string temp) : temp_(std::move(temp)) {}
  std::string clientText(int32_t number) override { return "text " + std::to_string(number); }
  std::string errorText(int32_t code) override { return "error " + std::to_string(code); }
  std::string temporaryFolder() override { return temp_; }
  BlockRecoveryListener* recoveryListener() override { return nullptr; }
  void writeLog(LogLevel, std::string_view, std::string_view text) override { log += std::string(text) + "\n"; }
  std::string log;

 private:
  std::string temp_;
};

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file names of the database as sqlite3 reads them, in row order.
std::string namesInDatabase(const std::string& db) {
  platform::ProcessOptions options;
  options.arguments = {"sqlite3", "-readonly", db, "SELECT FileName FROM TraceBlockTbl ORDER BY DataBaseEntryId;"};
  options.timeout = std::chrono::seconds(30);
  return platform::runProcess(options).standardOutput;
}

std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// A set with a block to rename, one whose file is missing, two rows that come to one name, and
// a row whose folder climbs out of the set: the first two are renamed (the missing one in the
// database only), the second of the pair keeps its file and row (error 23), the climbing row
// touches nothing outside; a second run changes nothing.
TEST(LocalTimeFileNames, RenamesTheSetsFilesAndRowsAndLosesNoFile) {
  ASSERT_TRUE(testsupport::haveProgram("sqlite3"));
  TempDir dir;
  const std::string set = dir.file("set");
  fs::create_directories(dir.file("tmp"));
  writeFile(set + "/data/m1/Log_Block0001_20240301_101500_20240301_111500.qdt", "one");
  writeFile(set + "/data/m1/Log_Block0003_20240301_101500_20240301_111500.qdt", "three");
  writeFile(set + "/data/m1/Log_Block0003_20240301_101500_20240301_111500x.qdt", "three bis");
  writeFile(dir.file("outside/Log_Block0005_20240301_101500_20240301_111500.qdt"), "outside");
  RdbTraceBlockTbl blocks;
  blocks.push_back(row("m1/", "Log_Block0001_20240301_101500_20240301_111500.qdt", 1709288100, 1709291700, kCet));
  blocks.push_back(row("m1/", "Log_Block0002_20240301_111500_20240301_121500.qdt", 1709291700, 1709295300, kCet));
  blocks.push_back(row("m1/", "Log_Block0003_20240301_101500_20240301_111500.qdt", 1709288100, 1709291700, kCet));
  blocks.push_back(row("m1/", "Log_Block0003_20240301_101500_20240301_111500x.qdt", 1709288100, 1709291700, kCet));
  blocks.push_back(row("../../outside/", "Log_Block0005_20240301_101500_20240301_111500.qdt", 1709288100,
                       1709291700, kCet));
  const std::string db = set + "/rdb.sqlite";
  {
    ReferenceDb writer(0);
    ASSERT_EQ(writer.createDb(db, ReferenceDb::kFormatVersion, true), 0);
    ASSERT_EQ(writer.openDb(db, false, false, ReferenceDb::kFormatVersion), 0);
    ASSERT_GE(writer.insert(blocks, true), 0);
    writer.closeDb();
  }
  const std::string before = namesInDatabase(db);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    Host host(dir.file("tmp"));
    LocalTimeFileNames renaming(host);
    int32_t code = -1;
    std::string text;
    ASSERT_TRUE(renaming.renameSet(set, code, text)) << code << " " << text << "\n" << host.log;
    EXPECT_EQ(code, LocalTimeFileNames::kErrWriteFile);
    EXPECT_EQ(filesBelow(set + "/data"),
              (std::vector<std::string>{"m1/Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt",
                                        "m1/Log_Block0003_20240301_101500_20240301_111500x.qdt",
                                        "m1/Log_Block0003_20240301_111500_20240301_121500_[-060-060].qdt"}));
    EXPECT_EQ(readFile(set + "/data/m1/Log_Block0003_20240301_111500_20240301_121500_[-060-060].qdt"), "three");
    EXPECT_EQ(readFile(set + "/data/m1/Log_Block0003_20240301_101500_20240301_111500x.qdt"), "three bis");
    EXPECT_EQ(namesInDatabase(db),
              "Log_Block0001_20240301_111500_20240301_121500_[-060-060].qdt\n"
              "Log_Block0002_20240301_121500_20240301_131500_[-060-060].qdt\n"
              "Log_Block0003_20240301_111500_20240301_121500_[-060-060].qdt\n"
              "Log_Block0003_20240301_101500_20240301_111500x.qdt\n"
              "Log_Block0005_20240301_101500_20240301_111500.qdt\n");
    EXPECT_EQ(filesBelow(dir.file("outside")),
              std::vector<std::string>{"Log_Block0005_20240301_101500_20240301_111500.qdt"});
  }
  EXPECT_NE(before, namesInDatabase(db));
}

// A folder that is no offline data set is refused with the client's error and its text.
TEST(LocalTimeFileNames, WrongFoldersAreRefused) {
  TempDir dir;
  writeFile(dir.file("set.zip"), "PK");
  writeFile(dir.file("empty/data/x.qdt"), "x");
  struct Case {
    const char* name;
    std::string path;
    int32_t code;
    std::string text;
  } cases[] = {
      {"missing", dir.file("nothing"), LocalTimeFileNames::kErrPathNotFound, dir.file("nothing") + "/"},
      {"zip archive", dir.file("set.zip"), LocalTimeFileNames::kErrInvalidOfflineSet, "text 85"},
      {"no database", dir.file("empty") + "/", LocalTimeFileNames::kErrInvalidOfflineSet, dir.file("empty") + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(dir.path().string());
    LocalTimeFileNames renaming(host);
    int32_t code = 0;
    std::string text;
    EXPECT_FALSE(renaming.renameSet(c.path, code, text));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace local_time_file_names_test
