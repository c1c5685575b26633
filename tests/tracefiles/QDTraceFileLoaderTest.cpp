/*
 * Writes small trace files with writeTraceFile, opens them through QDTraceFileLoader and compares
 * what comes out with what was written. The helper hands back the uncompressed content whatever
 * the container, so walk can derive the expected id and time pairs from the length words while
 * readMessages collects the same pairs from the loader. The call order is open, then isValid, then
 * nextMessage or read, because the header check leaves the loader at the first record. The fixture
 * gives each test its own folder, and the parameterised suites run one body over tables of
 * container forms, header versions and gzip damage.
 */
#include "tracefiles/QDTraceFileLoader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "tracefiles/QdtWriteHelper.h"

namespace QDTraceFileLoaderTest {
namespace {

using testsupport::TempDir;
using testsupport::writeTraceFile;

// A spec without its outer braces, so that callers can append fields such as "form" or "end"
// before closing it. Times are given absolute but stored relative to file_time: the first CAN
// record is stored as 1700000000123456 - 1700000000000000 = 123456.
const std::string kRecords = R"("file_time": 1700000000000000,
    "leading": [{"kind": "text", "id": 138, "time": 1700000000000000, "text": "CET"}],
    "records": [
      {"kind": "can", "time": 1700000000123456, "channel": 1, "can_id": 291, "data": "0102"},
      {"kind": "marker", "time": 1700000000200000, "number": 7},
      {"kind": "lost_ext", "time": 1700000000300000, "start": 1700000000250000, "stop": 1700000000290000},
      {"kind": "can", "time": 1700000000400000, "channel": 2, "can_id": 2047, "data": "0011223344556677"}])";

using Seen = std::vector<std::pair<uint16_t, uint64_t>>;

// Every message to the end; the loader hands out stored (relative) times.
Seen readMessages(QDTraceFileLoader& loader) {
  Seen seen;
  for (;;) {
    std::unique_ptr<MessageBase> message = loader.nextMessage();
    if (!message) {
      // Null means either the end or a record that failed to decode, and isAtEnd tells the two
      // apart. Stopping at the first null would hide the records behind a bad one.
      if (loader.isAtEnd()) break;
      seen.emplace_back(0xFFFF, 0);  // a record that did not decode
      continue;
    }
    seen.emplace_back(message->getMessageId(), message->getTimeStamp());
  }
  return seen;
}

// The records of a plain content by its length words, as the loader should give them.
Seen walk(const std::string& content, size_t header) {
  // Works from the bytes alone, without the loader or the message classes, so a decoding mistake
  // cannot appear on both sides of a comparison.
  Seen seen;
  const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
  for (size_t at = header; at + 2 <= content.size();) {
    // The length word does not count its own two bytes: a word of 12 stands for a 14-byte record.
    const size_t size = readUInt16BE(bytes + at) + 2u;
    // A record that runs past the content is left out, which is also what the loader must do with
    // a cut file.
    if (at + size > content.size()) break;
    // The id follows the length word at offset 2, and the eight bytes of the time start at offset
    // 6.
    seen.emplace_back(readUInt16BE(bytes + at + 2), readUInt64BE(bytes + at + 6));
    at += size;
  }
  return seen;
}

class QDTraceFileLoaderFixture : public ::testing::Test {
 protected:
  // Runs once for each suite built on this fixture, so registering the factories has to tolerate
  // repeated calls in one process.
  static void SetUpTestSuite() { registerAllMessageFactories(); }
  // Must stay declared before tmp_, whose initialiser calls dir_.str(); members are built in
  // declaration order.
  TempDir dir_;
  // Extracted entries go to a private folder below the test's own folder.
  testsupport::ScopedEnv tmp_{"TMPDIR", dir_.str()};
};

struct FormCase {
  const char* name;
  const char* variant;
  const char* form;
  const char* file;   // as written
  const char* open;   // as opened
  // Bytes before the first record: 36 for the qdt rows, 48 for the xqdt rows. walk starts here and
  // the raw read is compared from here.
  size_t header;
};

class QDTraceFileLoaderForms : public QDTraceFileLoaderFixture, public ::testing::WithParamInterface<FormCase> {};

// The same records must come out whichever container holds them, first as messages, then as raw
// bytes after reopening the same loader.
TEST_P(QDTraceFileLoaderForms, MessagesAndRawBytesOfEveryForm) {
  const FormCase& c = GetParam();
  // The second archive entry, data/other.qdt, holds just "x", so a loader that took any entry
  // other than the named one would fail the header check.
  const std::string spec = std::string("{\"variant\": \"") + c.variant + "\", \"form\": \"" + c.form +
                           "\", \"entry\": \"data/a.qdt" + (std::string(c.form) == "zipgz" ? ".gz" : "") +
                           "\", \"zip_extra\": [[\"data/other.qdt\", \"x\"]], " + kRecords + "}";
  const std::string content = writeTraceFile(dir_, c.file, spec);
  const std::string path = dir_.file(c.open);

  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(path));
  int32_t status = -1;
  ASSERT_TRUE(loader.isValid(status));
  EXPECT_EQ(status, QDTraceFileLoader::kValid);
  EXPECT_EQ(loader.getHeaderSize(), c.header);
  const Seen seen = readMessages(loader);
  // Compared before the fixed count below, so a mismatch shows the ids and times that differ.
  EXPECT_EQ(seen, walk(content, c.header));
  EXPECT_EQ(seen.size(), 7u);  // file time, time zone, four data records, end record
  // Index 2 is the first data record, behind the file time and the time zone. Its time is still
  // relative: the loader does not add the file time.
  EXPECT_EQ(seen[2], (std::pair<uint16_t, uint64_t>{MSGID_CAN_EXT, 123456}));
  EXPECT_TRUE(loader.isAtEnd());
  EXPECT_FALSE(loader.hasReadError());
  // For compressed forms too the size is that of the uncompressed content, header included.
  EXPECT_EQ(loader.getSize(), content.size());

