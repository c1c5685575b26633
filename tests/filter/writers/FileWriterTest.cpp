/*
 * Drives the CSV and QDT file writers with chosen times, signal values and bus messages, then
 * checks the files they leave on disk. Most tests build a Rig over a temporary folder, call
 * write() with rising times, call close() and take the final path from the listener's closed list.
 * The content is then read as plain text or through a Python reader script. Times are microseconds
 * based on kNight, 2024-01-31 23:59:59, one second before a new day and month, so that date
 * changes show. Naming, replacing and failing come first, then the CSV format, then QDT.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <fstream>

#include "filter/writers/FileWriterCSV.h"
#include "filter/writers/FileWriterQDT.h"
#include "filter/writers/WriterTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/SmallDisk.h"

namespace FileWriterTest {

namespace {

namespace fs = std::filesystem;
using namespace writertest;
using testsupport::TempDir;

// Builds a received frame on channel 1. The length is the vector's size cast to uint8_t, so data
// must stay within 255 bytes; the callers here pass at most 8, and an empty vector gives a frame
// of length 0.
CANExtTraceMessage canFrame(uint64_t time, uint32_t id, std::vector<uint8_t> data, bool extended = false) {
  return CANExtTraceMessage(time, 1, CAN_FRAME_RX, 0, extended ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD,
                            static_cast<uint8_t>(data.size()), id, data.data());
}

TEST(FileWriterBase, NamesFilesByBlockStartAndEndAndMovesThemWhenComplete) {
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  const uint64_t start = kNight + 250000;  // 23:59:59.250
  const uint64_t end = kNight + 91000001;  // the step due before it: 2024-02-01 00:01:30
  // The interval is 90,750,000 µs, so the second step falls at 250,000 + 90,750,000 = 91,000,000
  // µs after kNight. The write at 91,000,001 comes one microsecond later, which makes that step
  // due, and 91 s after 23:59:59 gives the 00:01:30 in the final name.
  rig.writer.setSamplingInterval(91000000 - 250000);
  ASSERT_TRUE(rig.writer.write(0, start, nullptr));
  // While open the file is a temporary one beside its final place.
  ASSERT_EQ(filesIn(dir.path() / "data").size(), 1u);
  // rfind(text, 0) == 0 is a test for a beginning, as the match may start at position 0 alone.
  // Block number and start second are fixed when the file opens; the end time can be known only at
  // close.
  EXPECT_EQ(filesIn(dir.path() / "data")[0].rfind("PC01_night_Block00000-20240131_235959.", 0), 0u);
  ASSERT_TRUE(rig.writer.write(0, end, nullptr));
  ASSERT_TRUE(rig.writer.close());
  EXPECT_EQ(filesIn(dir.path() / "data"),
            std::vector<std::string>{"PC01_night_Block00000-20240131_235959_20240201_000130.csv"});
  ASSERT_EQ(rig.listener.closed.size(), 1u);
  EXPECT_EQ(rig.listener.closed[0].path, dir.file("data") + "/PC01_night_Block00000-20240131_235959_20240201_000130.csv");
  EXPECT_EQ(rig.listener.closed[0].start, start);  // exact, not cut to the second
  EXPECT_TRUE(rig.writer.close());                 // nothing open: true, nobody told
  EXPECT_EQ(rig.listener.closed.size(), 1u);
}

TEST(FileWriterBase, PrefixesFromOutsideStayOneFileNamePiece) {
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  rig.writer.setFilePrefix("../x\\y\x01");
  rig.writer.appendToFilePrefix("a/b\xff");
  // Both slashes and the bytes 0x01 and 0xFF each become an underscore, while dots stay. The
  // doubled underscore is the replaced 0x01 followed by the one that joins the appended piece.
  // With no separator left, the prefix cannot lead out of the data folder.
  EXPECT_EQ(rig.writer.getFilePrefix(), ".._x_y__a_b_");
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  ASSERT_TRUE(rig.writer.close());
  EXPECT_EQ(filesIn(dir.path() / "data").size(), 1u);
}

TEST(FileWriterBase, AnExistingFileIsReplacedOnlyWhenAListenerAllows) {
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  const std::string target = dir.file("data") + "/PC01_night_Block00000-20240131_235959_20240131_235959.csv";
  testsupport::writeFile(target, "old");
  // No: the old file stays and the new one is given up.
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  // With no answer set the listener refuses, and close() returns false. The one file counted below
  // is the old one, so the refused temporary file must be gone as well.
  EXPECT_FALSE(rig.writer.close());
  EXPECT_EQ(testsupport::readFile(target), "old");
  EXPECT_EQ(rig.listener.asked, std::vector<std::string>{target});
  EXPECT_EQ(filesIn(dir.path() / "data").size(), 1u);
  // Yes: replaced.
  rig.listener.answers = {true};
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  EXPECT_TRUE(rig.writer.close());
  EXPECT_EQ(testsupport::readFile(target).rfind("Date,2024-01-31\n", 0), 0u);
  EXPECT_EQ(filesIn(dir.path() / "data").size(), 1u);
  // A refused replacement makes close() fail but does not count as a writer failure in the
  // registry.
  EXPECT_TRUE(rig.registry.failures().empty());
}

TEST(FileWriterBase, BlockCounterNumbersFilesAndWrapsAfter99999) {
  TempDir dir;
  FileWriterRegistry registry;
  registry.enableBlockCounter();
  // The file holds the last number used. The first block takes 99998 + 1 = 99999, the second wraps
  // to 0, and 0 is what the file holds at the end. The names below are in sorted order, so the
  // file made first is listed last.
  testsupport::writeFile(dir.path() / "tmp" / "dataFileCnt.dat", "99998\n");
  Rig<FileWriterCSV> rig(dir, &registry);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
    ASSERT_TRUE(rig.writer.close());
  }
  // Equal seconds, told apart by the block number: nothing is replaced or asked.
  EXPECT_EQ(filesIn(dir.path() / "data"),
            (std::vector<std::string>{"PC01_night_Block00000-20240131_235959_20240131_235959.csv",
                                      "PC01_night_Block99999-20240131_235959_20240131_235959.csv"}));
  EXPECT_TRUE(rig.listener.asked.empty());
  EXPECT_EQ(testsupport::readFile(dir.path() / "tmp" / "dataFileCnt.dat"), "0\n");
  // The path is handed out once per registry: the first call returns it, the next one returns an
  // empty string.
  EXPECT_EQ(FileWriterBase::takeBlockCounterFile(&registry), dir.file("tmp") + "/dataFileCnt.dat");
  EXPECT_EQ(FileWriterBase::takeBlockCounterFile(&registry), "");
}

TEST(FileWriterBase, TimesAfterTheYear3000OpenNoFile) {
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  // 33,000,000,000 s after 1970 lies in the year 3015. The write has to fail before a file is
  // created, so neither an open writer nor a temporary file may remain.
  EXPECT_FALSE(rig.writer.write(0, 33000000000ull * 1000000, nullptr));
  EXPECT_FALSE(rig.writer.isOpen());
  EXPECT_TRUE(filesIn(dir.path() / "data").empty());
}

TEST(FileWriterBase, AMissingDataFolderFailsTheFileAndNotesIt) {
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  rig.writer.setDataDirectory(dir.file("gone"));
  // Both writes return false, so the caller learns of each failed attempt although the registry
  // lists a single entry.
  EXPECT_FALSE(rig.writer.write(0, kNight, nullptr));
  EXPECT_FALSE(rig.writer.write(0, kNight + 1, nullptr));
  ASSERT_EQ(rig.registry.failures().size(), 1u);  // the second attempt is counted, not noted again
  EXPECT_NE(rig.registry.failures()[0].find("cannot open"), std::string::npos);
}

TEST(FileWriterBase, AWriterDestroyedWithAnOpenFileLeavesNothing) {
  TempDir dir;
  {
    // The inner block ends the Rig before dir, so the folder can still be listed after the
    // writer's destructor has run. There is no close() here: the destructor itself has to remove
    // the temporary file.
    Rig<FileWriterCSV> rig(dir);
    ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
    EXPECT_EQ(filesIn(dir.path() / "data").size(), 1u);
  }
  EXPECT_TRUE(filesIn(dir.path() / "data").empty());
}

TEST(FileWriterBase, AFullDiskLeavesNoFileUnderAFinalNameAndNotesTheFailure) {
  testsupport::expectOnSmallDisks(256 * 1024, [](const std::string& folder) {
    FileWriterRegistry registry;
    RecordingListener listener;
    FileWriterQDT writer(&registry);
    fs::create_directories(folder + "/data");
    writer.setDirectories(folder + "/data", folder);
    writer.addListener(&listener);
    const CANExtTraceMessage frame = canFrame(kNight, 0x123, std::vector<uint8_t>(8, 0x5A));
    // The results are ignored because the write at which the disk fills up is not fixed; the
    // verdict comes from close(). The frames carry 40,000 * 8 = 320,000 data bytes, more than the
    // 262,144 of the disk even without record headers.
    for (uint64_t i = 0; i < 40000; ++i) writer.write(0, kNight + i, &frame);
    const bool closed = writer.close();
    // Nothing half written under a final name, no temporary file left, the failure noted.
    return !closed && listener.closed.empty() && filesIn(folder + "/data").empty() && registry.failures().size() == 1 &&
           registry.failures()[0].find("not completed") != std::string::npos;
  });
}

// ---- CSV --------------------------------------------------------------------------------

class CsvWriter : public ::testing::Test {
 protected:
  // Speed is added before Gear, yet the files list Gear first: the writer puts signals in name
  // order, whatever the order of the addSignal() calls.
  CsvWriter() : signals({{"Speed", "km/h"}, {"Gear", ""}}), rig(dir) {
    rig.writer.addSignal(signals["Speed"]);
    rig.writer.addSignal(signals["Gear"]);
  }
  // Closes the file and returns its rows as the reader script prints them, one bracketed list per
  // row. A test can use it once, and only if no other file was closed, since exactly one is
  // expected. EXPECT_EQ lets the function run on after a mismatch, so the check for an empty list
  // must come before back(); ASSERT_EQ is not possible in a function that returns a value.
  std::vector<std::string> rowsOfTheFile() {
    EXPECT_TRUE(rig.writer.close());
    EXPECT_EQ(rig.listener.closed.size(), 1u);
    if (rig.listener.closed.empty()) return {};
    return readerLines(dir, "csvrows.py", rig.listener.closed.back().path);
  }

  // The order of these members matters. rig is built from dir and is given signals owned by the
  // signals member; destruction runs in reverse, so the writer goes before the signals and the
  // folder it works with.
  TempDir dir;
  Signals signals;
  Rig<FileWriterCSV> rig;
};

TEST_F(CsvWriter, BlockLayoutWritesOneLinePerSignalAndStep) {
  signals.setDouble("Speed", 12.5);
  signals.clear("Gear");
  // Seven seconds after 23:59:59 is 00:00:06 on the next day, so the date line changes too. The
  // time stamp counts from the start of the file and is 0 here, and a signal without a value gives
  // the text noValue with a leading space.
  ASSERT_TRUE(rig.writer.write(0, kNight + 7000000, nullptr));
  EXPECT_EQ(rowsOfTheFile(), (std::vector<std::string>{"[\"Date\", \"2024-02-01\"]", "[\"Time\", \"00:00:06\"]",
                                                        "[\"Time Stamp\", \"0\"]", "[\"Gear []\", \" noValue\"]",
                                                        "[\"Speed [km/h]\", \"12.500\"]"}));
}

TEST_F(CsvWriter, ColumnLayoutWritesOneRowPerStep) {
  rig.writer.setColumnLayout(true);
  rig.writer.setSamplingInterval(1000000);
  signals.setDouble("Speed", -0.125);
  signals.clear("Gear");
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  signals.setDouble("Gear", 3);
  // The step due is the one at 1,000,000 µs, but it takes the values held at this write. Gear
  // therefore shows 3.000 in that row, while the first row keeps its noValue.
  ASSERT_TRUE(rig.writer.write(0, kNight + 1500000, nullptr));
  EXPECT_EQ(rowsOfTheFile(),
            (std::vector<std::string>{"[\"Date\", \"2024-01-31\"]", "[\"Time\", \"23:59:59\"]",
                                      "[\"Time Stamp\", \"Gear\", \"Speed\"]", "[\"sec\", \"\", \"km/h\"]",
                                      "[\"0\", \" noValue\", \"-0.125\"]", "[\"1\", \"3.000\", \"-0.125\"]"}));
}

// A value kept from one step to the next is written as it was; one that changes, even only in
// its sign or to a text too long to keep, is written anew.
TEST_F(CsvWriter, KeptAndChangedValuesAreWrittenAsTheyAreAtEachStep) {
  rig.writer.setColumnLayout(true);
  rig.writer.setSamplingInterval(1000000);
  signals.setDouble("Gear", 3);
  // The order of the entries is the test: equal neighbours may reuse the kept text, and a change
  // must drop it. A NaN is not equal to itself, so the repeated one cannot be found by a plain
  // comparison. 1e20 takes 25 characters. 7.25 comes back after a step without a value and must
  // not be mistaken for unchanged.
  const std::vector<std::pair<std::optional<double>, std::string>> speeds = {
      {12.5, "12.500"},   {12.5, "12.500"},  {-12.5, "-12.500"}, {-12.5, "-12.500"},
      {0.0, "0.000"},     {std::nan(""), "nan"}, {std::nan(""), "nan"},
      {1e20, "100000000000000000000.000"}, {1e20, "100000000000000000000.000"},
      {7.25, "7.250"},    {std::nullopt, " noValue"}, {7.25, "7.250"}, {2.0 / 3, "0.667"}, {-2.0 / 3, "-0.667"}};
  std::vector<std::string> expected = {"[\"Date\", \"2024-01-31\"]", "[\"Time\", \"23:59:59\"]",
                                       "[\"Time Stamp\", \"Gear\", \"Speed\"]", "[\"sec\", \"\", \"km/h\"]"};
  for (size_t step = 0; step < speeds.size(); ++step) {
    if (speeds[step].first) {
      signals.setDouble("Speed", *speeds[step].first);
    } else {
      signals.clear("Speed");
    }
    // The first write makes the step at its time, each later one the grid step just before it.
    ASSERT_TRUE(rig.writer.write(0, kNight + 1000000 * step + (step == 0 ? 0 : 1), nullptr));
    expected.push_back("[\"" + std::to_string(step) + "\", \"3.000\", \"" + speeds[step].second + "\"]");
  }
  EXPECT_EQ(rowsOfTheFile(), expected);
}

// One run of the grid test: a sampling interval, the times of the writes, and the first column
// expected in the data rows.
struct GridCase {
  // In microseconds. With 0 the file gets the opening step and no further one, however many writes
  // follow.
  uint64_t interval;
  uint64_t openAt;               // µs after kNight
  std::vector<uint64_t> writes;  // µs after kNight
  // Whole seconds since the start second, with the fraction cut off, so two steps within one
  // second give the same text twice.
  std::vector<std::string> seconds;
};

TEST_F(CsvWriter, StepsFollowTheSamplingGridStrictlyBeforeEachWrite) {
  // A step that falls exactly on a write is left for the next write: with 1 s steps, a write at
  // 4,000,000 adds no row "4", but one at 4,000,001 does. The last case opens at 0.7 s with steps
  // of 0.2 s, so its steps lie at 0.7, 0.9 and 1.1 s and print as 0, 0 and 1.
  const std::vector<GridCase> cases = {
      {0, 0, {0, 2000000, 5000000}, {"0"}},
      {1000000, 0, {0, 3500000}, {"0", "1", "2", "3"}},
      {1000000, 0, {0, 3500000, 4000000}, {"0", "1", "2", "3"}},
      {1000000, 0, {0, 3500000, 4000001}, {"0", "1", "2", "3", "4"}},
      {200000, 700000, {700000, 1100001}, {"0", "0", "1"}},
  };
  for (const GridCase& c : cases) {
    TempDir caseDir;
    Rig<FileWriterCSV> r(caseDir);
    r.writer.setColumnLayout(true);
    r.writer.setSamplingInterval(c.interval);
    // The extra second moves offset 0 to midnight, a whole second, so the offsets in the table can
    // be read directly as times within the file.
    for (const uint64_t w : c.writes) ASSERT_TRUE(r.writer.write(0, kNight + 1000000 + w, nullptr));
    ASSERT_TRUE(r.writer.close());
    std::vector<std::string> seconds;
    for (const std::string& row : readerLines(caseDir, "csvrows.py", r.listener.closed.at(0).path)) {
      // Drops the heading rows. The text for Time has no closing quote, so it matches both the
      // Time row and the Time Stamp heading.
      if (row.rfind("[\"Date\"", 0) == 0 || row.rfind("[\"Time", 0) == 0 || row.rfind("[\"sec\"", 0) == 0) continue;
      // A row starts with a bracket and a quote, so the first cell begins at index 2 and runs to
      // the next quote.
      seconds.push_back(row.substr(2, row.find('"', 2) - 2));
    }
    EXPECT_EQ(seconds, c.seconds) << c.interval << " " << c.writes.size();
  }
}

TEST_F(CsvWriter, UnitsBecomeWindows1252InTheBlockLayoutOnly) {
  // The literal is split after \xB0 because C is a hex digit too and would be read as part of the
  // escape.
  Signals odd(std::vector<SignalSpec>{{"T", "\xC2\xB0" "C \xE2\x98\x83"}});  // degree sign, then a snowman
  TempDir d1, d2;
  Rig<FileWriterCSV> block(d1), column(d2);
  column.writer.setColumnLayout(true);
  for (auto* r : {&block.writer, &column.writer}) {
    r->addSignal(odd["T"]);
    ASSERT_TRUE(r->write(0, kNight, nullptr));
    ASSERT_TRUE(r->close());
  }
  const std::string blockText = testsupport::readFile(block.listener.closed.at(0).path);
  const std::string columnText = testsupport::readFile(column.listener.closed.at(0).path);
  // The degree sign shrinks from two UTF-8 bytes to the single byte 0xB0. The snowman has no place
  // in Windows-1252 and becomes a question mark. The column layout below keeps the UTF-8 bytes
  // unchanged.
  EXPECT_NE(blockText.find("T [\xB0" "C ?], noValue\n"), std::string::npos);
  EXPECT_NE(columnText.find("sec,\xC2\xB0" "C \xE2\x98\x83\n"), std::string::npos);
}

TEST_F(CsvWriter, AFileIsSplitByTheWriteAfterItPassedTheLimit) {
  rig.writer.setFileSizeLimit(100);
  rig.writer.setSamplingInterval(1000000);
  signals.setDouble("Speed", 1);
  uint64_t t = kNight;
  // Writes are 1,000,001 µs apart, one more than the interval, so each write after the first in a
  // file makes one step due. The loop ends with the write that finds the file above 100 bytes.
  while (rig.listener.closed.empty()) {
    ASSERT_TRUE(rig.writer.write(0, t, nullptr));
    // Runs after the splitting write too, so after the loop t - 1000001 is the time of that write.
    t += 1000001;
  }
  ASSERT_TRUE(rig.writer.close());
  ASSERT_EQ(rig.listener.closed.size(), 2u);
  const auto first = fs::file_size(rig.listener.closed[0].path);
  EXPECT_GT(first, 100u);
  // The limit is tested between steps, not within one, so the file may pass it by part of a step
  // but not by many.
  EXPECT_LT(first, 200u);
  // The next file starts with the write that closed the first.
  EXPECT_EQ(rig.listener.closed[1].start, t - 1000001);
}

TEST(CsvSteps, AStepLargerThanTheOutputBufferComesOutWhole) {
  // 200 values of the longest text a double takes: more than the writer formats in place.
  std::vector<SignalSpec> specs;
  // Numbering from 1000 gives all names four digits, so that name order and number order agree and
  // row i can be matched to signal i below.
  for (int i = 0; i < 200; ++i) specs.push_back({"s" + std::to_string(1000 + i), "V"});
  Signals many(specs);
  TempDir dir;
  Rig<FileWriterCSV> rig(dir);
  rig.writer.setSamplingInterval(1000000);
  // Printed with three decimals this takes 314 characters: a sign, 309 digits, the point and three
  // zeros. One step thus holds 200 * 314 = 62,800 characters of values alone.
  const double huge = -std::numeric_limits<double>::max();
  for (const SignalSpec& spec : specs) {
    rig.writer.addSignal(many[spec.name]);
    many.setDouble(spec.name, huge);
  }
  ASSERT_TRUE(rig.writer.write(0, kNight, nullptr));
  many.setDouble("s1000", 2.5);
  ASSERT_TRUE(rig.writer.write(0, kNight + 1000001, nullptr));
  ASSERT_TRUE(rig.writer.close());
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, huge, std::chars_format::fixed, 3);
  ASSERT_EQ(ec, std::errc());
  const std::string hugeText(text, end);
  const std::vector<std::string> rows = readerLines(dir, "csvrows.py", rig.listener.closed.at(0).path);
  // Two heading rows, then for each of the two steps one time stamp row and 200 signal rows.
  ASSERT_EQ(rows.size(), 2u + 2u * 201u);
  for (int step = 0; step < 2; ++step) {
    const size_t at = 2 + static_cast<size_t>(step) * 201;
    EXPECT_EQ(rows[at], "[\"Time Stamp\", \"" + std::to_string(step) + "\"]");
    for (int i = 0; i < 200; ++i) {
      const std::string value = step == 1 && i == 0 ? "2.500" : hugeText;
      ASSERT_EQ(rows[at + 1 + static_cast<size_t>(i)], "[\"s" + std::to_string(1000 + i) + " [V]\", \"" + value + "\"]")
          << step << " " << i;
    }
  }
}

TEST(CsvValues, DigitsAreThoseOfTheExactValueRoundedToThreeDecimals) {
  // The writer's quick path beside the library's general conversion, over values of every kind:
  // near half thousandths, tiny and huge, negative zero, scaled raw values.
  std::mt19937_64 rng(20261220);
  // Values such as 0.0005 have no exact binary form, so the digit they round to depends on which
  // side of the half the stored double lies.
  std::vector<double> values = {0.0, -0.0, 0.0005, -0.0005, 0.0015, 2.0005, 1e9, 999999999.9995, 1e12, -1e15,
                                12.5, -0.125, 0.1, 1.0 / 3, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(), 4503599627370497.0};
  for (int i = 0; i < 200000; ++i) {
    // Quarter steps from -250,000 to 250,000, all exact in binary.
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) * 0.25);
    // The shift by 11 leaves 53 bits, which a double holds exactly; ldexp then scales by a power
    // of two from 2^0 down to 2^-79, which adds no rounding.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80)) *
                     (rng() % 2 ? 1 : -1));
    // Aims at the half between two thousandths. Most results lie slightly beside it, but some hit
    // it exactly, as (62 + 0.5) / 1000 = 0.0625 does.
    values.push_back((static_cast<double>(rng() % 100000000) + 0.5) / 1000.0);
  }
  for (const double v : values) {
    std::string quick;
    FileWriterCSV::appendValue(quick, v);
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
    ASSERT_EQ(ec, std::errc());
    ASSERT_EQ(quick, std::string(text, end)) << std::hexfloat << v;
  }
}

// ---- QDT --------------------------------------------------------------------------------

TEST(QdtWriter, CopiesRecordsWithTimesRelativeToTheFileStart) {
  TempDir dir;
  Rig<FileWriterQDT> rig(dir);
  const uint64_t start = kNight + 123456;
  const CANExtTraceMessage a = canFrame(start, 0x123, {1, 2, 3});
  const CANExtTraceMessage b = canFrame(start + 2500, 0x1ABCDEF, {9, 8, 7, 6, 5, 4, 3, 2}, true);
  const CANExtTraceMessage before = canFrame(start - 10, 0x7FF, {});
  ASSERT_TRUE(rig.writer.write(0, a.getTimeStamp(), &a));
  ASSERT_TRUE(rig.writer.write(0, b.getTimeStamp(), &b));
  // The write time passed here is b's, but the record takes the message's own time, start - 10.
  // Relative to the start that is 2^64 - 10 = 18446744073709551606, the number looked for below.
  ASSERT_TRUE(rig.writer.write(0, b.getTimeStamp(), &before));
  ASSERT_TRUE(rig.writer.close());
  int status = 0;
  const std::vector<std::string> lines = readerLines(dir, "qdtread.py", rig.listener.closed.at(0).path, &status);
  ASSERT_EQ(status, 0) << lines.back();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[0], "variant QDT");
  EXPECT_EQ(lines[1], "version 3.9.1.0");
  EXPECT_EQ(lines[2], "filetime " + std::to_string(start));
  // The first record: the file time with record time 0; then the system record that closes the
  // leading records; then the messages; then the end.
  EXPECT_NE(lines[3].find(" 0088 "), std::string::npos);
  EXPECT_NE(lines[3].find(" 0 " + std::to_string(start) + " "), std::string::npos);
  EXPECT_NE(lines[4].find(" 0080 0 0 " + std::to_string(start) + " "), std::string::npos) << lines[4];
  // Gives the hex digits the reader prints after a record's two times: the serialized message from
  // byte 14 on.
  const auto payloadOf = [](const CANExtTraceMessage& m) {
    std::vector<uint8_t> bytes;
    m.serialize(bytes, false, false);
    std::string hex;
    char b[3];
    for (size_t i = 14; i < bytes.size(); ++i) {
      std::snprintf(b, sizeof b, "%02x", bytes[i]);
      hex += b;
    }
    return hex;
  };
  EXPECT_NE(lines[5].find(" 0 " + std::to_string(start) + " " + payloadOf(a)), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find(" 2500 " + std::to_string(start + 2500) + " " + payloadOf(b)), std::string::npos) << lines[6];
  // Before the start: the difference modulo 2^64.
  EXPECT_NE(lines[7].find(" 18446744073709551606 "), std::string::npos) << lines[7];
  EXPECT_NE(lines[8].find(" 00ff "), std::string::npos);
  // The end record carries 2500, the time of the latest write, although the record before it lies
  // earlier.
  EXPECT_NE(lines[8].find(" 2500 "), std::string::npos) << lines[8];
  EXPECT_EQ(lines.back(), "end 0");
}

// A reader takes the records up to the first of another ID, or up to a system record, as the
// file's header: a span that opens with key presses (system records) keeps them as data.
TEST(QdtWriter, ASpanThatOpensWithASystemRecordKeepsItAsData) {
  TempDir dir;
  Rig<FileWriterQDT> rig(dir);
  const SystemMessage press(SYSMSG_KEYBOARD, "16 1", kNight + 300);
  const SystemMessage release(SYSMSG_KEYBOARD, "16 0", kNight + 700);
  const CANExtTraceMessage frame = canFrame(kNight + 900, 0x123, {1});
  for (const MessageBase* m : std::initializer_list<const MessageBase*>{&press, &release, &frame})
    ASSERT_TRUE(rig.writer.write(0, m->getTimeStamp(), m));
  ASSERT_TRUE(rig.writer.close());
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" + script("qdtread.py") + "' --merge '" + rig.listener.closed.at(0).path + "'",
                                   &output),
            0)
      << output;
  std::vector<std::string> data;
  std::istringstream in(output);
  // Keeps the first two words of each line, time and record ID, by cutting at the second space.
  for (std::string line; std::getline(in, line);) data.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  // The file-time record and the record that closes the header do not appear in the merged output,
  // so both key events must be there as data. The end record repeats the time of the last message.
  EXPECT_EQ(data, (std::vector<std::string>{std::to_string(kNight + 300) + " 0080", std::to_string(kNight + 700) + " 0080",
                                            std::to_string(kNight + 900) + " 000b",
                                            std::to_string(kNight + 900) + " 00ff"}))
      << output;
}

TEST(QdtWriter, WriteWithoutAMessageOpensTheFileButWritesNothing) {
  TempDir dir;
  Rig<FileWriterQDT> rig(dir);
  // The file is opened before the message is looked at, so the call fails but leaves a valid,
  // empty file that close() can finish.
  EXPECT_FALSE(rig.writer.write(7, kNight, nullptr));
  EXPECT_TRUE(rig.writer.isOpen());
  ASSERT_TRUE(rig.writer.close());
  const std::vector<std::string> lines = readerLines(dir, "qdtread.py", rig.listener.closed.at(0).path);
  // variant, version, filetime, file-time record, the record closing the header, end record, end
  ASSERT_EQ(lines.size(), 7u);
}

TEST(QdtWriter, SplitsAt100MiBWithoutLosingARecord) {
  TempDir dir;
  Rig<FileWriterQDT> rig(dir);
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  CANExtTraceMessage frame(kNight, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 64, 0x100, data.data());
  const uint64_t recordSize = frame.getLength() + 2;
  // Enough records to pass the limit once, with a few left for the second file. The count is
  // derived from the record size, so it follows a change in the message layout.
  const uint64_t count = FileWriterBase::kFileSizeLimit / recordSize + 10;
  for (uint64_t i = 0; i < count; ++i) {
    frame.setTimeStamp(kNight + i);
    ASSERT_TRUE(rig.writer.write(0, kNight + i, &frame));
  }
  ASSERT_TRUE(rig.writer.close());
  ASSERT_EQ(rig.listener.closed.size(), 2u);
  // magic, version, file-time record, the system record closing the header
  const uint64_t header = 36 + 22 + 2 + SystemMessage(SYSMSG_SEPARATOR, "End of header", kNight).getLength();
  const uint64_t end = 18;          // end record
  uint64_t records = 0;
  // Takes the fixed parts off each file and counts whole records in the rest. A record dropped or
  // written twice at the split would change the sum.
  for (const auto& c : rig.listener.closed) records += (fs::file_size(c.path) - header - end) / recordSize;
  EXPECT_EQ(records, count);
  EXPECT_GT(fs::file_size(rig.listener.closed[0].path), FileWriterBase::kFileSizeLimit);
  // The split comes with the write after the limit was passed, so the excess is at most one record
  // plus the end record.
  EXPECT_LE(fs::file_size(rig.listener.closed[0].path), FileWriterBase::kFileSizeLimit + recordSize + end);
}

}  // namespace

}  // namespace FileWriterTest
