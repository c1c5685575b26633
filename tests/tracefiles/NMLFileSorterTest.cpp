#include "tracefiles/NMLFileSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tracefiles/ChannelCarryingRecords.h"
#include "tracefiles/QdtWriteHelper.h"

namespace NMLFileSorterTest {
namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

constexpr uint64_t kFileTime = 1700000000000000;  // 2023-11-14 22:13:20 UTC
constexpr uint64_t kT = kFileTime + 100000;      // the first ordinary frame of channel 1

std::string can(uint64_t time, int channel, int id, const std::string& data) {
  return R"({"kind": "can", "time": )" + std::to_string(time) + R"(, "channel": )" + std::to_string(channel) +
         R"(, "can_id": )" + std::to_string(id) + R"(, "data": ")" + data + R"("})";
}

// A trace file as the loggers write it: its own header separator, file time and end record.
std::string traceSpec(const std::vector<std::string>& records, uint64_t fileTime = kFileTime,
                      const std::string& extra = "") {
  std::string list;
  for (const std::string& r : records) list += (list.empty() ? "" : ", ") + r;
  return R"({"file_time": )" + std::to_string(fileTime) +
         R"(, "leading": [{"kind": "system", "subtype": 14, "text": "End of header", "time": )" +
         std::to_string(fileTime) + R"(}], "records": [)" + list + "]" + extra + "}";
}

struct Record {
  uint16_t id;
  uint64_t abs;
  std::string payload;
};

struct Read {
  std::vector<std::string> lines;
  std::vector<Record> records;
  bool ok = false;
  std::string line(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }
  // Absolute times of the CAN records.
  std::vector<uint64_t> canTimes() const {
    std::vector<uint64_t> times;
    for (const Record& r : records)
      if (r.id == 0x0B) times.push_back(r.abs);
    return times;
  }
};

// The written file through the independent reader.
Read qdtRead(const TempDir& dir, const std::string& path) {
  Read read;
  std::string output;
  read.ok = testsupport::runPython(dir, "'" KRNX_QDTREAD_SCRIPT "' '" + path + "'", &output) == 0;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) {
    read.lines.push_back(l);
    if (l.rfind("record ", 0) != 0) continue;
    std::istringstream fields(l.substr(7));
    uint64_t pos = 0, flags = 0, rel = 0;
    std::string id;
    Record r{};
    fields >> pos >> id >> flags >> rel >> r.abs >> r.payload;
    r.id = static_cast<uint16_t>(std::stoul(id, nullptr, 16));
    read.records.push_back(r);
  }
  return read;
}

class NMLFileSorterFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAllMessageFactories(); }

  RdbTraceBlock block(const std::string& module, const std::string& folder, const std::string& name,
                      const std::string& spec, uint64_t id) {
    if (!spec.empty()) {
      std::filesystem::create_directories(dir_.path() / folder);
      testsupport::writeTraceFile(dir_, folder + name, spec);
    }
    RdbTraceBlock b;
    b.setDataRootPath(dir_.str() + "/");
    b.LoggerModuleName = module;
    b.FilePath = folder;
    b.FileName = name;
    b.DataBaseEntryId = id;
    b.Comment = "lss0x1a";
    return b;
  }

  // Sorts and writes; the written file's path, empty on failure.
  std::string sort(NMLFileSorter& sorter) {
    if (!sorter.sortMessages() || !sorter.writeSortedFile()) return "";
    const RdbTraceBlock result = sorter.getSortedTraceBlock();
    return result.getDataRootPath() + result.FilePath.str() + result.FileName;
  }

  TempDir dir_;
};