  // Raw reads after the header check deliver exactly the data after the header.
  ASSERT_TRUE(loader.open(path));
  ASSERT_TRUE(loader.isValid());
  EXPECT_EQ(loader.getDataSize(), content.size() - c.header);
  // Larger than the data by the header size, so the read below asks for more than is left and must
  // return the shorter count.
  std::string raw(content.size(), '\0');
  EXPECT_EQ(loader.read(raw.data(), raw.size()), content.size() - c.header);
  raw.resize(content.size() - c.header);
  EXPECT_EQ(raw, content.substr(c.header));
  loader.close();
}

// Besides the forms, the rows cover an upper-case .ZIP extension and a backslash between archive
// and entry.
INSTANTIATE_TEST_SUITE_P(
    Forms, QDTraceFileLoaderForms,
    ::testing::Values(FormCase{"PlainQdt", "qdt", "plain", "a.qdt", "a.qdt", 36},
                      FormCase{"PlainXqdt", "xqdt", "plain", "a.xqdt", "a.xqdt", 48},
                      FormCase{"GzQdt", "qdt", "gz", "a.qdt.gz", "a.qdt.gz", 36},
                      FormCase{"GzXqdt", "xqdt", "gz", "a.xqdt.gz", "a.xqdt.gz", 48},
                      FormCase{"ZipQdt", "qdt", "zip", "set.ZIP", "set.ZIP/data/a.qdt", 36},
                      FormCase{"ZipXqdt", "xqdt", "zip", "set.zip", "set.zip\\data/a.qdt", 48},
                      FormCase{"ZipGzQdt", "qdt", "zipgz", "set.zip", "set.zip/data/a.qdt.gz", 36}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  const char* spec;
  size_t cut;  // 0: whole file
  // As the rows use it: 0 is valid, 1 is a wrong magic or too few bytes for the header, 2 is a
  // version that is not accepted.
  int32_t status;
};

class QDTraceFileLoaderVersions : public QDTraceFileLoaderFixture,
                                  public ::testing::WithParamInterface<VersionCase> {};

TEST_P(QDTraceFileLoaderVersions, HeaderStatus) {
  const VersionCase& c = GetParam();
  std::string spec = c.spec;
  // Reopens the JSON object by dropping its last brace and adds the cut: {"end": false} with 35
  // becomes {"end": false, "truncate": 35}. The spec's last brace must therefore be the one that
  // closes the whole object.
  if (c.cut > 0) spec = spec.substr(0, spec.rfind('}')) + ", \"truncate\": " + std::to_string(c.cut) + "}";
  writeTraceFile(dir_, "v.qdt", spec);
  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(dir_.file("v.qdt")));
  int32_t status = -1;
  // The return value is true for status 0 alone; the status carries the reason otherwise.
  EXPECT_EQ(loader.isValid(status), c.status == 0);
  EXPECT_EQ(status, c.status);
  // A second call reads nothing more and answers the same.
  int32_t again = -1;
  loader.isValid(again);
  EXPECT_EQ(again, c.status);
}

