// The status files of a download pass, read back by the independent reader
// (tests/support/statusfilesread.py) and by our own reader into the resume record.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clientops/DownloadStatusFiles.h"
#include "common/LogInstance.h"
#include "messages/core/MessageArray.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

using Point = DownloadResumeInfo::ResumePoint;
// The largest 64-bit value stands for a time span without an end. In aborted.txt it must appear as
// the full decimal 18446744073709551615, so writer and reader both have to handle it as unsigned.
constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max();

// A trace record: length word, ID, flags, time stamp, then the payload.
std::shared_ptr<const MessageArray> record(uint16_t id, uint64_t time, const std::string& payload) {
  // The 14 header bytes are 2 for the length, 2 for the ID, 2 for the flags and 8 for the time.
  // The vector starts zeroed, so the flags in bytes 4 and 5 stay 0 without being set.
  std::vector<uint8_t> bytes(14 + payload.size());
  // The length word does not count itself: the payload "last" gives 18 bytes in all and a length
  // word of 16.
  const size_t length = bytes.size() - 2;
  bytes[0] = static_cast<uint8_t>(length >> 8);
  bytes[1] = static_cast<uint8_t>(length);
  bytes[2] = static_cast<uint8_t>(id >> 8);
  bytes[3] = static_cast<uint8_t>(id);
  // The time goes out with its highest byte first: i = 0 shifts by 56 and lands in byte 6, i = 7
  // shifts by 0 and lands in byte 13.
  for (int i = 0; i < 8; ++i) bytes[6 + i] = static_cast<uint8_t>(time >> (56 - 8 * i));
  std::copy(payload.begin(), payload.end(), bytes.begin() + 14);
  return std::make_shared<const MessageArray>(bytes.data(), bytes.size());
}

// Gives two lower-case digits per byte, so 11 becomes "0b". This must stay the spelling the Python
// reader prints, because the tests compare its record lines with this text as a whole.
std::string hexOf(const MessageArray& m) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint64_t i = 0; i < m.getRecordSize(); ++i) {
    hex.push_back(kDigits[m.getData()[i] >> 4]);
    hex.push_back(kDigits[m.getData()[i] & 15]);
  }
  return hex;
}

RdbTraceBlock block(uint64_t id, const std::string& module, const std::string& name, const std::string& alt = "") {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = module;
  b.FileName = name;
  // The alternative name is set only when one is given, so the other blocks keep the state they
  // are built with and are listed under FileName.
  if (!alt.empty()) b.setAlternativeFileName(alt);
  return b;
}

// The first long text goes to the abstract file and the second to aborted.txt. They differ on
// purpose: only the first has type=data and fw_version, which lets a test notice when the two are
// mixed up. The mainboard number 4000000001 is above 2147483647, so a reader that parses it as a
// signed 32-bit value would fail.
DownloadStatusFiles::DeviceTexts loggerTexts() {
  return {"abstract.txt",
          "#Offline data set of QV-MB.Nr. 4000000001\n#Downloaded at 2024-01-02 03:04:05\n\nCreated with Client 5 by "
          "u@h\ntype=data\ndevice_ip=127.0.0.1\ndevice_name=L1\ndevice_mbnr=4000000001\ndevice_snr=S1\n\nfw_version=2.1\n",
          "#Offline data set of QV-MB.Nr. 4000000001\n#Downloaded at 2024-01-02 03:04:05\n\nCreated with Client 5\n"
          "device_ip=127.0.0.1\ndevice_name=L1\ndevice_mbnr=4000000001\ndevice_snr=S1\n",
          ""};
}

// Keeps the abstract text of the single logger and replaces only the file name and the resume
// lines. The plural keys with lists such as "11;12;" are what the reader has to recognise as a
// cluster; the entries end with a semicolon, the last one included.
DownloadStatusFiles::DeviceTexts clusterTexts() {
  DownloadStatusFiles::DeviceTexts texts = loggerTexts();
  texts.abstractFileName = "abstract_QLX.txt";
  texts.resumeLines = "#Offline data set of QV - QLX\n\nCreated with Client 5\ndevice_ips=127.0.0.2;127.0.0.3;\n"
                      "device_names=A;B;\ndevice_mbnrs=11;12;\ndevice_snrs=x;y;\n";
  return texts;
}

