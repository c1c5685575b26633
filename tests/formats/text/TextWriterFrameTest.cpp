// What the text and raw writers share from their base: text-mode line ends (CR LF in the file
// for a format that is not binary, bytes as they are for a binary one), the size as the file's
// bytes, time texts in the conversion's zone, and a full disk reported with no file left under
// the final name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TimeStampTexts.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "formats/text/QdASCIIFile.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/FullDiskWrapper.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace TextWriterFrameTest {

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// 05.03.2021 14:07:09.042199 UTC.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
// 01.07.2021 12:00:00.500000 UTC, in summer time.
constexpr uint64_t kSummerStamp = 1625140800ULL * 1000000ULL + 500000;
const std::string kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// A writer that writes what the test hands it, through each of the base's ways in.
class ProbeWriter : public TraceFileBase {
 public:
  explicit ProbeWriter(bool binary) {
    formatInfo_.setId("PROBE");
    formatInfo_.setBinary(binary);
  }
  void write(const MessageBase&) override {}
  using TraceFileBase::appendDisplayTime;
  using TraceFileBase::appendText;
  using TraceFileBase::localTimeOf;
  using TraceFileBase::stream;
  void setBinary(bool binary) { formatInfo_.setBinary(binary); }
  void bytes(const std::string& text) { writeBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
};

std::string manyLines(size_t count, const char* lineEnd) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + lineEnd;
  return text;
}

TEST(TextWriterFrame, LineEndsFollowTheFormatsMode) {
  struct Case {
    const char* name;
    bool binary;
    std::function<void(ProbeWriter&)> writeAll;
    std::string expected;
  };
  // Over 64 KiB of lines: line ends meet the buffer's end somewhere.
  const std::string lines = manyLines(12000, "\n");
  const std::vector<Case> cases = {
      {"text lines", false, [](ProbeWriter& w) { w.appendText("a\nb\n"); }, "a\r\nb\r\n"},
      {"binary format keeps LF", true, [](ProbeWriter& w) { w.appendText("a\nb\n"); }, "a\nb\n"},
      {"raw bytes of a text format are text too", false, [](ProbeWriter& w) { w.bytes("\n\nz"); }, "\r\n\r\nz"},
      // As any text-mode file: a CR the writer puts before LF stays, and LF gets its own.
      {"CR from the writer stays", false, [](ProbeWriter& w) { w.appendText("x\r\n"); }, "x\r\r\n"},
      {"line end in a piece of its own", false,
       [](ProbeWriter& w) {
         w.appendText("ab");
         w.appendText("\n");
         w.appendText("\ncd");
       },
       "ab\r\n\r\ncd"},
      {"single characters and numbers through the stream", false,
       [](ProbeWriter& w) { w.stream() << 'x' << 12 << '\n' << std::flush; w.stream().put('\n'); }, "x12\r\n\r\n"},
      {"binary stream output", true, [](ProbeWriter& w) { w.stream() << 1234567 << '\n'; }, "1234567\n"},
      {"more lines than the buffer holds", false, [&lines](ProbeWriter& w) { w.appendText(lines); },
       manyLines(12000, "\r\n")},
      {"the same in many pieces", false,
       [](ProbeWriter& w) {
         for (size_t i = 0; i < 12000; ++i) w.appendText("line " + std::to_string(i) + "\n");
       },
       manyLines(12000, "\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProbeWriter writer(c.binary);
    ASSERT_TRUE(writer.open(dir.file("out")));
    c.writeAll(writer);
    EXPECT_EQ(writer.getFileSize(), c.expected.size());  // what the file will hold
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    EXPECT_EQ(testsupport::readFile(dir.file("out")), c.expected);
  }
}

TEST(TextWriterFrame, ModeIsTakenAtEachOpen) {
  // The description a writer holds when it opens decides; a further file of the same writer
  // takes it again.
  TempDir dir;
  ProbeWriter writer(true);
  ASSERT_TRUE(writer.open(dir.file("1")));
  writer.appendText("a\n");
  ASSERT_TRUE(writer.close());
  writer.setBinary(false);
  ASSERT_TRUE(writer.open(dir.file("2")));
  writer.appendText("a\n");
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("1")), "a\n");
  EXPECT_EQ(testsupport::readFile(dir.file("2")), "a\r\n");
}

TEST(TextWriterFrame, TimeTextsInTheConversionsZone) {
  struct Case {
    const char* name;
    std::string zone;
    uint64_t timeStamp;
    bool tenths;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no zone is UTC, tenths", "", kStamp, true, "05.03.2021 14:07:09.0421"},
      {"no zone is UTC, milliseconds", "", kStamp, false, "05.03.2021 14:07:09.042"},
      {"winter in Central Europe", kCentralEurope, kStamp, true, "05.03.2021 15:07:09.0421"},
      {"summer in Central Europe", kCentralEurope, kSummerStamp, false, "01.07.2021 14:00:00.500"},
      {"a day later in the zone", "UTC-10", kStamp + 10ULL * 3600 * 1000000, true, "06.03.2021 10:07:09.0421"},
      {"the open end", "", MAX_TIME, true, "MAX_TIME"},
      {"a zone text that cannot be read", "no zone", kStamp, true, "ung\xFCltiger Zeitstempel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeWriter writer(false);
    writer.setTimeZone(c.zone);
    std::string text = "<";
    writer.appendDisplayTime(text, c.timeStamp, c.tenths);
    EXPECT_EQ(text, "<" + c.expected);
  }
}

TEST(TextWriterFrame, ZoneChangeAppliesToTheSameSecond) {
  // The last second's conversion is kept; a new zone must not reuse it.
  ProbeWriter writer(false);
  std::string first;
  writer.appendDisplayTime(first, kStamp, true);
  writer.setTimeZone(kCentralEurope);
  std::string second;
  writer.appendDisplayTime(second, kStamp + 7, true);
  EXPECT_EQ(first, "05.03.2021 14:07:09.0421");
  EXPECT_EQ(second, "05.03.2021 15:07:09.0422");

  std::tm fields{};
  fields.tm_year = 99;
  writer.setTimeZone("no zone");
  EXPECT_FALSE(writer.localTimeOf(kStamp, fields));
  EXPECT_EQ(fields.tm_year, 99);  // unchanged
}

// The text writer on a disk that fills up, behind the conversion's wrapper: the close fails
// with the write error and neither the final nor the temporary file stays. Runs in a child,
// which reports by its result.
bool fullDiskLeavesNoFile(const std::string& folder) {
  return testsupport::wrappedWriterLeavesNoFileOnFullDisk(
      std::make_unique<QdASCIIFile>(), QdASCIIFile::formatDescription(), folder, [](ConversionFileWrapper& wrapper) {
        for (uint64_t i = 0; i < 20000; ++i)
          wrapper.write(SystemMessage(SYSMSG_INFO, "a line of some length to fill the disk", kStamp + i * 1000));
      });
}

TEST(TextWriterFrame, FullDiskIsReportedAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, fullDiskLeavesNoFile);
}

}  // namespace

}  // namespace TextWriterFrameTest