// An unknown qdt version passes when it is newer, and 3.10 has to count as newer than 3.9 although
// it sorts lower as text. An unknown xqdt version is refused even when it is newer, as 1.2 shows.
// The pairs 47/48 and 43/44 pin the xqdt header size, which depends on the version. With "end" and
// "file_time_record" off the file is a bare header, so a cut at exactly the header size is a valid
// file without records.
const VersionCase kVersionCases[] = {
    {"QdtKnown", R"({"version": "3.9.3.0", "end": false, "file_time_record": false})", 0, 0},
    {"QdtUnknownNewer", R"({"version": "3.10.0.0", "file_time": 5000000})", 0, 0},
    {"QdtUnknownOlder", R"({"version": "3.1.0.0", "file_time": 5000000})", 0, 2},
    {"QdtLegacyKnown", R"({"version": "2.0.0.0", "file_time": 5000000})", 0, 0},
    {"XqdtUnknown", R"({"variant": "xqdt", "version": "1.2.0.0", "file_time": 5000000})", 0, 2},
    {"Xqdt11Needs48", R"({"variant": "xqdt", "version": "1.1.0.0", "end": false, "file_time_record": false})", 47,
     1},
    {"Xqdt11At48", R"({"variant": "xqdt", "version": "1.1.0.0", "end": false, "file_time_record": false})", 48, 0},
    {"Xqdt10Needs44", R"({"variant": "xqdt", "version": "1.0.0.0", "end": false, "file_time_record": false})", 43,
     1},
    {"Xqdt10At44", R"({"variant": "xqdt", "version": "1.0.0.0", "end": false, "file_time_record": false})", 44, 0},
    {"QdtNeeds36", R"({"end": false, "file_time_record": false})", 35, 1},
    {"ShorterThanMagic", R"({"end": false, "file_time_record": false})", 31, 1},
    {"WrongMagic", R"({"magic": "OstrelinLogFilf", "file_time": 5000000})", 0, 1},
    {"MagicWithoutPadding", R"({"magic": "OstrelinLogFile\u0000", "file_time": 5000000})", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, QDTraceFileLoaderVersions, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QDTraceFileLoaderFixture, EveryTruncationEndsCleanlyAfterTheCompleteRecords) {
  const std::string content = writeTraceFile(dir_, "t.qdt", std::string("{") + kRecords + "}");
  // Runs from the empty file to the uncut one, both included.
  for (size_t cut = 0; cut <= content.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string cutContent = content.substr(0, cut);
    testsupport::writeFile(dir_.path() / "cut.qdt", cutContent);
    QDTraceFileLoader loader;
    ASSERT_TRUE(loader.open(dir_.file("cut.qdt")));
    if (!loader.isValid()) {
      EXPECT_LT(cut, 36u);
      continue;
    }
    // A partly present last record must vanish without a 0xFFFF entry, since walk gives none for
    // it.
    EXPECT_EQ(readMessages(loader), walk(cutContent, 36));
    EXPECT_TRUE(loader.isAtEnd());
  }
}

TEST_F(QDTraceFileLoaderFixture, LengthWordPastTheEndEndsTheFile) {
  std::string content = writeTraceFile(dir_, "t.qdt", std::string("{") + kRecords + ", \"end\": false}");
  // The word 0xFFF0 announces 65520 + 2 bytes where four are present. The explicit length keeps
  // the zero byte in the string.
  content += std::string("\xFF\xF0\x00\x01", 4);
  testsupport::writeFile(dir_.path() / "long.qdt", content);
  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(dir_.file("long.qdt")));
  ASSERT_TRUE(loader.isValid());
  // File time, time zone and four data records; "end": false leaves out the seventh.
  EXPECT_EQ(readMessages(loader).size(), 6u);
  EXPECT_TRUE(loader.isAtEnd());
  EXPECT_EQ(loader.nextMessage(), nullptr);
}

