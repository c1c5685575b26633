// The MOST150 streaming-channel divider: which files a run of allocation and stream records
// leaves, their bytes and info lines as an independent reader sees them (m150streamread.py),
// roll-over names, existing files in the folder, and a full disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/most150/MOST150StreamingChannelDividerFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace MOST150StreamingChannelDividerFileTest {

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::shared_ptr<MessageBase>>;

// 04.03.2021 05:06:07.000089 UTC and later points.
constexpr uint64_t kT1 = 1614834367ULL * 1000000ULL + 89;
constexpr uint64_t kT2 = kT1 + 2500000;
constexpr uint64_t kT3 = kT1 + 7000001;

void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Builds the body of an allocation record, 12 bytes: the state, then free bytes, width and label
// with the high byte first, then five zeros. Label 187 becomes 00 BB. State 12 is an allocation
// and 13 a deallocation; one case below uses 7, which the divider has to pass over.
std::shared_ptr<MessageBase> allocation(uint64_t t, uint8_t state, uint16_t label, uint16_t width) {
  Bytes body{state};
  be16(body, 0x20);  // free bytes
  be16(body, width);
  be16(body, label);
  body.insert(body.end(), 5, 0);
  return std::make_shared<MOST150TraceSyncAllocMessage>(t, 3, body.data(), body.size());
}
std::shared_ptr<MessageBase> allocated(uint64_t t, uint16_t label = 187, uint16_t width = 4) {
  return allocation(t, 12, label, width);
}
std::shared_ptr<MessageBase> deallocated(uint64_t t, uint16_t label = 187, uint16_t width = 4) {
  return allocation(t, 13, label, width);
}

// One channel of a stream record and the bytes it carries, a whole number of frames.
struct Share {
  uint16_t label;
  uint8_t width;
  Bytes bytes;
};

// A stream record: the channel table, then the channels' frames interleaved, frame by frame in
// table order, as the bus carries them. Every share holds the same number of frames.
std::shared_ptr<MessageBase> streamRecord(uint64_t t, const std::vector<Share>& shares) {
  // The first share sets the frame count: 6 bytes of width 2 are 3 frames. With channels of width
  // 4 and 1 beside it a frame is 7 bytes and the record carries 21. The test for an empty list
  // keeps front() from being called on nothing.
  const size_t frames = shares.empty() ? 0 : shares.front().bytes.size() / shares.front().width;
  Bytes data;
  for (size_t frame = 0; frame < frames; ++frame) {
    for (const Share& s : shares) {
      // Checked before the iterator is made: a shorter share would be read past its end, and a
      // longer one would lose bytes unnoticed.
      if (s.bytes.size() != frames * s.width) throw std::logic_error("shares of different frame counts");
      const auto at = s.bytes.begin() + static_cast<long>(frame * s.width);
      data.insert(data.end(), at, at + s.width);
    }
  }
  Bytes body{0, 0};
  be16(body, static_cast<uint16_t>(data.size()));
  be16(body, static_cast<uint16_t>(2 * shares.size()));
  // Width in the upper 7 bits, label in the lower 9: width 4 and label 187 give 4 * 512 + 187 =
  // 2235, or 0x08BB. Labels up to 511 fit.
  for (const Share& s : shares) be16(body, static_cast<uint16_t>(s.width << 9 | s.label));
  // With an even number of channels two zero bytes follow the table, so the data starts at a
  // multiple of four in the body: 6 + 2 = 8 for one channel, 6 + 4 + 2 = 12 for two.
  if (shares.size() % 2 == 0) body.insert(body.end(), 2, 0);
  body.insert(body.end(), data.begin(), data.end());
  return std::make_shared<MOST150TraceSyncMessage>(t, 3, body.data(), body.size());
}