class DownloadStatusFilesTest : public ::testing::Test {
 protected:
  // The work folder has to be there before a test writes into it; the zip scratch folder "tmp" is
  // not made here.
  void SetUp() override { std::filesystem::create_directories(folder()); }
  std::string folder() const { return dir_.file("work"); }

  // For passes where nothing may go wrong. Tests that expect an error call
  // DownloadStatusFiles::write themselves, since any entry in errors fails here.
  std::vector<std::string> write(const DownloadStatusFiles::DeviceTexts& texts,
                                 const DownloadStatusFiles::Report& report) {
    std::vector<std::string> errors;
    const auto written = DownloadStatusFiles::write(folder(), texts, report, log_, errors);
    // The streamed part is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return written;
  }

  // What the independent reader sees in the folder's status files.
  std::set<std::string> seen(const std::string& abstractName = "abstract.txt") {
    std::string output;
    // Without KRNX_SOURCE_DIR the script is looked up relative to the current directory, so the
    // test then has to be started from the source root.
    const char* root = std::getenv("KRNX_SOURCE_DIR");
    const std::string script = std::string(root ? root : ".") + "/tests/support/statusfilesread.py";
    // A non-zero exit of the script fails the test and prints its output as the explanation. The
    // quotes keep paths with spaces together as one argument.
    EXPECT_EQ(testsupport::runPython(dir_,
                                     "'" + script + "' '" + folder() + "' " + abstractName +
                                         " aborted.txt blocks lastWrittenMessage.bin",
                                     &output),
              0)
        << output;
    // A set drops the order and repeats of the lines. Tests can ask only whether a line is there;
    // order is checked through the list that write returns or through our own reader.
    std::set<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }

  std::unique_ptr<DownloadResumeInfo> read(const std::string& path, bool isZip = false) {
    // Cleared first, so that a text found in error_ afterwards comes from this call and not from
    // an earlier one in the same test.
    error_.clear();
    return DownloadStatusFiles::read(path, isZip, dir_.file("tmp"), error_);
  }

  // The work folder, the scratch folder and the zip all lie below this directory, and each test
  // gets its own because the fixture is built anew for each.
  testsupport::TempDir dir_;
  LogInstance log_;
  std::string error_;
};

// ---- writing