// The gzip trailer keeps the length modulo 4 GiB only: the size comes from the stream, so a
// trailer that disagrees changes neither the size nor the records (it shows as damage).
// Concatenated members read as one stream; a cut compressed file gives what came before the
// cut and reports the damage.
struct GzipCase {
  const char* name;
  const char* extra;   // added to the spec
  // Must leave enough of the stream to unpack the 36 header bytes, because the test asserts
  // isValid even for a cut file.
  size_t cutTo;        // compressed bytes kept; 0 for all
  bool damaged;
};

class QDTraceFileLoaderGzip : public QDTraceFileLoaderFixture, public ::testing::WithParamInterface<GzipCase> {};

TEST_P(QDTraceFileLoaderGzip, SizeAndRecordsFromTheStream) {
  const GzipCase& c = GetParam();
  const std::string content =
      writeTraceFile(dir_, "g.qdt.gz", std::string("{") + kRecords + ", \"form\": \"gz\"" + c.extra + "}");
  if (c.cutTo > 0) {
    const std::string compressed = testsupport::readFile(dir_.path() / "g.qdt.gz");
    ASSERT_GT(compressed.size(), c.cutTo);
    testsupport::writeFile(dir_.path() / "g.qdt.gz", compressed.substr(0, c.cutTo));
  }
  // Asks for the size before anything has been read. The second loader must report the same size
  // after reading to the end, so the answer cannot depend on how far reading has got.
  QDTraceFileLoader sizeFirst;
  ASSERT_TRUE(sizeFirst.open(dir_.file("g.qdt.gz")));
  const uint64_t size = sizeFirst.getSize();
  if (c.cutTo == 0) {
    EXPECT_EQ(size, content.size());
  }
  EXPECT_LE(size, content.size());

  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(dir_.file("g.qdt.gz")));
  ASSERT_TRUE(loader.isValid());
  const Seen seen = readMessages(loader);
  // For a cut stream the size says how much content could be unpacked, so the expected records are
  // those complete within that many bytes.
  EXPECT_EQ(seen, walk(content.substr(0, size), 36));
  if (c.cutTo == 0) {
    EXPECT_EQ(seen.size(), 7u);
  }
  EXPECT_TRUE(loader.isAtEnd());
  EXPECT_EQ(loader.getSize(), size);
  // Asked after the records are read. A lying trailer counts as damage even though all seven
  // records arrive.
  EXPECT_EQ(loader.hasReadError(), c.damaged);
}