// n distinct bytes from a seed, line-end bytes among them.
Bytes pattern(uint8_t seed, size_t n) {
  Bytes b(n);
  // Steps of 7, wrapping at 256: seed 0x10 gives 10, 17, 1E, 25. The second and third are then
  // replaced by a line feed and a carriage return, which a platform that translates line ends
  // would alter in a file written in text mode. Arrays of fewer than three bytes have no room for
  // both and stay as they are.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  if (n > 2) {
    b[1] = 0x0A;
    b[2] = 0x0D;
  }
  return b;
}

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The reader's line for a stream; times as microseconds, 0 for "???".
std::string streamLine(int n, int width, uint64_t allocatedAt, uint64_t deallocatedAt, int files, const Bytes& data) {
  const auto t = [](uint64_t v) { return v == 0 ? std::string("???") : std::to_string(v); };
  return "stream L=187 n=" + std::to_string(n) + " width=" + std::to_string(width) + " allocated=" + t(allocatedAt) +
         " deallocated=" + t(deallocatedAt) + " files=" + std::to_string(files) +
         " bytes=" + std::to_string(data.size()) + " data=" + hex(data);
}

// The reader's lines for a folder; its scratch file goes elsewhere.
std::vector<std::string> readFolder(const std::string& folder) {
  const TempDir scratch;
  std::string output;
  const int status = testsupport::runPython(scratch, "'" KRNX_M150STREAMREAD_SCRIPT "' '" + folder + "'", &output);
  std::vector<std::string> lines;
  size_t start = 0;
  // Takes the text up to each line feed, so a tail without one is dropped. Empty output gives an
  // empty list, which is what a run without files expects.
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  // A failed reader adds a line of its own, so the comparison fails even if the lines before it
  // are right.
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// Runs the messages through a divider opened on a name in folder; close must succeed.
void divide(const std::string& folder, const Messages& messages, uint64_t rollOver = 0) {
  MOST150StreamingChannelDividerFile writer;
  // A rollOver of 0 leaves the divider's default size in place.
  if (rollOver != 0) writer.setRollOverSize(rollOver);
  // The ASSERT macros leave this function, not the test that called it, and need its void return
  // type. After a failed open the caller therefore still goes on to its own checks.
  ASSERT_TRUE(writer.open(folder + "/conversion.m150stream"));
  for (const auto& m : messages) writer.write(*m);
  ASSERT_TRUE(writer.close()) << writer.getErrorText();
}

TEST(MOST150StreamingChannelDivider, PeriodsOfAChannelBecomeFiles) {
  const Bytes a = pattern(0x10, 12);
  const Bytes b = pattern(0x50, 8);
  const Bytes c = pattern(0x90, 4);
  struct Case {
    const char* name;
    Messages messages;
    std::vector<std::string> expected;
  };
  // An allocation opens a new number; a deallocation merely adds its time and does not end the
  // period, so data after it still goes into the same file. A deallocation seen before the first
  // allocation is held for that period, hence kT1 as the end of a period allocated at kT2. Data
  // can open a period as well, with both times unknown and the width from its channel table.
  const std::vector<Case> cases = {
      {"allocation, data, deallocation, allocation again, data",
       {allocated(kT1), streamRecord(kT1 + 10, {{187, 4, a}}), deallocated(kT2), allocated(kT3),
        streamRecord(kT3 + 10, {{187, 4, b}})},
       {streamLine(1, 4, kT1, kT2, 1, a), streamLine(2, 4, kT3, 0, 1, b)}},
      {"data without any allocation", {streamRecord(kT1, {{187, 4, a}})}, {streamLine(1, 4, 0, 0, 1, a)}},
      {"a deallocation before the first allocation is kept for that period",
       {deallocated(kT1), allocated(kT2), streamRecord(kT3, {{187, 4, a}})},
       {streamLine(1, 4, kT2, kT1, 1, a)}},
      {"allocation without data leaves an empty data file", {allocated(kT1)}, {streamLine(1, 4, kT1, 0, 1, {})}},
      {"data of a period goes on after its deallocation",
       {allocated(kT1), streamRecord(kT1 + 1, {{187, 4, a}}), deallocated(kT2), streamRecord(kT2 + 1, {{187, 4, b}})},
       {streamLine(1, 4, kT1, kT2, 1, join({a, b}))}},
      {"the width of a period started by data is the record's",
       {streamRecord(kT1, {{187, 2, b}})},
       {streamLine(1, 2, 0, 0, 1, b)}},
      {"only label 187 of interleaved channels, no file for the others",
       {allocated(kT1, 12, 2), allocated(kT1, 187, 4),
        streamRecord(kT2, {{12, 2, pattern(0xA0, 6)}, {187, 4, a}, {300, 1, pattern(0xB0, 3)}}),
        streamRecord(kT3, {{300, 1, pattern(0xC0, 2)}, {187, 4, b}})},
       {streamLine(1, 4, kT1, 0, 1, join({a, b}))}},
      {"other records are passed over",
       {allocated(kT1), allocation(kT1 + 1, 7, 187, 4),
        std::make_shared<CANExtTraceMessage>(kT2, 0, 0, 0, 0, 4, 0x12, a.data()), streamRecord(kT3, {{187, 4, c}})},
       {streamLine(1, 4, kT1, 0, 1, c)}},
      {"no records, no files", {}, {}},
      {"data of other labels only, no files", {allocated(kT1, 186, 4), streamRecord(kT2, {{186, 4, a}})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    divide(dir.str(), c.messages);
    EXPECT_EQ(readFolder(dir.str()), c.expected);
    // The name given to open supplies the folder alone; no file of that name may appear.
    EXPECT_FALSE(fs::exists(dir.file("conversion.m150stream")));
  }
}

TEST(MOST150StreamingChannelDivider, InfoFileLinesAndTimes) {
  // The exact text of an info file, and the time texts on their own.
  TempDir dir;
  // There is no data, yet the info file is complete after close. The deallocation record carries
  // the default width 4 while the info file says 6: the width is that of the allocation.
  divide(dir.str(), {allocated(kT1, 187, 6), deallocated(kT2)});
  EXPECT_EQ(testsupport::readFile(dir.file("ChannelLabel_187_#1_info.txt")),
            "File " + dir.str() +
                "/ChannelLabel_187_#1.m150stream:\r\nChannelLabel: 187\r\nChannelWidth: 6\r\n"
                "Channel allocated at 20210304_050607.000089\r\nChannel deallocation at 20210304_050609.500089\r\n");
  // 0 is the mark for an unknown time; one microsecond is already a real one.
  EXPECT_EQ(MOST150StreamingChannelDividerFile::timeText(0), "???");
  EXPECT_EQ(MOST150StreamingChannelDividerFile::timeText(1), "19700101_000000.000001");
  EXPECT_EQ(MOST150StreamingChannelDividerFile::timeText(kT3), "20210304_050614.000090");
}

TEST(MOST150StreamingChannelDivider, FilesRollOverAndContinueTheStream) {
  // Roll-over size 10: a file rolls over once it holds more than 10 bytes after a record.
  const Bytes r1 = pattern(0x01, 8), r2 = pattern(0x21, 4), r3 = pattern(0x41, 12), r4 = pattern(0x61, 4);
  TempDir dir;
  // The parentheses in the folder name look like a roll-over number, but the next name has to be
  // worked out from the file name part alone.
  const std::string folder = dir.file("runs (2021)");
  fs::create_directories(folder);
  divide(folder,
         {allocated(kT1), streamRecord(kT1 + 1, {{187, 4, r1}}), streamRecord(kT1 + 2, {{187, 4, r2}}),
          streamRecord(kT1 + 3, {{187, 4, r3}}), streamRecord(kT1 + 4, {{187, 4, r4}})},
         10);
  // 8 bytes stay; 12 roll over; 12 roll over; 4 stay in the third file.
  EXPECT_EQ(testsupport::readFile(folder + "/ChannelLabel_187_#1.m150stream").size(), 12u);
  EXPECT_EQ(testsupport::readFile(folder + "/ChannelLabel_187_#1_(2).m150stream").size(), 12u);
  EXPECT_EQ(testsupport::readFile(folder + "/ChannelLabel_187_#1_(3).m150stream").size(), 4u);
  // The reader joins the three files in order, 12 + 12 + 4 bytes. r3 is larger than the limit and
  // still lies whole in one file: the size is checked after a record, and records are not split.
  EXPECT_EQ(readFolder(folder), std::vector<std::string>{streamLine(1, 4, kT1, 0, 3, join({r1, r2, r3, r4}))});
}

TEST(MOST150StreamingChannelDivider, RollOverNames) {
  struct Case {
    std::string from;
    std::string to;
  };
  // The number is read whole, not as one digit, so (9) becomes (10). Dots and parentheses in
  // folder names stay untouched.
  const std::vector<Case> cases = {
      {"/d/ChannelLabel_187_#1.m150stream", "/d/ChannelLabel_187_#1_(2).m150stream"},
      {"/d/ChannelLabel_187_#1_(2).m150stream", "/d/ChannelLabel_187_#1_(3).m150stream"},
      {"/d/ChannelLabel_187_#1_(9).m150stream", "/d/ChannelLabel_187_#1_(10).m150stream"},
      {"/a (1)/b/ChannelLabel_187_#4.m150stream", "/a (1)/b/ChannelLabel_187_#4_(2).m150stream"},
      {"/a.b/ChannelLabel_187_#1.m150stream", "/a.b/ChannelLabel_187_#1_(2).m150stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MOST150StreamingChannelDividerFile::rollOverName(c.from, ".m150stream"), c.to) << c.from;
  }
}

TEST(MOST150StreamingChannelDivider, FilesAlreadyInTheFolder) {
  const Bytes a = pattern(0x10, 8);
  const Bytes old = {0xEE, 0xEE, 0xEE, 0xEE};
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // files with the bytes "old" before the run
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"an earlier data file: the next number",
       {"ChannelLabel_187_#1.m150stream"},
       {streamLine(2, 4, kT1, 0, 3, join({a, a})), "stray ChannelLabel_187_#1.m150stream"}},
      {"a roll-over file there already is continued",
       {"ChannelLabel_187_#1_(2).m150stream"},
       {streamLine(1, 4, kT1, 0, 3, join({a, old, a}))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& name : c.existing)
      testsupport::writeFile(dir.file(name), std::string(old.begin(), old.end()));
    // Limit 6 and records of 8 bytes: the file rolls over after each one. In the first case that
    // leaves #2 and #2_(2) with 8 bytes each and an empty #2_(3), three files. In the second,
    // #1_(2) starts with its 4 old bytes, grows to 12 and rolls over to an empty #1_(3).
    divide(dir.str(), {allocated(kT1), streamRecord(kT1 + 1, {{187, 4, a}}), streamRecord(kT1 + 2, {{187, 4, a}})}, 6);
    EXPECT_EQ(readFolder(dir.str()), c.expected);
  }
}

TEST(MOST150StreamingChannelDivider, LeftOverInfoFileStaysAsItWas) {
  TempDir dir;
  // An info file alone is enough to take the number: data and info both move to 2, so the pair
  // keeps one number.
  testsupport::writeFile(dir.file("ChannelLabel_187_#1_info.txt"), "not ours\n");
  divide(dir.str(), {allocated(kT1), streamRecord(kT1 + 1, {{187, 4, pattern(1, 4)}})});
  EXPECT_EQ(testsupport::readFile(dir.file("ChannelLabel_187_#1_info.txt")), "not ours\n");
  EXPECT_FALSE(fs::exists(dir.file("ChannelLabel_187_#1.m150stream")));
  EXPECT_TRUE(fs::exists(dir.file("ChannelLabel_187_#2.m150stream")));
  EXPECT_TRUE(fs::exists(dir.file("ChannelLabel_187_#2_info.txt")));
}

// Restores the current folder when the test is done.
struct CurrentFolder {
  CurrentFolder() : saved(fs::current_path()) {}
  // The current folder belongs to the whole process, so a test that left it changed would affect
  // the ones after it. The destructor also runs when an ASSERT returns early.
  ~CurrentFolder() { fs::current_path(saved); }
  fs::path saved;
};

TEST(MOST150StreamingChannelDivider, FolderOfTheName) {
  TempDir dir;
  MOST150StreamingChannelDividerFile writer;
  // The test never makes the folder x, and open and close still succeed as long as there is no
  // record to store. The base folder ends in a slash, ready for a file name.
  EXPECT_TRUE(writer.open(dir.file("x/y.m150stream")));
  EXPECT_EQ(writer.getBaseFolder(), dir.file("x") + "/");
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(writer.getFileSize(), 0u);
  EXPECT_FALSE(writer.hasData());

  // A bare name: the current folder, never the root folder.
  CurrentFolder keep;
  fs::current_path(dir.path());
  EXPECT_TRUE(writer.open("bare.m150stream"));
  writer.write(*allocated(kT1));
  writer.write(*streamRecord(kT2, {{187, 4, pattern(3, 4)}}));
  EXPECT_TRUE(writer.close()) << writer.getErrorText();
  // The allocation at kT1 does not set the first time stamp; the stream record does, though kT1
  // still appears as the allocation time in the info file.
  EXPECT_EQ(writer.getFirstTimeStamp(), kT2);
  EXPECT_EQ(readFolder(dir.str()), std::vector<std::string>{streamLine(1, 4, kT1, 0, 1, pattern(3, 4))});
}

TEST(MOST150StreamingChannelDivider, Description) {
  const FormatInfo& info = MOST150StreamingChannelDividerFile::formatDescription();
  EXPECT_EQ(info.id(), "M150STREAM");
  EXPECT_STREQ(info.getExtension(), ".m150stream");
  EXPECT_TRUE(info.isBinary());
  EXPECT_FALSE(info.isMultiChannelSupport());
  EXPECT_STREQ(info.getName("de"), "Streaming Channel format");
  EXPECT_STREQ(info.getName("en"), "Streaming Channel format");
  EXPECT_EQ(info.supportedChannels(), std::vector<int32_t>{13});
}

TEST(MOST150StreamingChannelDivider, FolderThatCannotTakeFilesIsReported) {
  TempDir dir;
  MOST150StreamingChannelDividerFile writer;
  // Opening succeeds although the folder is missing. The failure comes with the first file, and
  // close has to report it.
  ASSERT_TRUE(writer.open(dir.file("missing/out.m150stream")));
  writer.write(*allocated(kT1));
  writer.write(*streamRecord(kT2, {{187, 4, pattern(3, 4)}}));
  EXPECT_FALSE(writer.close());
  EXPECT_NE(writer.getErrorText().find("missing/ChannelLabel_187_#1.m150stream"), std::string::npos)
      << writer.getErrorText();
  // The next run in a good folder succeeds again.
  ASSERT_TRUE(writer.open(dir.file("out.m150stream")));
  // The same writer is used again: the earlier error must be gone after open, or this close would
  // fail too. One allocation is enough to make files.
  writer.write(*allocated(kT1));
  EXPECT_TRUE(writer.close()) << writer.getErrorText();
}

// A disk that fills up in the second period: the close fails, the first period's files are
// complete, and nothing of the second is under a final name, temporary files neither.
bool fullDiskIsReported(const std::string& folder) {
  const Bytes first = pattern(1, 64);
  MOST150StreamingChannelDividerFile writer;
  writer.open(folder + "/out.m150stream");
  writer.write(*allocated(kT1));
  writer.write(*streamRecord(kT1 + 1, {{187, 4, first}}));
  writer.write(*allocated(kT2));
  const Bytes chunk = pattern(9, 4000);
  // 200 records of 4000 bytes are 800,000 bytes against a disk of 262,144, so space runs out
  // within the first 66. The loop writes on after that, and the error has to last until close.
  for (int i = 0; i < 200; ++i) writer.write(*streamRecord(kT2 + 1 + static_cast<uint64_t>(i), {{187, 4, chunk}}));
  if (writer.close() || writer.getErrorText().find("ChannelLabel_187_#2.m150stream") == std::string::npos) return false;
  // A set, since a directory is listed in no fixed order; comparing it whole also catches a
  // leftover file of any other name.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names == std::set<std::string>{"ChannelLabel_187_#1.m150stream", "ChannelLabel_187_#1_info.txt"} &&
         fs::file_size(folder + "/ChannelLabel_187_#1.m150stream") == first.size();
}

TEST(MOST150StreamingChannelDivider, FullDiskIsReportedAndLeavesNoPartialFile) {
  testsupport::expectOnSmallDisks(256 * 1024, fullDiskIsReported);
}

}  // namespace

}  // namespace MOST150StreamingChannelDividerFileTest
