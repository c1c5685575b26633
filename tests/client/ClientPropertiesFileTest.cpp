/*
 * Saves and loads ClientPropertiesWrapper objects through real files in a temporary folder and
 * checks the bytes written, the values read back, the warnings logged and the files left behind.
 * Most checks follow one path: everySettingSet fills an object, save writes it, load reads it into
 * another object, and expectSameStoredSettings compares the two. Because a writer and a reader
 * with the same mistake would still agree, readWithPython gives a second view of the file through
 * Python's parser. Other tests start from hand-written text instead, to cover older, foreign and
 * damaged files. Each test makes its own TempDir, so the tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ClientPropertiesFileTest {
namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::string_literals;

// Every setting that the file keeps set away from its default, channels and ports at the ends
// of their ranges, and the port lists with ports that are not 0 to n-1.
ClientPropertiesWrapper everySettingSet() {
  ClientPropertiesWrapper p;
  // Both names hold characters with a meaning in INI files: an equals sign and brackets in the
  // first, a leading # and a semicolon in the second. They have to come back as plain text. The 0
  // after the alternative name's flag switches off the converted-files subfolders, whose default
  // is on.
  p.setCommonProperties("Jürgen = tester [1]", 0x7FFFFFFF, 1, 1, "#alt; name", 1, 0, 1, 1, 1, 1, 100, -25, 1,
                        "C_%N.zip", 0, "R_%N.zip", 1, 1, 1);
  // The file stores a channel index plus one, so 0x7FFFFFFF is the index whose stored form wraps
  // around to -2147483648. Loading has to wrap back the other way.
  p.setCANPseudoMsgTimeStampProperties(1, 0x7FFFFFFF, 8, -1, 1, 2, 3, 4, 5, 6);
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int, so the
  // plain literal with a minus sign would have a wider type.
  p.setCANPseudoMsgTriggerProperties(1, -2147483647 - 1, 4, 0x1FFFFFFF, 11);
  p.setMOSTPseudoMsgProperties(1, 0x101, -0x202, 0x52, 0x400);
  // Off is the value that differs here, since this setting starts as on.
  p.useSatelliteTimeForGPSFormats(0);
  p.setIsochronousMost150Channels("1,3, 5");
  p.setAnalogToCANPseudoActive(1);
  // The ports are added in the order 7, 65535, 0, while the file lists them in ascending order. A
  // test on the written text therefore also sees the sorting. 0 and 65535 are the lowest and
  // highest port.
  p.addAnalogPortSettings(7, 1, 0, 0x123, "/data/dbc/analog one.dbc");
  // A CAN id of -1 and an empty DBC path have to survive as well: the file shows them as CANId=-1
  // and as dbcPath with nothing behind the equals sign.
  p.addAnalogPortSettings(65535, 0, 255, -1, "");
  p.addAnalogPortSettings(0, 1, 3, 0x80, "b.dbc");
  p.setDigitalToCANPseudoActive(1);
  p.addDigitalPortSettings(300, 1, 1, 0x1FFFFFFF, 1);
  p.addDigitalPortSettings(2, 0, 0, 7, 0);
  return p;
}

// The stored settings of two objects agree.
void expectSameStoredSettings(const ClientPropertiesWrapper& a, const ClientPropertiesWrapper& b) {
  // Only settings that the file stores are compared. The zip patterns, the trace cutter flags, the
  // offline zip size and the FlexRay group are left out, because a load does not bring them along
  // and two objects may rightly differ there. A new stored setting needs a line here, or the
  // round-trip tests will not notice its loss. EXPECT is used throughout, so one run reports every
  // difference.
  EXPECT_STREQ(a.getNameOfTester(), b.getNameOfTester());
  EXPECT_STREQ(a.getAlternativeLoggerName(), b.getAlternativeLoggerName());
  EXPECT_EQ(a.isAlternativeLoggerNameActive(), b.isAlternativeLoggerNameActive());
  EXPECT_EQ(a.isSeparatedTimeFormat(), b.isSeparatedTimeFormat());
  EXPECT_EQ(a.isSeparatedTimeFormatInOfflineSet(), b.isSeparatedTimeFormatInOfflineSet());
  EXPECT_EQ(a.isFileTimeSpansLikeSelection(), b.isFileTimeSpansLikeSelection());
  EXPECT_EQ(a.isMarkerNumbersInFileNames(), b.isMarkerNumbersInFileNames());
  EXPECT_EQ(a.isConvertedFilesInSubDirsActive(), b.isConvertedFilesInSubDirsActive());
  EXPECT_EQ(a.isSubfolderWithLoggerName(), b.isSubfolderWithLoggerName());
  EXPECT_EQ(a.getMaxOutputSize(), b.getMaxOutputSize());
  EXPECT_EQ(a.isMidnightSplittingActive(), b.isMidnightSplittingActive());
  EXPECT_EQ(a.getMaxOutputSizeSortedDownload(), b.getMaxOutputSizeSortedDownload());
  EXPECT_EQ(a.getCANPseudoMsgSettings(), b.getCANPseudoMsgSettings());
  EXPECT_EQ(a.getMOSTPseudoMsgSettings(), b.getMOSTPseudoMsgSettings());
  EXPECT_EQ(a.isSatelliteTimeForGPSFormats(), b.isSatelliteTimeForGPSFormats());
  EXPECT_STREQ(a.getIsochronousMost150Channels(), b.getIsochronousMost150Channels());
  EXPECT_EQ(a.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive(),
            b.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive());
  EXPECT_EQ(a.getAnalogToCANPseudoSettings().getAllPortSettings(),
            b.getAnalogToCANPseudoSettings().getAllPortSettings());
  EXPECT_EQ(a.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive(),
            b.getDigitalToCANPseudoSettings().isDigitalToCANPseudoActive());
  EXPECT_EQ(a.getDigitalToCANPseudoSettings().getAllPortSettings(),
            b.getDigitalToCANPseudoSettings().getAllPortSettings());
}

// The entries of the file as Python's INI parser reads them, "section/key=value" per line.
std::vector<std::string> readWithPython(const TempDir& dir, const std::string& path, bool lenient = false) {
  const char* source = std::getenv("KRNX_SOURCE_DIR");
  // Without KRNX_SOURCE_DIR the script is looked up relative to the working directory, so the test
  // then has to be started from the top of the source tree.
  const std::string script = std::string(source != nullptr ? source : ".") + "/tests/client/settings_ini_reader.py";
  std::string output;
  const int rc = testsupport::runPython(dir, "'" + script + "' '" + path + "'" + (lenient ? " lenient" : ""), &output);
  // An ASSERT cannot stand here, since it returns without a value and this function returns a
  // vector. After a failed run the function goes on and splits whatever was printed, and the
  // message shows that output.
  EXPECT_EQ(rc, 0) << output;
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits at line feeds without adding an empty line at the end: "a\nb\n" gives "a" and "b",
  // because start has reached the size after the second line feed. For "a\nb" the last find
  // returns npos; the length passed to substr is then far too large and is cut to the rest of the
  // text.
  while (start < output.size()) {
    const size_t end = output.find('\n', start);
    lines.push_back(output.substr(start, end - start));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return lines;
}

// Lists the direct entries only, folders included, and does not look inside them. The order of a
// directory_iterator is unspecified, so a caller may count the names but has to sort them before
// comparing.
std::vector<std::string> filesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  return names;
}

// Chains the steps so that each rests on the one before: the loaded object equals the original,
// its own save gives the same bytes, and a save over an existing file gives them again.
TEST(ClientPropertiesFile, EverySettingComesBackAndASecondSaveWritesTheSameBytes) {
  TempDir dir;
  const ClientPropertiesWrapper original = everySettingSet();
  const std::string first = dir.file("first/settings.ini");
  ASSERT_TRUE(original.save(first)) << "missing folders are made";
  const std::string bytes = readFile(first);

  // Starts from the defaults, from which the stored settings of the original differ. A setting
  // that save leaves out or load skips therefore shows up as a difference.
  ClientPropertiesWrapper loaded;
  ASSERT_TRUE(loaded.load(first));
  expectSameStoredSettings(loaded, original);

  const std::string second = dir.file("second.ini");
  ASSERT_TRUE(loaded.save(second));
  EXPECT_EQ(readFile(second), bytes);
  // Here the target already exists, and a save keeps foreign entries of an existing file. If it
  // took its own entries or its header comment for foreign ones, they would be written twice and
  // the bytes would differ.
  ASSERT_TRUE(original.save(first));
  EXPECT_EQ(readFile(first), bytes) << "saving over the file it wrote changes nothing";
  // The two entries are the folder "first" and the file "second.ini".
  EXPECT_EQ(filesIn(dir).size(), 2u) << "no temporary file is left behind";
}

// The layout as a reader of our own making does not see it: Python's INI parser.
TEST(ClientPropertiesFile, TheFileIsAnIniFileOfVersionTwoCountingFromOne) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  ClientPropertiesWrapper p = everySettingSet();
  ASSERT_TRUE(p.save(path));
  const std::string text = readFile(path);
  // Takes everything before the first section. If [General] were missing, find would return npos,
  // substr would give the whole text and the comparison would fail.
  EXPECT_EQ(text.substr(0, text.find("[General]")),
            "version=2\r\n"
            "# Since version 2 all channel and port indices start at value 1 (not at zero like before)\r\n");
  // A dash stands for the place before the first section. Channels and ports are one higher than
  // in the object: CAN channel 3 becomes 4, port 65535 becomes 65536, and the trigger channel
  // -2147483648 becomes -2147483647. Other numbers are only turned into decimal, so MOST source
  // 0x101 is 257. The number in a port section's name is the place in the sorted list, not the
  // port: port 7 stands second, in section #2, with port=8.
  const std::vector<std::string> expected = {
      "-/version=2",
      "General/nameOfTester=Jürgen = tester [1]",
      "General/alternativeLoggerName=#alt; name",
      "General/useAlternativeLoggerName=1",
      "Filename/separatedTimeFormat=true",
      "Filename/separatedTimeFormatInOfflineSet=true",
      "Filename/fileTimeSpansLikeSelection=true",
      "Filename/markerNumbersInFileNames=true",
      "Partitioning/useSubdirectories=false",
      "Partitioning/subfolderWithLoggerName=true",
      "Partitioning/maxOutputSizeMB=2147483647",
      "Partitioning/midnightSplitting=true",
      "Partitioning/maxOutputSizeMBSortedDownload=-25",
      "CAN-PseudoMessage/canTimeStampMessage=true",
      "CAN-PseudoMessage/channelTS=-2147483648",
      "CAN-PseudoMessage/dlcTS=8",
      "CAN-PseudoMessage/canIdTS=-1",
      "CAN-PseudoMessage/hourBitPos=1",
      "CAN-PseudoMessage/minuteBitPos=2",
      "CAN-PseudoMessage/secondBitPos=3",
      "CAN-PseudoMessage/dayBitPos=4",
      "CAN-PseudoMessage/monthBitPos=5",
      "CAN-PseudoMessage/yearBitPos=6",
      "CAN-PseudoMessage/canTriggerMessage=true",
      "CAN-PseudoMessage/channelTrigger=-2147483647",
      "CAN-PseudoMessage/dlcTrigger=4",
      "CAN-PseudoMessage/canIdTrigger=536870911",
      "CAN-PseudoMessage/triggerNumBitPos=11",
      "MOST-PseudoMessage/writeMessages=true",
      "MOST-PseudoMessage/source=257",
      "MOST-PseudoMessage/target=-514",
      "MOST-PseudoMessage/functionBlockID=82",
      "MOST-PseudoMessage/functionID=1024",
      "Conversion/useSatelliteTimeForGPSFormats=false",
      "Conversion/isochronalMost150Channels=1,3, 5",
      "AnalogToCANPseudo/writeAnalogPseudoMessages=true",
      "AnalogToCANPseudo/numAnalogPorts=3",
      "AnalogPortSettings_#1/isActive=true",
      "AnalogPortSettings_#1/CANChannel=4",
      "AnalogPortSettings_#1/CANId=128",
      "AnalogPortSettings_#1/dbcPath=b.dbc",
      "AnalogPortSettings_#1/port=1",
      "AnalogPortSettings_#2/isActive=true",
      "AnalogPortSettings_#2/CANChannel=1",
      "AnalogPortSettings_#2/CANId=291",
      "AnalogPortSettings_#2/dbcPath=/data/dbc/analog one.dbc",
      "AnalogPortSettings_#2/port=8",
      "AnalogPortSettings_#3/isActive=false",
      "AnalogPortSettings_#3/CANChannel=256",
      "AnalogPortSettings_#3/CANId=-1",
      "AnalogPortSettings_#3/dbcPath=",
      "AnalogPortSettings_#3/port=65536",
      "DigitalToCANPseudo/writeDigitalPseudoMessages=true",
      "DigitalToCANPseudo/numDigitalPorts=2",
      "DigitalPortSettings_#1/isActive=false",
      "DigitalPortSettings_#1/CANChannel=1",
      "DigitalPortSettings_#1/CANId=7",
      "DigitalPortSettings_#1/isExt=false",
      "DigitalPortSettings_#1/port=3",
      "DigitalPortSettings_#2/isActive=true",
      "DigitalPortSettings_#2/CANChannel=2",
      "DigitalPortSettings_#2/CANId=536870911",
      "DigitalPortSettings_#2/isExt=true",
      "DigitalPortSettings_#2/port=301",
  };
  // Comparing whole vectors also catches extra and reordered entries, so a setting that is not
  // meant for the file, such as a zip pattern, would fail here too.
  EXPECT_EQ(readWithPython(dir, path), expected);

  // Channel 0 is written as 1; the alternative-name flag as 0 or 1, which the boolean
  // reading accepts both ways.
  ClientPropertiesWrapper small;
  small.setCANPseudoMsgTimeStampProperties(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Saves over the full file from above, so the values already there have to be replaced by those
  // of the new object.
  ASSERT_TRUE(small.save(path));
  const std::vector<std::string> lines = readWithPython(dir, path);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CAN-PseudoMessage/channelTS=1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "General/useAlternativeLoggerName=0"), lines.end());
  ClientPropertiesWrapper back;
  // Both values are set to something other than what is expected below, so the zeros can only come
  // from the file: channelTS=1 minus the offset of version 2 gives index 0, and the stored 0
  // clears the flag.
  back.setAlternativeLoggerNameActive(1);
  back.setCANPseudoMsgTimeStampProperties(1, 9, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(back.load(path));
  EXPECT_EQ(back.getCANPseudoMsgChannelIndexTimeStamp(), 0);
  EXPECT_EQ(back.isAlternativeLoggerNameActive(), 0);
}

// Loads short texts into an object that already holds values of its own, which tells apart three
// results: a value taken from the file, a value kept because the key is missing, and a value
// reset.
TEST(ClientPropertiesFile, OlderFilesAndMissingKeys) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int32_t channelTS;         // expected, from a current index of 5
    int32_t channelTrigger;    // expected, from a current index of 6
    // Expected number of analog ports, from one port before the load. The list is replaced as a
    // whole, so a file that names no ports leaves it empty.
    size_t analogPorts;
    int32_t maxOutputSize;     // expected, from a current value of 30
  };
  // A text without a version line counts as version 1. The same channelTS=1 thus gives index 1 in
  // the first case and index 0 in the second. An empty value, as in channelTrigger=, acts like a
  // missing key and keeps 6, but a value without digits reads as 0: "many" turns 30 into 0 and not
  // back into the default. The prefix 0x is understood, so 0x20 gives 32.
  const Case cases[] = {
      // Version 1 counts from 0 and numbers its port sections from 0.
      {"version 1", "[CAN-PseudoMessage]\r\nchannelTS=1\r\n[AnalogToCANPseudo]\r\nnumAnalogPorts=1\r\n"
                    "[AnalogPortSettings_#0]\r\nport=4\r\nCANChannel=2\r\n",
       1, 6, 1, 30},
      {"version 2", "version=2\r\n[CAN-PseudoMessage]\r\nchannelTS=1\r\nchannelTrigger=\r\n", 0, 6, 0, 30},
      // A missing channel keeps its index instead of being moved by the version's offset.
      {"missing keys", "version=2\r\n[General]\r\nnameOfTester=x\r\n", 5, 6, 0, 30},
      {"numbers in other bases", "[Partitioning]\r\nmaxOutputSizeMB=0x20\r\n", 5, 6, 0, 32},
      {"a number without digits", "[Partitioning]\r\nmaxOutputSizeMB=many\r\n", 5, 6, 0, 0},
      {"an empty file", "", 5, 6, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("case.ini");
    writeFile(path, c.text);
    ClientPropertiesWrapper p;
    p.setCANPseudoMsgTimeStampProperties(0, 5, 0, 0, 0, 0, 0, 0, 0, 0);
    p.setCANPseudoMsgTriggerProperties(0, 6, 0, 0, 0);
    // Switched on because off is the default; otherwise a load that reset the flag would go
    // unnoticed.
    p.setAnalogToCANPseudoActive(1);
    // Port 9 is in none of the texts, so it has to be gone after each load.
    p.addAnalogPortSettings(9, 1, 0, 0, "");
    p.setTraceCutterRawZipPattern("kept_%N.zip");
    p.setFlexRayPseudoMsgProperties(1, 3, 4, 5, 1);
    ASSERT_TRUE(p.load(path));
    EXPECT_EQ(p.getCANPseudoMsgChannelIndexTimeStamp(), c.channelTS);
    EXPECT_EQ(p.getCANPseudoMsgChannelIndexTrigger(), c.channelTrigger);
    EXPECT_EQ(p.getAnalogToCANPseudoSettings().getAllPortSettings().size(), c.analogPorts);
    EXPECT_TRUE(p.getAnalogToCANPseudoSettings().isAnalogToCANPseudoActive()) << "a flag the file lacks stays";
    EXPECT_EQ(p.getMaxOutputSize(), c.maxOutputSize);
    EXPECT_STREQ(p.getTraceCutterRawZipPattern(), "kept_%N.zip") << "settings outside the file stay";
    EXPECT_EQ(p.getFlexRayPseudoMsgSettings(), (FlexRayPseudoMsgSettings{true, 3, 4, 5, true}));
    if (c.analogPorts == 1) {
      // The section gives only port and CANChannel. Version 1 counts from zero, so 4 and 2 are
      // taken as they stand. The missing keys yield an inactive port, the id 0xFFFFFFFF and an
      // empty path.
      EXPECT_EQ(*p.getAnalogToCANPseudoSettings().getPortSettings(4), AnalogPortSettings(false, 2, 0xFFFFFFFFu, 4, ""));
    }
  }

  ClientPropertiesWrapper untouched = everySettingSet();
  // A missing file is the one case here where load returns false, and it then changes nothing, not
  // even the port lists. An empty file, in contrast, loads with true and clears them.
  EXPECT_FALSE(untouched.load(dir.file("missing.ini")));
  expectSameStoredSettings(untouched, everySettingSet());
}

// Entries that are not ours (a later version's keys, another tool's section, comments) are
// written back behind ours, and a second save gives the same bytes.
TEST(ClientPropertiesFile, EntriesThatAreNotOursAreKept) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  // Mixes what has to stay with what has to go. Unknown keys, the comments and [Vendor] with its
  // repeated key stay. The analog flag under [General] is a known key in the wrong section, and
  // section #7 is a port section that no port list stands behind; both go. Section #x has no
  // number, so it counts as foreign and stays.
  writeFile(path,
            "version=2\r\n# a note of the user\r\nfutureTopKey=1\r\n"
            "[General]\r\nnameOfTester=old\r\nfutureKey=yes\r\nwriteAnalogPseudoMessages=true\r\n"
            "[Vendor]\r\n# about the vendor\r\nkey=a\r\nkey=b\r\n"
            "[AnalogPortSettings_#7]\r\nport=99\r\n"
            "[AnalogPortSettings_#x]\r\nkeep=1\r\n");
  ClientPropertiesWrapper p;
  ASSERT_TRUE(p.load(path));
  EXPECT_STREQ(p.getNameOfTester(), "old");
  // The new name differs from the one on disk, so the save has to take its own settings from the
  // object while it keeps the foreign entries of the file.
  p.setNameOfTester("new");
  ASSERT_TRUE(p.save(path));
  const std::string bytes = readFile(path);
  // Lenient, because [Vendor] holds "key" twice and Python's parser rejects repeated keys by
  // default.
  const std::vector<std::string> lines = readWithPython(dir, path, true);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("-/futureTopKey=1"));
  EXPECT_TRUE(has("General/futureKey=yes"));
  EXPECT_TRUE(has("General/nameOfTester=new"));
  EXPECT_FALSE(has("General/writeAnalogPseudoMessages=true")) << "the flag lives in its group's section now";
  EXPECT_TRUE(has("AnalogPortSettings_#x/keep=1"));
  EXPECT_FALSE(has("AnalogPortSettings_#7/port=99")) << "port sections are written from the lists";
  EXPECT_NE(bytes.find("# a note of the user\r\n"), std::string::npos);
  // Checked on the raw bytes, since a parser drops comments and merges the repeated key. The
  // section has to come back as one unbroken block, with its comment and both values in their
  // order.
  EXPECT_NE(bytes.find("[Vendor]\r\n# about the vendor\r\nkey=a\r\nkey=b\r\n"), std::string::npos);
  // First and last hit are the same place when the text occurs once. The header comment says
  // "version 2" without an equals sign and so does not count as a hit.
  EXPECT_EQ(bytes.find("version=2"), bytes.rfind("version=2")) << "our own entries are not doubled";

  // The file now holds both kinds of entries. If a save added the kept ones to those already
  // there, the file would grow each time.
  ASSERT_TRUE(p.save(path));
  EXPECT_EQ(readFile(path), bytes);
  ClientPropertiesWrapper reloaded;
  ASSERT_TRUE(reloaded.load(path));
  expectSameStoredSettings(reloaded, p);
}

// A damaged file never crashes a load: it reads as a file without settings, with a warning,
// and the next save writes a sound file.
TEST(ClientPropertiesFile, ADamagedFileGivesTheCurrentValuesAndAWarning) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    // A part of the expected log message, not the whole of it.
    const char* warning;
  };
  // The suffix s builds a std::string with its full length; from a plain literal the text would
  // end at the first NUL. "\x7f" and "ELF" are separate literals because a hex escape takes in all
  // hex digits that follow, and E is one. In the last case the count is cut to 65536, which is the
  // number of ports from 0 to 65535, so a damaged number cannot drive the reading beyond that.
  const Case cases[] = {
      {"binary bytes", "\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\n\0\x01"s, "holds no settings"},
      {"a NUL inside a text", "[General]\nnameOfTester=a\0b\n[Conversion]\nisochronalMost150Channels=\0\n"s,
       "General/nameOfTester holds what a setting cannot keep"},
      {"a NUL inside a DBC path",
       "[AnalogToCANPseudo]\nnumAnalogPorts=2\n[AnalogPortSettings_#0]\nport=0\ndbcPath=x\0y\n"
       "[AnalogPortSettings_#1]\nport=1\ndbcPath=fine\n"s,
       "analog port 0 has an unreadable DBC path"},
      {"a huge port count", "version=2\n[AnalogToCANPseudo]\nnumAnalogPorts=2147483647\n", "read as 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that a warning from one case cannot satisfy the check of the
    // next.
    testsupport::LogCapture log;
    const std::string path = dir.file("damaged.ini");
    writeFile(path, c.text);
    ClientPropertiesWrapper p;
    // Load reports success even for binary bytes. A caller learns of the damage from the log and
    // not from the return value.
    ASSERT_TRUE(p.load(path));
    EXPECT_TRUE(log.contains(c.warning));
    // The object was new, so an empty name, empty channels and the size 30 are its defaults:
    // nothing from a text with a NUL may end up in them, not even the part before the NUL.
    EXPECT_STREQ(p.getNameOfTester(), "");
    EXPECT_STREQ(p.getIsochronousMost150Channels(), "");
    EXPECT_EQ(p.getMaxOutputSize(), 30);
    // Writes over the damaged file itself. The save thus has to cope with the old content, and the
    // result has to load with the same values.
    ASSERT_TRUE(p.save(path));
    ClientPropertiesWrapper again;
    ASSERT_TRUE(again.load(path));
    expectSameStoredSettings(again, p);
  }

  // Something under the path that is not a file, and a file too large to be ours.
  testsupport::LogCapture log;
  std::filesystem::create_directory(dir.file("folder.ini"));
  ClientPropertiesWrapper p = everySettingSet();
  // A folder counts as a file without settings and not as a missing one: load returns true, the
  // port lists are cleared and the single values stay.
  EXPECT_TRUE(p.load(dir.file("folder.ini")));
  EXPECT_TRUE(log.contains("is not a file"));
  EXPECT_TRUE(p.getAnalogToCANPseudoSettings().getAllPortSettings().empty()) << "read as a file without settings";
  EXPECT_STREQ(p.getNameOfTester(), "Jürgen = tester [1]");
  const std::string huge = dir.file("huge.ini");
  // The file begins with a valid version line, so it is the size and not the content that gets it
  // turned away.
  writeFile(huge, "version=2\n");
  std::filesystem::resize_file(huge, 65 * 1024 * 1024);  // sparse: nothing is written
  EXPECT_TRUE(p.load(huge));
  EXPECT_TRUE(log.contains("is too large"));
  std::filesystem::remove(huge);
}

// Covers two points of failure: the temporary file cannot be created, and the finished temporary
// file cannot be moved to its target. In both cases save returns false and what was there before
// stays.
TEST(ClientPropertiesFile, AFailedSaveLeavesTheFormerFileAndSaysSo) {
  TempDir dir;
  testsupport::LogCapture log;
  const ClientPropertiesWrapper p = everySettingSet();
  // The parent is a file: nothing can be created below it.
  writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(p.save(dir.file("plain/settings.ini")));
  // The message has to name the full path, so that a user can tell which file was not written.
  EXPECT_TRUE(log.contains("settings file " + dir.file("plain/settings.ini")));
  // The target is a folder: the rename fails and the folder stays as it was.
  std::filesystem::create_directory(dir.file("folder.ini"));
  // A file in the folder makes it visible if a failed save were to empty or replace the folder.
  writeFile(dir.file("folder.ini/inside"), "x");
  EXPECT_FALSE(p.save(dir.file("folder.ini")));
  EXPECT_EQ(readFile(dir.file("folder.ini/inside")), "x");
  // A temporary file lies next to its target, so one left behind by the second save would appear
  // in this list.
  std::vector<std::string> names = filesIn(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.ini", "plain"})) << "no temporary file is left behind";
}

// A temporary file carries the id of the process that made it. Save uses that id to tell leftovers
// of ended processes from files that a running process may still be writing.
TEST(ClientPropertiesFile, TemporaryFilesOfEndedProcessesAreClearedAndTheModeKept) {
  TempDir dir;
  const std::string path = dir.file("settings.ini");
  // A process that has ended, and so cannot own a temporary file any more.
  const pid_t child = ::fork();
  // _exit ends the child at once, without running the parent's exit handlers or writing out its
  // buffered output a second time.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Until the parent has waited for it, an ended child keeps its process id as a zombie and would
  // still look alive. The wait has to come before the save.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The name is built from the target's path, ".tmp", the process id, an underscore and a number,
  // for example settings.ini.tmp4711_0. This has to match the names that save uses, or the
  // leftover would not be recognised.
  const std::string leftover = path + ".tmp" + std::to_string(child) + "_0";
  // Bears the id of this running test. The number must not be one that the save below uses itself,
  // since its rename would then take the file away.
  const std::string ours = path + ".tmp" + std::to_string(::getpid()) + "_999999";
  const std::string other = dir.file("other.ini.tmp1_0");
  for (const std::string& f : {leftover, ours, other}) writeFile(f, "half");
  writeFile(path, "version=2\n");
  // Set before the save, because the mode has to be carried over from the file that is being
  // replaced. A newly created file would otherwise get its mode from the creating call and the
  // umask.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  ASSERT_TRUE(everySettingSet().save(path));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(ours)) << "a live process's file stays";
  EXPECT_TRUE(std::filesystem::exists(other)) << "only the target's own temporary files are looked at";
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the bits for the file type and keeps the permissions along with the
  // set-user-id, set-group-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace ClientPropertiesFileTest