// 262143 is 256 * 1024 - 1, the last byte of the first read-ahead. If the loader's read-ahead size
// changes, this number has to change with it, or the member border no longer falls between two
// reads.
const GzipCase kGzipCases[] = {
    {"Whole", "", 0, false},
    {"TrailerLengthLies", ", \"gz_isize\": 20", 0, true},
    {"ThreeMembers", ", \"gz_members\": 3", 0, false},
    // The loader reads 256 KiB ahead: one byte of the second member's magic is read with the
    // end of the first, the other with the next read.
    {"SecondMemberAcrossTheReadAhead", ", \"gz_second_member_at\": 262143", 0, false},
    {"CutInTheMiddle", "", 90, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, QDTraceFileLoaderGzip, ::testing::ValuesIn(kGzipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QDTraceFileLoaderFixture, GzipEntryIsExtractedPrivatelyAndRemovedOnClose) {
  writeTraceFile(dir_, "set.zip",
                 std::string("{") + kRecords + R"(, "form": "zipgz", "entry": "data/a.qdt.gz"})");
  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(dir_.file("set.zip") + "/data/a.qdt.gz"));
  // Kept as a copy because the path is needed after close, when the file must be gone.
  const std::string temporary = loader.getTemporaryPath();
  ASSERT_FALSE(temporary.empty());
  const std::filesystem::path folder = std::filesystem::path(temporary).parent_path();
  // The folder lies directly in dir_ because the fixture points TMPDIR there.
  EXPECT_EQ(folder.parent_path(), dir_.path());
  // rfind with position 0 matches at the start alone, so comparing with 0 is a prefix test.
  EXPECT_EQ(folder.filename().string().rfind("FERROWYN", 0), 0u) << folder;
  const std::string prefix = "tmpTraceFile_" + std::to_string(loader.getInstanceNumber()) + "_";
  EXPECT_EQ(std::filesystem::path(temporary).filename().string().rfind(prefix, 0), 0u) << temporary;
  struct stat info {};
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  // The file is readable and writable by its owner and nobody else; the folder below adds the
  // owner's search bit.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second loader gets its own file.
  QDTraceFileLoader second;
  ASSERT_TRUE(second.open(dir_.file("set.zip") + "/data/a.qdt.gz"));
  EXPECT_NE(second.getTemporaryPath(), temporary);
  // Opening the same entry in a second loader must not disturb the first, and closing the first
  // must leave the second's file in place.
  EXPECT_TRUE(loader.isValid());
  loader.close();
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(std::filesystem::exists(second.getTemporaryPath()));
}

TEST_F(QDTraceFileLoaderFixture, PathsThatOpenNothing) {
  writeTraceFile(dir_, "set.zip", std::string("{") + kRecords + R"(, "form": "zip", "entry": "data/a.qdt"})");
  // Written without "form", so the content is plain despite the file name.
  const std::string content = writeTraceFile(dir_, "a.qdt.GZ", std::string("{") + kRecords + "}");
  QDTraceFileLoader loader;
  // One loader takes all the failing calls and then a good one: a failed open must leave it at its
  // end, giving no messages, and still usable.
  EXPECT_FALSE(loader.open(dir_.file("missing.qdt")));
  EXPECT_FALSE(loader.open(dir_.file("set.zip") + "/data/A.qdt"));      // names are case-sensitive
  EXPECT_FALSE(loader.open(dir_.file("set.zip") + "/data/a.qdt", 12));  // not of the expected size
  EXPECT_FALSE(loader.open(dir_.file("set.zip")));                       // no entry named
  EXPECT_FALSE(loader.open(dir_.file("missing.zip") + "/data/a.qdt"));
  EXPECT_FALSE(loader.open(dir_.str()));                                 // a folder
  EXPECT_TRUE(loader.isAtEnd());
  EXPECT_EQ(loader.nextMessage(), nullptr);
  // Upper-case ".GZ" is no gzip file: read as it is.
  ASSERT_TRUE(loader.open(dir_.file("a.qdt.GZ")));
  EXPECT_TRUE(loader.isValid());
  EXPECT_EQ(loader.getSize(), content.size());
}

// Folders may carry ".zip" or ".gz" in their names (a copy of a set, a sorted download into
// "trip.zip_copy"): the files that are there decide, not the text of the path.
TEST_F(QDTraceFileLoaderFixture, FoldersNamedLikeArchivesAreFolders) {
  struct Case {
    const char* file;  // written as it is named
    const char* form;
  };
  // The names put .zip or .gz in the middle of a folder name, at its end and in upper case. The
  // second row is a real gzip file in such a folder, so its own extension must still count.
  const Case cases[] = {
      {"trip.zip_copy/data/a.qdt", "plain"},
      {"trip.zip_copy/data/a.qdt.gz", "gz"},
      {"x.zip/data/a.qdt", "plain"},
      {"old.gz/data/a.qdt", "plain"},
      {"set.ZIP.d/a.qdt", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::create_directories((dir_.path() / c.file).parent_path());
    const std::string content =
        writeTraceFile(dir_, c.file, std::string("{") + kRecords + ", \"form\": \"" + c.form + "\"}");
    QDTraceFileLoader loader;
    ASSERT_TRUE(loader.open(dir_.file(c.file)));
    ASSERT_TRUE(loader.isValid());
    EXPECT_EQ(readMessages(loader), walk(content, 36));
    EXPECT_EQ(loader.getSize(), content.size());
  }
  // An archive inside such a folder is still an archive.
  writeTraceFile(dir_, "trip.zip_copy/set.zip", std::string("{") + kRecords + R"(, "form": "zip", "entry": "data/a.qdt"})");
  // The first ".zip" in this path belongs to a folder and the second to the archive, so the search
  // has to go on past the first match.
  QDTraceFileLoader loader;
  ASSERT_TRUE(loader.open(dir_.file("trip.zip_copy/set.zip") + "/data/a.qdt"));
  EXPECT_TRUE(loader.isValid());
}

// Compares numbers with each other and not with fixed values, since loaders made by earlier tests
// in the same process have already moved the shared count.
TEST(QDTraceFileLoaderCount, EachLoaderTakesTheNextNumber) {
  QDTraceFileLoader first;
  QDTraceFileLoader second;
  EXPECT_EQ(second.getInstanceNumber(), first.getInstanceNumber() + 1);
  EXPECT_EQ(QDTraceFileLoader::getInstanceCount(), second.getInstanceNumber());
}

}  // namespace
}  // namespace QDTraceFileLoaderTest