TEST_F(DownloadStatusFilesTest, EachOutcomeWritesItsFiles) {
  // Shared by the "failed sorted" case as input and, through hexOf, as the expected content of
  // lastWrittenMessage.bin.
  const auto last = record(11, 5000, "last");
  struct Case {
    const char* name;
    int32_t status;
    bool sorted;
    bool live;
    std::string offlineSource;
    std::vector<Point> points;
    std::vector<std::string> files;  // written, in order
    // These have to match whole lines, while the entries of absent are only beginnings of lines.
    // So "lastWrittenMessage.bin record 1" rules out a second record whatever its bytes are.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Status 0 yields OK and only the abstract file, 1 yields CANCELLED and 2 yields ERROR, both
  // with aborted.txt and blocks. Only the sorted case has a resume point, and its record file
  // comes before the aborted.txt that says lastMessage=true. A point for kAnySource belongs to no
  // single logger, so no numSources line may appear for it.
  const std::vector<Case> cases = {
      {"finished", 0, false, false, "", {}, {"abstract.txt"},
       {"abstract.txt :Status=OK", "abstract.txt :DownloadMode=standard", "abstract.txt :fw_version=2.1",
        "aborted.txt missing", "blocks missing", "lastWrittenMessage.bin missing"},
       {}},
      {"cancelled unsorted", 1, false, false, "", {}, {"abstract.txt", "aborted.txt", "blocks"},
       {"abstract.txt :Status=CANCELLED", "aborted.txt :Status=CANCELLED", "aborted.txt :sorted=false",
        "aborted.txt :device_mbnr=4000000001", "lastWrittenMessage.bin missing"},
       {"aborted.txt :lastMessage=true", "aborted.txt :type=data"}},
      {"cancelled live", 1, false, true, "", {}, {"abstract.txt", "aborted.txt", "blocks"},
       {"abstract.txt :DownloadMode=live"}, {}},
      {"failed sorted", 2, true, false, "", {{Point::kAnySource, 5000, last}},
       {"abstract.txt", "lastWrittenMessage.bin", "aborted.txt", "blocks"},
       {"abstract.txt :Status=ERROR", "aborted.txt :Status=ERROR", "aborted.txt :sorted=true",
        "aborted.txt :lastWrittenTimeStamp=5000", "aborted.txt :lastMessage=true",
        "lastWrittenMessage.bin record 0 " + hexOf(*last)},
       {"lastWrittenMessage.bin record 1", "aborted.txt :numSources=1"}},
      {"client set up offline", 0, false, false, "/data/set_A", {}, {"abstract.txt"},
       {"abstract.txt line:Partition of data set /data/set_A"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty folder. An aborted.txt left from the case before would
    // otherwise be read as output of this one.
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    DownloadStatusFiles::DeviceTexts texts = loggerTexts();
    texts.offlineSourcePath = c.offlineSource;
    DownloadStatusFiles::Report report;
    report.status = c.status;
    report.sorted = c.sorted;
    report.live = c.live;
    report.spans = {DataSpan{DataSpan::kTimeSpan, 1, 2, 0}};
    report.resumePoints = c.points;
    std::vector<std::string> expected;
    for (const std::string& name : c.files) expected.push_back(folder() + "/" + name);
    // Compares full paths and their order, so an extra file, a missing one or a changed sequence
    // fails.
    EXPECT_EQ(write(texts, report), expected);
    const std::set<std::string> lines = seen();
    // The reader reports "crlf" for text files with Windows line ends. The record file is binary
    // and has no such line, hence the exception.
    for (const std::string& name : c.files)
      if (name != "lastWrittenMessage.bin") {
        EXPECT_TRUE(lines.count(name + " crlf")) << name;
      }
    for (const std::string& line : c.present) EXPECT_TRUE(lines.count(line)) << line;
    for (const std::string& line : c.absent) {
      // rfind with start position 0 can match only at the very beginning, which makes this a
      // prefix test. The entry "aborted.txt :numSources=1" therefore also forbids numSources=12.
      for (const std::string& got : lines) EXPECT_NE(got.rfind(line, 0), 0u) << got;
    }
  }
}

TEST_F(DownloadStatusFilesTest, SpansAndBlockStatesComeBackInOrder) {
  // Six blocks, of which four may be listed. The modules pseudoEventBlock and fpgamnml_sorted are
  // left out, but plain fpgamnml stays, so the filter must compare the whole name and not a
  // beginning. Block 3 has to appear as c.qdt, its alternative name.
  const RdbTraceBlockTbl blocks = {block(1, "CAN_1", "a.qdt"), block(2, "CAN_1", "b.qdt"),
                                   block(3, "CAN_1", "c_local.qdt", "c.qdt"),
                                   block(4, "pseudoEventBlock", "events.qdt"),
                                   block(5, "fpgamnml_sorted", "nml.qdt"), block(6, "fpgamnml", "d.qdt")};
  DownloadStatusFiles::Report report;
  report.status = DownloadStatusFiles::kCancelled;
  report.blocks = &blocks;
  // Finished files are matched by the name that is listed, so c.qdt and not c_local.qdt marks
  // block 3 as done. Naming events.qdt here shows that a finished state does not bring a filtered
  // block back.
  report.finishedFiles = {"a.qdt", "c.qdt", "events.qdt"};
  // The three spans cover an open end, an ID range and a type that is neither of the two
  // constants. 300 does not fit into one byte, so a narrowed type would come back as 44.
  report.spans = {DataSpan{DataSpan::kTimeSpan, 1700000000000000, kOpenEnd, 0}, DataSpan{DataSpan::kIdRange, 7, 9, 0},
                  DataSpan{300, 0, 0, 0}};
  write(loggerTexts(), report);

  const std::set<std::string> lines = seen();
  for (const char* line :
       {"aborted.txt :numSpans=3", "aborted.txt 0:dtype=1", "aborted.txt 0:start=1700000000000000",
        "aborted.txt 0:end=18446744073709551615", "aborted.txt 1:dtype=0", "aborted.txt 1:start=7",
        "aborted.txt 1:end=9", "aborted.txt 2:dtype=300", "blocks :a.qdt=true", "blocks :b.qdt=false",
        "blocks :c.qdt=true", "blocks :d.qdt=false", "blocks crlf"})
    EXPECT_TRUE(lines.count(line)) << line;
  // Each line carries the value it would have if the block were listed by mistake: events.qdt is
  // among the finished files and nml.qdt is not. With the other value the check would pass for the
  // wrong reason.
  for (const char* line : {"blocks :events.qdt=true", "blocks :nml.qdt=false", "blocks :c_local.qdt=true"})
    EXPECT_FALSE(lines.count(line)) << line;

  const auto info = read(folder());
  ASSERT_TRUE(info) << error_;
  EXPECT_FALSE(info->isSorted);
  EXPECT_FALSE(info->isCluster);
  // The cast makes the comparison unsigned whatever type the field has; as a signed 32-bit number
  // 4000000001 would be negative.
  EXPECT_EQ(static_cast<uint32_t>(info->mainboardNumber), 4000000001u);
  // Has to be an ASSERT, because the loop below indexes three spans and must not run on a shorter
  // list.
  ASSERT_EQ(info->spans.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(info->spans[i].type, report.spans[i].type) << i;
    EXPECT_EQ(info->spans[i].start, report.spans[i].start) << i;
    EXPECT_EQ(info->spans[i].end, report.spans[i].end) << i;
  }
  // A vector and not a map, so the order of the block table is checked as well. It has to survive
  // the gap left by the filtered blocks 4 and 5.
  const std::vector<std::pair<std::string, bool>> states = {
      {"a.qdt", true}, {"b.qdt", false}, {"c.qdt", true}, {"d.qdt", false}};
  EXPECT_EQ(info->blockStates, states);
  EXPECT_TRUE(info->resumePoints.empty());
}

// Sources of a sorted merge stop at different times: a logger that broke off, a file that
// never reached the disk. Each source's stored point comes back as it was, the earliest first,
// and the merge's point is the earliest of all, or none while a source has nothing stored.
TEST_F(DownloadStatusFilesTest, EverySourceKeepsItsOwnResumePoint) {
  // The times 900 and 500 decide the order in the file. The payloads differ too, so a record
  // attached to the wrong source is noticed.
  const auto late = record(11, 900, "late");
  const auto early = record(11, 500, "early");
  // Points are given in the order of the sources and expected in the order of their times. The
  // field merge is the point of the whole sorted merge, null when at least one source has nothing
  // stored.
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<Point> expected;  // as read back
    std::shared_ptr<const MessageArray> merge;
  };
  // In the first case source 12 stopped at 500 and source 11 at 900, so 12 becomes source0 and its
  // record is the merge's point. In the second, source 13 has time 0 and sorts to the front; as it
  // has no record, the merge has none either, although two others do. A single source supplies the
  // merge's point itself.
  const std::vector<Case> cases = {
      {"a logger broke off early", {{11, 900, late}, {12, 500, early}}, {{12, 500, early}, {11, 900, late}}, early},
      {"a source with nothing stored",
       {{11, 900, late}, {12, 500, early}, {13, 0, nullptr}},
       {{13, 0, nullptr}, {12, 500, early}, {11, 900, late}},
       nullptr},
      {"one source", {{11, 900, late}}, {{11, 900, late}}, late},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    DownloadStatusFiles::Report report;
    report.status = DownloadStatusFiles::kFailed;
    report.sorted = true;
    report.spans = {DataSpan{DataSpan::kTimeSpan, 1, 2, 0}};
    report.resumePoints = c.points;
    write(clusterTexts(), report);

    const std::set<std::string> lines = seen("abstract_QLX.txt");
    EXPECT_TRUE(lines.count("aborted.txt :numSources=" + std::to_string(c.points.size())));
    // Counts stored records, not sources. With source 13 at the front and without a record, record
    // 0 belongs to source1 and record 1 to source2. Inside this loop the name hides the function
    // record.
    size_t record = 0;
    for (size_t k = 0; k < c.expected.size(); ++k) {
      const std::string section = "aborted.txt source" + std::to_string(k) + ":";
      EXPECT_TRUE(lines.count(section + "mbnr=" + std::to_string(c.expected[k].source)));
      if (c.expected[k].lastMessage) {
        EXPECT_TRUE(lines.count("lastWrittenMessage.bin record " + std::to_string(record++) + " " +
                                hexOf(*c.expected[k].lastMessage)));
      }
    }
    EXPECT_FALSE(lines.count("lastWrittenMessage.bin record " + std::to_string(record) + " ")) << record;
    // The line without a source number describes the merge as a whole. It may appear only if all
    // sources have a record, even when some source sections say lastMessage=true for themselves.
    EXPECT_EQ(lines.count("aborted.txt :lastMessage=true"), c.merge ? 1u : 0u);

    const auto info = read(folder());
    ASSERT_TRUE(info) << error_;
    EXPECT_TRUE(info->isCluster);
    ASSERT_EQ(info->resumePoints.size(), c.expected.size());
    for (size_t k = 0; k < c.expected.size(); ++k) {
      const Point& got = info->resumePoints[k];
      EXPECT_EQ(got.source, c.expected[k].source);
      EXPECT_EQ(got.lastWrittenTimeStamp, c.expected[k].lastWrittenTimeStamp);
      // Stops the test when only one side has a record, since the comparison below dereferences
      // both.
      ASSERT_EQ(got.lastMessage != nullptr, c.expected[k].lastMessage != nullptr);
      if (got.lastMessage) {
        EXPECT_EQ(hexOf(*got.lastMessage), hexOf(*c.expected[k].lastMessage));
      }
    }
    ASSERT_EQ(info->lastMessage != nullptr, c.merge != nullptr);
    if (c.merge) {
      EXPECT_EQ(hexOf(*info->lastMessage), hexOf(*c.merge));
      // The expected time is read from the record's own header, so the time kept as text in
      // aborted.txt and the one in the binary record have to agree: 500 in the first case.
      EXPECT_EQ(info->lastWrittenTimeStamp, c.merge->getTimeStamp());
    }
  }
}

// A file that cannot take its name is reported and left out; nothing of a temporary file stays.
TEST_F(DownloadStatusFilesTest, AFileThatCannotBeWrittenIsReported) {
  // A folder that holds another folder already has the name "blocks", so no file can take that
  // name by being renamed onto it.
  std::filesystem::create_directories(folder() + "/blocks/inner");
  DownloadStatusFiles::Report report;
  report.status = DownloadStatusFiles::kCancelled;
  report.spans = {DataSpan{DataSpan::kIdRange, 1, 2, 0}};
  // Calls the writer directly because the fixture's write would count the expected error as a
  // failure.
  std::vector<std::string> errors;
  const auto written = DownloadStatusFiles::write(folder(), loggerTexts(), report, log_, errors);
  // The failure of one file does not undo or stop the others: both text files are still written
  // and returned, and only blocks is missing from the list.
  EXPECT_EQ(written, (std::vector<std::string>{folder() + "/abstract.txt", folder() + "/aborted.txt"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("blocks"), std::string::npos) << errors[0];
  // Looks at the whole tree, so a temporary file left behind would show up as an additional entry.
  // The folder that was in the way must also still be there with its content.
  EXPECT_EQ(testsupport::treeOf(folder()),
            (std::set<std::string>{"abstract.txt", "aborted.txt", "blocks", "blocks/inner"}));
}

// On a disk that fills up, the earlier status file stays whole: the new one takes its name
// only once complete.
TEST_F(DownloadStatusFilesTest, AFullDiskLeavesTheEarlierFileWhole) {
  // Captures nothing and answers with a bool, so everything it needs, including the log, is made
  // inside on the small disk. True means the second write failed as expected and the first file
  // was kept.
  auto check = [](const std::string& disk) {
    const std::string work = disk + "/work";
    std::filesystem::create_directories(work);
    LogInstance log;
    DownloadStatusFiles::Report report;
    report.status = DownloadStatusFiles::kCancelled;
    report.spans = {DataSpan{DataSpan::kIdRange, 1, 2, 0}};
    std::vector<std::string> errors;
    DownloadStatusFiles::write(work, loggerTexts(), report, log, errors);
    const std::string before = testsupport::readFile(work + "/aborted.txt");
    // The first write has to succeed and leave some text. Otherwise the comparison at the end
    // could hold for two empty strings and prove nothing.
    if (before.empty() || !errors.empty()) return false;
    // Far more spans than the disk holds.
    report.spans.assign(20000, DataSpan{DataSpan::kTimeSpan, 1700000000000000, 1700000000999999, 0});
    errors.clear();
    const auto written = DownloadStatusFiles::write(work, loggerTexts(), report, log, errors);
    // Both signs are required: an error text, and aborted.txt missing from the returned paths.
    // Other files of the same pass may have been written, so the list need not be empty.
    const bool reported = !errors.empty() && std::find(written.begin(), written.end(), work + "/aborted.txt") ==
                                                 written.end();
    return reported && testsupport::readFile(work + "/aborted.txt") == before;
  };
  // Stays false only if neither kind of small disk can be set up; the test is then reported as
  // skipped instead of passing without having checked anything.
  bool ran = false;
  for (const auto kind : {testsupport::SmallDiskKind::Tmpfs, testsupport::SmallDiskKind::FileLimit}) {
    // The disk has 65536 bytes. Each of the 20000 spans has two times of 16 digits, so the digits
    // alone take 640000 bytes, nearly ten times the room.
    const auto outcome = testsupport::runOnSmallDisk(kind, 64 * 1024, dir_.str(), check);
    if (outcome.result == testsupport::SmallDiskResult::Unavailable) continue;
    ran = true;
    EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  }
  if (!ran) GTEST_SKIP() << "no small disk on this machine";
}

// ---- reading

TEST_F(DownloadStatusFilesTest, ZipSetEntriesBelowAFolderAreFound) {
  DownloadStatusFiles::Report report;
  report.status = DownloadStatusFiles::kFailed;
  report.sorted = true;
  report.spans = {DataSpan{DataSpan::kIdRange, 3, 4, 0}};
  report.resumePoints = {{Point::kAnySource, 700, record(11, 700, "z")}};
  const RdbTraceBlockTbl blocks = {block(3, "CAN_1", "x.qdt")};
  report.blocks = &blocks;
  write(loggerTexts(), report);
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  // The upper-case ending goes with the isZip argument: the caller says that this is a zip, and
  // the spelling of the name must not matter.
  const std::string zip = dir_.file("set.ZIP");
  std::string args = "'" + std::string(root ? root : ".") + "/tests/support/offlinezip.py' make '" + zip + "'";
  // The entries are put two folders deep under set/inner, and abstract.txt stays out. Reading
  // therefore has to find the files by their last name part and manage without the abstract file.
  for (const char* name : {"aborted.txt", "blocks", "lastWrittenMessage.bin"})
    args += std::string(" 'set/inner/") + name + "=" + folder() + "/" + name + "'";
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir_, args, &output), 0) << output;
  // The scratch folder passed on by read is made here; the tests that read a plain folder do
  // without it.
  std::filesystem::create_directories(dir_.file("tmp"));

  const auto info = read(zip, true);
  ASSERT_TRUE(info) << error_;
  EXPECT_TRUE(info->isSorted);
  ASSERT_EQ(info->spans.size(), 1u);
  EXPECT_EQ(info->spans[0].start, 3u);
  // x.qdt is false because the report names no finished files. The entry also proves that blocks
  // was taken from the same zip folder.
  EXPECT_EQ(info->blockStates, (std::vector<std::pair<std::string, bool>>{{"x.qdt", false}}));
  ASSERT_TRUE(info->lastMessage);
  EXPECT_EQ(info->lastWrittenTimeStamp, 700u);
  EXPECT_EQ(hexOf(*info->lastMessage), hexOf(*record(11, 700, "z")));
}

// What a set that was not interrupted, and every damaged or hostile file, gives: no record and
// a reason, never a crash or a huge allocation.
TEST_F(DownloadStatusFilesTest, UnresumableAndDamagedSetsAreRefusedWithAReason) {
  // A complete unsorted set. Cases cut it at a key with substr and append a damaged line plus what
  // has to follow, so that exactly one value is wrong. Changing the order of the keys here changes
  // what those cuts keep.
  const std::string good = "Status=CANCELLED\r\nsorted=false\r\n\r\nnumSpans=1\r\n\r\n[0]\r\ndtype=1\r\nstart=1\r\nend=2\r\n";
  // Promises a record through lastMessage=true, so the cases built on it are decided by
  // lastWrittenMessage.bin alone.
  const std::string sorted = "Status=ERROR\r\nsorted=true\r\nlastMessage=true\r\n\r\nnumSpans=1\r\n\r\n[0]\r\n"
                             "dtype=1\r\nstart=1\r\nend=2\r\n";
  std::string rec;
  {
    const auto r = record(11, 5, "p");
    // Built with an explicit size because the record contains zero bytes. It has 15 bytes, 14 of
    // header and 1 of payload, with a length word of 13; dropping the last byte makes it a record
    // cut short.
    rec.assign(reinterpret_cast<const char*>(r->getData()), r->getRecordSize());
  }
  // Announces two sources but has only the section source0. Used as it is, it tests the missing
  // section; other cases append a source1 of their own.
  const std::string sources = "Status=ERROR\r\nsorted=true\r\nnumSources=2\r\n\r\nnumSpans=1\r\n\r\n[0]\r\n"
                              "dtype=1\r\nstart=1\r\nend=2\r\n[source0]\r\nmbnr=1\r\nlastWrittenTimeStamp=5\r\n"
                              "lastMessage=true\r\n";
  // For aborted and bin only null or not null counts. The bytes come from text and binBytes, which
  // allows an existing file with any content, zero bytes included.
  struct Case {
    const char* name;
    const char* aborted;  // null: no file
    std::string text;
    const char* bin;      // null: no file
    std::string binBytes;
    const char* reason;
  };
  // The numbers sit at the borders. 4294967296 is 2 to the power 32 and would turn into 0 in 32
  // bits; 18446744073709551616 is one more than 64 bits hold. 65535 spans pass as a count, but
  // reading ends at the first missing section, span 1. A length word of 2 describes a record of 4
  // bytes, less than the 14 of a header; its string needs an explicit size because it begins with
  // a zero byte. In the last case both sources claim a record and the file has one, so record 1 is
  // reported.
  const std::vector<Case> cases = {
      {"no status file", nullptr, "", nullptr, "", "no readable aborted.txt"},
      {"finished", "", "Status=OK\r\nnumSpans=1\r\n[0]\r\ndtype=1\r\nstart=1\r\nend=2\r\n", nullptr, "",
       "not interrupted"},
      {"no status", "", "numSpans=1\r\n[0]\r\ndtype=1\r\nstart=1\r\nend=2\r\n", nullptr, "", "not interrupted"},
      {"no spans", "", "Status=CANCELLED\r\nnumSpans=0\r\n", nullptr, "", "no spans"},
      {"huge span count", "", "Status=CANCELLED\r\nnumSpans=4294967296\r\n", nullptr, "", "bad \"numSpans\""},
      {"count beyond the sections", "", "Status=CANCELLED\r\nnumSpans=65535\r\n[0]\r\ndtype=1\r\nstart=1\r\nend=2\r\n",
       nullptr, "", "span 1 missing"},
      {"bad start", "", good.substr(0, good.find("start=1")) + "start=1x\r\nend=2\r\n", nullptr, "", "\"start\""},
      {"negative end", "", good.substr(0, good.find("end=2")) + "end=-2\r\n", nullptr, "", "\"end\""},
      {"end beyond 64 bits", "", good.substr(0, good.find("end=2")) + "end=18446744073709551616\r\n", nullptr, "",
       "\"end\""},
      {"bad type", "", good.substr(0, good.find("dtype=1")) + "dtype=one\r\nstart=1\r\nend=2\r\n", nullptr, "",
       "\"dtype\""},
      {"bad mainboard number", "", "device_mbnr=12ab\r\n" + good, nullptr, "", "device_mbnr"},
      {"sorted without a last message", "", "Status=CANCELLED\r\nsorted=true\r\n\r\nnumSpans=1\r\n[0]\r\ndtype=1\r\n"
       "start=1\r\nend=2\r\n", nullptr, "", "without a last written message"},
      {"last message file missing", "", sorted, nullptr, "", "missing"},
      {"record cut short", "", sorted, "", rec.substr(0, rec.size() - 1), "cut short"},
      {"length word only", "", sorted, "", std::string("\x01", 1), "cut short"},
      {"record shorter than its header", "", sorted, "", std::string("\x00\x02xy", 4), "shorter than a record header"},
      {"bytes after the record", "", sorted, "", rec + "x", "bytes after the last record"},
      {"huge source count", "", "Status=ERROR\r\nsorted=true\r\nnumSources=100000\r\nnumSpans=1\r\n[0]\r\ndtype=1\r\n"
       "start=1\r\nend=2\r\n", nullptr, "", "numSources"},
      {"source section missing", "", sources, "", rec, "no section source1"},
      {"bad source number", "", sources.substr(0, sources.find("mbnr=1")) + "mbnr=4294967295\r\nlastWrittenTimeStamp=5\r\n"
       "lastMessage=true\r\n[source1]\r\nmbnr=2\r\nlastWrittenTimeStamp=0\r\nlastMessage=false\r\n", "", rec, "mbnr"},
      {"fewer records than sources say", "", sources + "[source1]\r\nmbnr=2\r\nlastWrittenTimeStamp=6\r\nlastMessage=true\r\n",
       "", rec, "record 1 cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    // Without a file name pointer nothing is written, which is how the cases without a status file
    // or record file come about in the emptied folder.
    if (c.aborted) testsupport::writeFile(folder() + "/aborted.txt", c.text);
    if (c.bin) testsupport::writeFile(folder() + "/lastWrittenMessage.bin", c.binBytes);
    EXPECT_FALSE(read(folder()));
    // Checking the reason as well keeps a case from passing because the set was refused for some
    // other fault.
    EXPECT_NE(error_.find(c.reason), std::string::npos) << error_;
  }
}

TEST_F(DownloadStatusFilesTest, FilesBeyondTheirSizeLimitAreNotRead) {
  struct Case {
    const char* file;
    uint64_t size;
  };
  // Each size is one byte above the limit, the smallest that must be refused. A changed limit
  // needs no change here, as the constants are used directly.
  for (const Case& c : {Case{"aborted.txt", DownloadStatusFiles::kMaxAbortedFileBytes + 1},
                        Case{"blocks", DownloadStatusFiles::kMaxBlocksFileBytes + 1},
                        Case{"lastWrittenMessage.bin", DownloadStatusFiles::kMaxLastMessageBytes + 1}}) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    // A valid status file comes first, so that blocks and lastWrittenMessage.bin are refused for
    // their own size. It describes an unsorted set without a last message, and the record file's
    // size still counts.
    testsupport::writeFile(folder() + "/aborted.txt",
                           "Status=CANCELLED\r\nnumSpans=1\r\n[0]\r\ndtype=1\r\nstart=1\r\nend=2\r\n");
    // Sparse: the size costs no disk.
    testsupport::writeFile(folder() + "/" + c.file, "x");
    // resize_file works only on an existing file, which is why one byte is written before.
    std::filesystem::resize_file(folder() + "/" + c.file, c.size);
    EXPECT_FALSE(read(folder()));
    EXPECT_NE(error_.find("larger than"), std::string::npos) << error_;
  }
}

}  // namespace