TEST_F(NMLFileSorterFixture, OrdinaryFilesAloneGiveTheirSortedUnionUnderANewHeader) {
  RdbTraceBlockTbl group;
  group.push_back(block("lssLogger0", "lss/", "lss_Block17_20230101_000000_20230101_000100.bckp",
                        traceSpec({can(kT, 1, 0x100, "11"), can(kT + 300, 1, 0x101, "22")}), 5));
  group.push_back(block("canLogger1", "can/", "can_Block3_x.qdt",
                        traceSpec({can(kT - 2000, 2, 0x200, "33"), can(kT + 1200000, 2, 0x201, "44")}), 6));
  NMLFileSorter sorter(nullptr, group);
  const std::string path = sort(sorter);
  ASSERT_FALSE(path.empty());

  const Read read = qdtRead(dir_, path);
  ASSERT_TRUE(read.ok) << read.line("error");
  EXPECT_EQ(read.line("version"), "version 3.9.1.0");
  EXPECT_EQ(read.line("filetime"), "filetime " + std::to_string(kFileTime));
  ASSERT_EQ(read.records.size(), 8u);
  EXPECT_EQ(read.records[0].id, 0x88);
  EXPECT_EQ(read.records[0].abs, kT - 2000) << "the file-time record carries the remainder";
  EXPECT_EQ(read.records[1].payload.substr(0, 2), "00");
  EXPECT_NE(read.records[1].payload.find("436c69656e74207772697474656e"), std::string::npos);  // "Client written"
  EXPECT_EQ(read.records[2].payload.substr(0, 2), "0e");
  EXPECT_EQ(read.canTimes(), (std::vector<uint64_t>{kT - 2000, kT, kT + 300, kT + 1200000}));
  EXPECT_EQ(read.records[7].id, 0xFF);
  EXPECT_EQ(read.records[7].abs, kT + 1200000);

  // With an LSS block in the group the end record carries a valid checksum (flag word 1).
  std::string sums;
  ASSERT_EQ(testsupport::runPython(dir_, "'" KRNX_LSSGEN_SCRIPT "' --sum '" + path + "'", &sums), 0);
  const std::string computed = sums.substr(9, sums.find('\n') - 9);
  EXPECT_NE(sums.find("stored " + computed), std::string::npos) << sums;

  const RdbTraceBlock result = sorter.getSortedTraceBlock();
  EXPECT_EQ(result.FileName, "lss_Block17_20231114_221320_20231114_221321.qdt");
  EXPECT_EQ(result.FilePath.str(), "lss/");
  EXPECT_EQ(result.LoggerModuleName.str(), "lssLogger0");
  EXPECT_EQ(result.DataBaseEntryId, 5u);
  EXPECT_EQ(result.Comment.str(), "lss0x1a, modified by client to include first frame data");
  EXPECT_EQ(result.DataStartTimeUTC, kT - 2000);
  EXPECT_EQ(result.DataEndTimeUTC, kT + 1200000);
  EXPECT_EQ(result.CAN_CANextData.str(), "01, 02");
  EXPECT_EQ(result.LINData.str(), "n/a");
  EXPECT_FALSE(result.getLssFlag());
  EXPECT_EQ(result.DataFileSize, std::filesystem::file_size(path));
  EXPECT_EQ(result.DataSize, result.DataFileSize);
}

TEST_F(NMLFileSorterFixture, SortedNameWithoutLssBlockOrBlockMarker) {
  RdbTraceBlockTbl group;
  group.push_back(block("fpgamnml", "nml/", "nml_part_two.qdt", traceSpec({can(kT, 1, 0x100, "11")}), 9));
  NMLFileSorter sorter(nullptr, group);
  ASSERT_FALSE(sort(sorter).empty());
  const RdbTraceBlock result = sorter.getSortedTraceBlock();
  EXPECT_EQ(result.FileName, "nml_20231114_221320_20231114_221320.qdt");
  EXPECT_EQ(result.FilePath.str(), "fpgamnml/");
  EXPECT_EQ(result.LoggerModuleName.str(), "fpgamnml_sorted");
  EXPECT_EQ(result.Comment.str(), "lss0x1a");
}

// Containers, analog and GPIO records stand for the channels and ports they carry.
TEST_F(NMLFileSorterFixture, SortedBlockListsTheChannelsRecordsCarry) {
  std::vector<std::string> records = testsupport::channelCarryingRecords(kT + 100);
  records.push_back(can(kT, 3, 0x100, "11"));
  RdbTraceBlockTbl group;
  group.push_back(block("canLogger1", "can/", "can_Block3_x.qdt", traceSpec(records), 6));
  NMLFileSorter sorter(nullptr, group);
  ASSERT_FALSE(sort(sorter).empty());
  const RdbTraceBlock result = sorter.getSortedTraceBlock();
  EXPECT_EQ(result.CAN_CANextData.str(), "03") << "neither the container's inner frame nor the PHY status";
  testsupport::expectChannelCarryingColumns(result);
}

// An NML copy of the first ordinary frame B counts from B − 32 µs to B + 8 µs. A match keeps
// the NML frames up to the copy, which replaces B; else the NML frames stop just before B.
TEST_F(NMLFileSorterFixture, FirstFramesComeFromTheNmlRecordingUpToTheMatch) {
  struct Case {
    int64_t offset;
    std::vector<uint64_t> expected;  // CAN times of channel 1 and the two equal-time records
  };
  const std::vector<Case> cases = {
      {-32, {kT - 50000, kT - 40000, kT - 40000, kT - 32, kT + 1000}},
      {-33, {kT - 50000, kT - 40000, kT - 40000, kT - 33, kT, kT + 1000}},
      {8, {kT - 50000, kT - 40000, kT - 40000, kT + 8, kT + 1000}},
      {9, {kT - 50000, kT - 40000, kT - 40000, kT, kT + 1000}},
  };
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.offset);
    RdbTraceBlockTbl group;
    group.push_back(block("lssLogger0", "lss/", "o" + tag + "_Block1_a.bckp",
                          traceSpec({can(kT - 40000, 4, 0x400, "44"), can(kT, 1, 0x100, "11"),
                                     can(kT + 1000, 1, 0x101, "22")}),
                          1));
    group.push_back(block("fpgamnml", "nml/", "n" + tag + "_Block1_a.qdt",
                          traceSpec({can(kT - 50000, 1, 0x0F0, "00"), can(kT - 40000, 3, 0x300, "33"),
                                     can(kT + c.offset, 1, 0x100, "11"), can(kT + 1000, 1, 0x101, "22")}),
                          2));
    NMLFileSorter sorter(nullptr, group);
    const std::string path = sort(sorter);
    ASSERT_FALSE(path.empty()) << tag;
    const Read read = qdtRead(dir_, path);
    ASSERT_TRUE(read.ok) << tag << read.line("error");
    EXPECT_EQ(read.canTimes(), c.expected) << "offset " << tag;
    // At equal times the NML record (channel 3) comes before the ordinary one (channel 4).
    std::vector<std::string> equalTime;
    for (const Record& r : read.records)
      if (r.abs == kT - 40000 && r.id == 0x0B) equalTime.push_back(r.payload.substr(0, 2));
    EXPECT_EQ(equalTime, (std::vector<std::string>{"03", "04"})) << tag;
  }
}

// The search for the channel's first ordinary frame passes over its error frames; without an
// NML copy the channel's first record of any kind, the error frame, is where NML frames stop.
TEST_F(NMLFileSorterFixture, ErrorFramesAreNoFirstFrameButBoundTheFallback) {
  const std::string errorFrame = R"({"kind": "raw", "id": 11, "time": )" + std::to_string(kT - 10) +
                                 R"(, "payload": "010101000000"})";
  struct Case {
    const char* name;
    std::string nmlCopy;
    std::vector<uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"copy found", can(kT - 5, 1, 0x100, "11"), {kT - 50000, kT - 5}},
      {"no copy", can(kT - 5, 1, 0x100, "99"), {kT - 50000, kT - 10, kT}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(n++);
    RdbTraceBlockTbl group;
    group.push_back(block("lssLogger0", "lss/", "e" + tag + "_Block1_a.bckp",
                          traceSpec({errorFrame, can(kT, 1, 0x100, "11")}), 1));
    group.push_back(block("fpgamnml", "nml/", "e" + tag + "_Block1_b.qdt",
                          traceSpec({can(kT - 50000, 1, 0x0F0, "00"), c.nmlCopy}), 2));
    NMLFileSorter sorter(nullptr, group);
    const std::string path = sort(sorter);
    ASSERT_FALSE(path.empty()) << c.name;
    const Read read = qdtRead(dir_, path);
    ASSERT_TRUE(read.ok) << c.name << read.line("error");
    EXPECT_EQ(read.canTimes(), c.expected) << c.name;
  }
}

// A first frame within 32 µs of the start of time still finds its NML copy.
TEST_F(NMLFileSorterFixture, MatchWindowNearTimeZeroDoesNotWrap) {
  RdbTraceBlockTbl group;
  group.push_back(block("lssLogger0", "lss/", "z_Block1_a.bckp", traceSpec({can(10, 1, 0x100, "11")}, 0), 1));
  group.push_back(block("fpgamnml", "nml/", "z_Block1_b.qdt", traceSpec({can(0, 1, 0x100, "11")}, 0), 2));
  NMLFileSorter sorter(nullptr, group);
  const std::string path = sort(sorter);
  ASSERT_FALSE(path.empty());
  // The independent reader refuses a file time of 0, so the records are walked here.
  const std::string bytes = testsupport::readFile(path);
  std::vector<uint64_t> canTimes;
  for (size_t pos = 36; pos + 14 <= bytes.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + pos;
    if (readUInt16BE(p + 2) == 0x0B) canTimes.push_back(readUInt64BE(p + 6));
    pos += readUInt16BE(p) + 2u;
  }
  EXPECT_EQ(canTimes, (std::vector<uint64_t>{0})) << "the NML copy replaces the ordinary frame";
}

TEST_F(NMLFileSorterFixture, OutputVersionIsOneThePlainMagicAllows) {
  struct Case {
    std::string extra;
    std::string version;
  };
  const std::vector<Case> cases = {
      {R"(, "version": "3.8.0.0")", "version 3.8.0.0"},
      {R"(, "variant": "xqdt", "qdt_version": "3.9.0.0")", "version 3.9.0.0"},
      {R"(, "variant": "xqdt", "qdt_version": "0.0.0.0")", "version 3.9.1.0"},
      {R"(, "variant": "xqdt", "version": "1.0.0.0")", "version 3.9.1.0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    RdbTraceBlockTbl group;
    const std::string name = "v" + std::to_string(n++) + "_Block1_a.qdt";
    group.push_back(block("fpgamnml", "nml/", name, traceSpec({can(kT, 1, 0x100, "11")}, kFileTime, c.extra), 1));
    NMLFileSorter sorter(nullptr, group);
    const std::string path = sort(sorter);
    ASSERT_FALSE(path.empty()) << c.extra;
    const Read read = qdtRead(dir_, path);
    EXPECT_TRUE(read.ok) << c.extra << " " << read.line("error");
    EXPECT_EQ(read.line("version"), c.version) << c.extra;
    std::filesystem::remove(path);
  }
}

TEST_F(NMLFileSorterFixture, UnreadableGroupsEndWithError22) {
  struct Case {
    const char* name;
    std::string folder;
    std::string file;
    std::string spec;
  };
  // A valid trace file lies where the unsafe names lead, so only the check stops them.
  testsupport::writeTraceFile(dir_, "outside.qdt", traceSpec({can(kT, 1, 0x100, "11")}));
  const std::vector<Case> cases = {
      {"missing file", "nml/", "missing.qdt", ""},
      {"no trace file", "nml/", "bad.qdt", ""},
      {"only header records", "nml/", "empty.qdt", traceSpec({})},
      {"name climbing out", "nml/", "../outside.qdt", ""},
      {"absolute folder", dir_.str() + "/", "outside.qdt", ""},
  };
  testsupport::writeFile(dir_.path() / "nml" / "bad.qdt", std::string(100, 'x'));
  for (const Case& c : cases) {
    RdbTraceBlockTbl group;
    group.push_back(block("fpgamnml", c.folder, c.file, c.spec, 1));
    NMLFileSorter sorter(nullptr, group);
    EXPECT_FALSE(sorter.sortMessages()) << c.name;
    std::string text;
    EXPECT_EQ(sorter.getError(text), 22) << c.name;
    EXPECT_NE(text.find(c.file), std::string::npos) << c.name << ": " << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "fpgamnml"));
}

// Blocks of a set name their files through its database: the files are read, and the sorted
// file written, only inside the set and never through a link; nothing outside is written.
TEST_F(NMLFileSorterFixture, FilesReachedThroughALinkAreRefused) {
  struct Case {
    const char* name;
    const char* link;  // below the set, leading outside
    bool toFile;       // the link names the file outside, else the outside folder
    int32_t error;     // 22: the file is not read; 23: it is read, the sorted one not written
  };
  const Case cases[] = {
      {"a linked folder", "data/nml", false, 22},
      {"a linked data folder", "data", false, 22},
      {"a linked file", "data/nml/f_Block1_a.qdt", true, 22},
      {"a linked folder for the sorted file", "data/fpgamnml", false, 23},
  };
  const std::filesystem::path set = dir_.path() / "set";
  const std::filesystem::path outside = dir_.path() / "outside";
  auto filesOutside = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
      if (entry.is_regular_file()) files.emplace_back(entry.path().string(), testsupport::readFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(set);
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside);
    const std::filesystem::path link = set / c.link;
    std::filesystem::create_directories(link.parent_path());
    if (c.toFile) {
      std::filesystem::create_symlink(outside / "f_Block1_a.qdt", link);
    } else {
      std::filesystem::create_directory_symlink(outside, link);
    }
    // Written through the link where it leads inside the set.
    std::filesystem::create_directories(set / "data" / "nml");
    testsupport::writeTraceFile(dir_, "set/data/nml/f_Block1_a.qdt", traceSpec({can(kT, 1, 0x100, "11")}));
    RdbTraceBlock b;
    b.setDataRootPath((set / "data").string() + "/");
    b.LoggerModuleName = "fpgamnml";
    b.FilePath = "nml/";
    b.FileName = "f_Block1_a.qdt";
    b.DataBaseEntryId = 1;
    RdbTraceBlockTbl group;
    group.push_back(b);
    const auto before = filesOutside();
    LogCapture log;
    NMLFileSorter sorter(nullptr, group);
    if (c.error == 22) {
      EXPECT_FALSE(sorter.sortMessages());
    } else {
      ASSERT_TRUE(sorter.sortMessages());
      EXPECT_FALSE(sorter.writeSortedFile());
    }
    std::string text;
    EXPECT_EQ(sorter.getError(text), c.error);
    EXPECT_NE(text.find(c.error == 22 ? "/nml/f_Block1_a.qdt" : "/fpgamnml/f_Block1_"), std::string::npos) << text;
    EXPECT_TRUE(log.contains("Refused block file "));
    EXPECT_EQ(filesOutside(), before) << "nothing written outside the set";
  }
}

TEST_F(NMLFileSorterFixture, BadHeaderIsLogged) {
  LogCapture log;
  testsupport::writeFile(dir_.path() / "nml" / "bad.qdt", std::string(100, 'x'));
  RdbTraceBlockTbl group;
  group.push_back(block("fpgamnml", "nml/", "bad.qdt", "", 1));
  NMLFileSorter sorter(nullptr, group);
  EXPECT_FALSE(sorter.sortMessages());
  EXPECT_TRUE(log.contains("Failed to read nml file."));
}

// A full disk: error 23 and no file, not even a partial one, under the sorted name.
TEST_F(NMLFileSorterFixture, FullDiskEndsWithError23AndNoFile) {
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) records.push_back(can(kT + i * 100, 1 + i % 3, 0x100 + i, "0102030405060708"));
  RdbTraceBlockTbl group;
  group.push_back(block("lssLogger0", "lss/", "f_Block1_a.bckp", traceSpec(records), 1));
  group.push_back(block("fpgamnml", "nml/", "f_Block1_b.qdt", traceSpec(records), 2));
  const auto input = std::filesystem::file_size(dir_.path() / "lss" / "f_Block1_a.bckp");
  const auto outcome = testsupport::runOnSmallDisk(
      testsupport::SmallDiskKind::FileLimit, input / 2, dir_.str(), [&](const std::string&) {
        NMLFileSorter sorter(nullptr, group);
        if (!sorter.sortMessages() || sorter.writeSortedFile()) return false;
        std::string text;
        if (sorter.getError(text) != 23 || text.find("/lss/f_Block1_") == std::string::npos) return false;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "lss"))
          if (entry.path().filename() != "f_Block1_a.bckp" && entry.path().filename() != "f_Block1_a.bckp.json" &&
              entry.path().filename() != "f_Block1_a.bckp.json.plain" &&
              entry.path().filename() != "f_Block1_a.bckp.content")
            return false;
        return true;
      });
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
}

}  // namespace
}  // namespace NMLFileSorterTest
