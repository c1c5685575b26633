#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/sets/ConversionSet.h"
#include "conversion/text/EthernetFrameBytes.h"
#include "conversion/text/RecordLineCases.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// A named namespace: the test programs build in unity mode.
namespace conversionsetfiles_test {
namespace {

// One loaded entry in a comparable form.
struct Loaded {
  std::string name;  // display name
  std::string format;
  int32_t fileId;
  bool camera;
  bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& l, std::ostream* os) {
  *os << l.name << " -> " << l.format << ":" << l.fileId << (l.camera ? " (camera)" : "");
}

std::vector<Loaded> entriesOf(const ConversionSet& set) {
  std::vector<Loaded> out;
  for (const auto& e : set.getChannels()) out.push_back({e.channel.getDisplayName(), e.formatId, e.fileId, false});
  for (const auto& e : set.getCameraChannels())
    out.push_back({e.channel.getDisplayName(), e.formatId, e.fileId, true});
  return out;
}

struct FormatsFileCase {
  const char* label;
  const char* content;
  std::vector<Loaded> loaded;
  std::vector<std::string> errors;  // texts of the ERROR lines, in order
};

void PrintTo(const FormatsFileCase& c, std::ostream* os) { *os << c.label; }

class FormatsFileTest : public ::testing::TestWithParam<FormatsFileCase> {};

// Hand-written files: every good section loads, every bad one is named in an error line and
// skipped, and nothing stops the sections after it.
TEST_P(FormatsFileTest, LoadsGoodSectionsAndNamesBadOnes) {
  const FormatsFileCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.file("formats.ini");
  testsupport::writeFile(path, c.content);
  testsupport::LogCapture log;
  ConversionSet set;
  ASSERT_TRUE(set.loadFormats(path.c_str()));
  EXPECT_EQ(entriesOf(set), c.loaded);
  std::vector<std::string> errors;
  for (const std::string& line : log.lines())
    if (line.find("[ERROR]") != std::string::npos) errors.push_back(line);
  ASSERT_EQ(errors.size(), c.errors.size());
  for (size_t i = 0; i < errors.size(); ++i)
    EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i] << "\nshould hold: " << c.errors[i];
}

const FormatsFileCase kFormatsFiles[] = {
    {"plain_crlf", "[CAN #1]\r\nformat=BLF\r\nfileId=0\r\n[LIN #2]\r\nformat=ASC\r\nfileId=-1\r\n",
     {{"CAN #1", "BLF", 0, false}, {"LIN #2", "ASC", -1, false}},
     {}},
    {"missing_format_skips_the_section",
     "[CAN #2]\nfileId=3\n[CAN #3]\nformat=BLF\n",
     {{"CAN #3", "BLF", -1, false}},
     {"Unknown format: UNDEFINED for channel: CAN #2"}},
    {"format_UNDEFINED_is_no_format", "[CAN #1]\nformat=UNDEFINED\nfileId=0\n", {}, {"Unknown format: UNDEFINED"}},
    {"unknown_channels",
     "[Foo]\nformat=BLF\n[CAN #0]\nformat=BLF\n[CAN #300]\nformat=BLF\n[FlexRay #1A]\nformat=BLF\n",
     // A formats file's FlexRay #1A is index 1, whose display name is FlexRay #1B.
     {{"FlexRay #1B", "BLF", -1, false}},
     {"Unknown channel: Foo", "Unknown channel: CAN #0", "Unknown channel: CAN #300"}},
    {"unnamed_sections_are_skipped_silently", "format=BLF\nfileId=1\n[]\nformat=ASC\n[CAN #1]\nformat=TXT\n",
     {{"CAN #1", "TXT", -1, false}},
     {}},
    {"other_spellings_of_a_channel_name", "[can_2]\nformat=BLF\n[mOsT150 ctrl]\nformat=ASC\n[Camera #1]\nformat=MPEG4_JOINED\n",
     {{"CAN #2", "BLF", -1, false}, {"MOST150 CTRL", "ASC", -1, false}, {"Camera #1", "MPEG4_JOINED", -1, true}},
     {}},
    // A repeated section is read from its own lines, not from the first section of its name.
    {"duplicate_channels_keep_their_own_values",
     "[CAN #1]\nformat=BLF\nfileId=0\n[CAN #1]\nformat=QDASC\nfileId=2\n[CAN_1]\nformat=TXT\n",
     {{"CAN #1", "BLF", 0, false}, {"CAN #1", "QDASC", 2, false}, {"CAN #1", "TXT", -1, false}},
     {}},
    {"the_first_of_repeated_keys_counts", "[CAN #1]\nformat=BLF\nformat=ASC\nfileId=4\nfileId=5\n",
     {{"CAN #1", "BLF", 4, false}},
     {}},
    {"comments_and_blank_lines", "# made by hand\n\n[CAN #1]\n  # a comment\nformat = BLF \nfileId = 07\n",
     {{"CAN #1", "BLF", 7, false}},
     {}},
    // A file id that is no decimal 32-bit number gives the channel a file of its own rather
    // than putting it into another channel's file.
    {"bad_file_ids",
     "[CAN #1]\nformat=BLF\nfileId=abc\n[CAN #2]\nformat=BLF\nfileId=12x\n[CAN #3]\nformat=BLF\nfileId=0x10\n"
     "[CAN #4]\nformat=BLF\nfileId=99999999999\n[CAN #5]\nformat=BLF\nfileId=\n[CAN #6]\nformat=BLF\nfileId=-2147483648\n",
     {{"CAN #1", "BLF", -1, false},
      {"CAN #2", "BLF", -1, false},
      {"CAN #3", "BLF", -1, false},
      {"CAN #4", "BLF", -1, false},
      {"CAN #5", "BLF", -1, false},
      {"CAN #6", "BLF", INT32_MIN, false}},
     {"Invalid fileId: \"abc\" for channel: CAN #1", "Invalid fileId: \"12x\" for channel: CAN #2",
      "Invalid fileId: \"0x10\" for channel: CAN #3", "Invalid fileId: \"99999999999\" for channel: CAN #4"}},
    {"no_sections_at_all", "", {}, {}},
    {"only_blank_lines", "\n  \r\n\t\n", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Files, FormatsFileTest, ::testing::ValuesIn(kFormatsFiles),
                         [](const auto& info) { return std::string(info.param.label); });

// A file with text but no channel section is no formats file (another kind of file, or a
// damaged one): the load fails and names it, and the set keeps what it had.
TEST(ConversionSetFilesTest, FilesWithoutAChannelSectionAreRefused) {
  testsupport::TempDir dir;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"words", "just some words\n"},
      {"keys without a section", "format=BLF\nfileId=1\n"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\x01\x02", 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("formats.ini");
    testsupport::writeFile(path, c.content);
    testsupport::LogCapture log;
    ConversionSet set;
    set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
    EXPECT_FALSE(set.loadFormats(path.c_str()));
    EXPECT_EQ(log.count("Not a formats file (no channel section): " + path), 1u);
    EXPECT_EQ(set.getNumChannels(), 1u);
  }
}

TEST(ConversionSetFilesTest, LoadingAppendsToTheChannelsThere) {
  testsupport::TempDir dir;
  const std::string path = dir.file("formats.ini");
  testsupport::writeFile(path, "[CAN #2]\nformat=ASC\n");
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  ASSERT_TRUE(set.loadFormats(path.c_str()));
  EXPECT_EQ(entriesOf(set), (std::vector<Loaded>{{"CAN #1", "BLF", 0, false}, {"CAN #2", "ASC", -1, false}}));
}

TEST(ConversionSetFilesTest, UnreadableFilesFailWithTheirPath) {
  testsupport::TempDir dir;
  const std::vector<std::string> paths = {dir.file("missing.ini"), dir.str(), ""};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    testsupport::LogCapture log;
    ConversionSet set;
    set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
    set.getEthernetFilters().addVlanId("5");
    EXPECT_FALSE(set.loadFormats(path.c_str()));
    EXPECT_FALSE(set.loadConversionFilters(path.c_str()));
    EXPECT_EQ(log.count("Failed to read ini file: " + path), 2u);
    EXPECT_EQ(set.getNumChannels(), 1u);
    EXPECT_TRUE(set.getEthernetFilters().isActive());
  }
  ConversionSet set;
  EXPECT_FALSE(set.loadFormats(nullptr));
}

// The saved file read by a reader we did not write: every section with its two keys.
std::string readBackIndependently(const testsupport::TempDir& dir, const std::string& path) {
  const std::string script = dir.file("dump.py");
  testsupport::writeFile(script,
                         "import configparser, sys\n"
                         "p = configparser.ConfigParser(interpolation=None)\n"
                         "p.optionxform = str\n"
                         "with open(sys.argv[1], newline='') as f:\n"
                         "    text = f.read()\n"
                         "assert '\\n' not in text.replace('\\r\\n', ''), 'bare line feed'\n"
                         "p.read_string(text)\n"
                         "for s in p.sections():\n"
                         "    print(s + '|' + p[s]['format'] + '|' + p[s]['fileId'])\n");
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" + script + "' '" + path + "'", &output), 0) << output;
  return output;
}

TEST(ConversionSetFilesTest, SavedFormatsLoadBackByDisplayName) {
  testsupport::TempDir dir;
  const std::string path = dir.file("formats.ini");
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  set.addChannel(CH_CAN, 1, "QDASC", 2, 3, 9, false, 0);        // shown as CAN #4
  set.addChannel(CH_CAN, 1, "QDASC", 2, 3, 11, false, 0);       // the same but the mainboard number
  set.addChannel(CH_MOST150_MEP, 4, "BLF", -1, 1, 0, false, 0);  // MOST names carry no number
  set.addChannel(CH_FLEXRAY, 1, "MDF_BUS_LOG_4_10", -7, 1, 0, true, 5);
  set.addChannel(CH_CAMERA, 1, "MPEG4_BLOCKS", -1, 1, 0, false, 0);
  testsupport::writeFile(path, "[old]\nformat=gone\n");  // replaced as a whole
  ASSERT_TRUE(set.saveFormats(path.c_str()));

  // FlexRay channels keep the numbering formats files always had: index 1 is FlexRay #1A there,
  // FlexRay #1B in the log and the outputs.
  EXPECT_EQ(readBackIndependently(dir, path),
            "CAN #1|BLF|0\nCAN #4|QDASC|2\nMOST150 MEP|BLF|-1\nFlexRay #1A|MDF_BUS_LOG_4_10|-7\n"
            "Camera #2|MPEG4_BLOCKS|-1\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"formats.ini", "dump.py"}));

  ConversionSet loaded;
  ASSERT_TRUE(loaded.loadFormats(path.c_str()));
  EXPECT_EQ(entriesOf(loaded), (std::vector<Loaded>{{"CAN #1", "BLF", 0, false},
                                                    {"CAN #4", "QDASC", 2, false},
                                                    {"MOST150 MEP", "BLF", -1, false},
                                                    {"FlexRay #1B", "MDF_BUS_LOG_4_10", -7, false},
                                                    {"Camera #2", "MPEG4_BLOCKS", -1, true}}));
  // Loading numbers from the display name: index = number - 1, offset 1, mainboard 0, no mapping.
  const Channel* can4 = loaded.getChannel(1);
  EXPECT_EQ(can4->getIndex(), 3);
  EXPECT_EQ(can4->getOffset(), 1);
  EXPECT_EQ(can4->getMainboardNumber(), 0u);
  EXPECT_EQ(loaded.getChannel(2)->getIndex(), 0);
  EXPECT_FALSE(loaded.getChannel(3)->getMappingActive());
}

TEST(ConversionSetFilesTest, SaveRefusesWhatTheFileCannotCarryBack) {
  struct Case {
    const char* label;
    uint8_t secondIndex;
    const char* secondFormat;
    int32_t secondFileId;
    const char* error;
  };
  const Case cases[] = {
      {"one channel in two formats", 0, "ASC", 0, "a formats file holds one format per channel"},
      {"one channel in two files", 0, "BLF", 1, "a formats file holds one format per channel"},
      {"a line break in the format id", 1, "BLF\nfileId=3", 0, "cannot be stored in an ini file"},
      {"a blank after the format id", 1, "BLF ", 0, "cannot be stored in an ini file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    const std::string path = dir.file("formats.ini");
    testsupport::writeFile(path, "[CAN #9]\nformat=TXT\n");
    ConversionSet set;
    set.addChannel(CH_LIN, 0, "TXT", -1, 1, 0, false, 0);
    set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
    set.addChannel(CH_CAN, c.secondIndex, c.secondFormat, c.secondFileId, 1, 0, false, 0);
    testsupport::LogCapture log;
    EXPECT_FALSE(set.saveFormats(path.c_str()));
    EXPECT_TRUE(log.contains(c.error));
    // The former file is untouched and nothing else was left.
    EXPECT_EQ(testsupport::readFile(path), "[CAN #9]\nformat=TXT\n");
    EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"formats.ini"}));
  }
}

TEST(ConversionSetFilesTest, SaveIntoAMissingFolderFailsWithoutLeftovers) {
  testsupport::TempDir dir;
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "BLF", 0, 1, 0, false, 0);
  testsupport::LogCapture log;
  EXPECT_FALSE(set.saveFormats(dir.file("no/such/folder/formats.ini").c_str()));
  EXPECT_TRUE(log.contains("Failed to write ini file: "));
  EXPECT_FALSE(set.saveFormats(""));
  EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());
}

// ---- Ethernet filter file, judged by the frames the filled filter lets through

using namespace ethframes;

std::shared_ptr<MessageBase> spyFrame(const Bytes& frame) {
  return linecases::decode(
      msgtest::buildRecord(MSGID_ETHERNET_RX, linecases::kStamp, ethernetPayload(0, ETHPROTO_SPYMODE, frame)));
}

// From aa:bb:cc:dd:ee:0f / 192.168.0.1 to 00:1a:2b:3c:4d:5e / 10.0.0.255.
const Bytes kForward = join({macHeader(kTypeIpv4), ipv4(kProtocolUdp), udp(30490, 53)});
// From and to a third station, in VLAN 100.
const Bytes kVlan100 = join({macHeader(kTypeInnerTag, kOtherMac, kOtherMac), tag(0x0064, kTypeArp), Bytes(28, 0)});
// From and to a third station, without VLAN.
const Bytes kElsewhere = join({macHeader(kTypeArp, kOtherMac, kOtherMac), Bytes(28, 0)});

struct FilterFileCase {
  const char* label;
  const char* content;
  bool active;
  bool forward;    // whether the forward frame passes
  bool vlan100;    // whether the VLAN 100 frame passes
  bool elsewhere;  // whether the third station's frame passes
};

void PrintTo(const FilterFileCase& c, std::ostream* os) { *os << c.label; }

class FilterFileTest : public ::testing::TestWithParam<FilterFileCase> {};

TEST_P(FilterFileTest, FillsTheFilter) {
  const FilterFileCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string path = dir.file("filters.ini");
  testsupport::writeFile(path, c.content);
  ConversionSet set;
  ASSERT_TRUE(set.loadConversionFilters(path.c_str()));
  const EthernetConversionFilter& filter = set.getEthernetFilters();
  EXPECT_EQ(filter.isActive(), c.active);
  EXPECT_EQ(filter.accepts(*spyFrame(kForward)), c.forward);
  EXPECT_EQ(filter.accepts(*spyFrame(kVlan100)), c.vlan100);
  EXPECT_EQ(filter.accepts(*spyFrame(kElsewhere)), c.elsewhere);
}

const FilterFileCase kFilterFiles[] = {
    {"no_section", "[OTHER]\nsrcIPs=192.168.0.1\n", false, true, true, true},
    {"empty_keys", "[ETHERNET]\nsrcIPs=\ndestMACs=\n", false, true, true, true},
    {"source_ip_among_trimmed_pieces", "[ETHERNET]\nsrcIPs= 10.1.1.1 ,\t192.168.0.1 ,10.1.1.1\n", true, true, false,
     false},
    {"destination_ip", "[ETHERNET]\ndestIPs=10.0.0.255\n", true, true, false, false},
    {"a_source_ip_is_not_a_destination", "[ETHERNET]\nsrcIPs=10.0.0.255\n", true, false, false, false},
    {"upper_case_mac", "[ETHERNET]\nsrcMACs=AA:BB:CC:DD:EE:0F\n", true, true, false, false},
    {"destination_mac_mixed_case", "[ETHERNET]\ndestMACs=02:00:00:00:00:99, 00:1A:2b:3C:4d:5E\n", true, true, true,
     true},
    {"vlan", "[ETHERNET]\nvlanIDs=100\n", true, false, true, false},
    {"keys_combine_with_or", "[ETHERNET]\nvlanIDs=100\r\nsrcIPs=192.168.0.1\r\n", true, true, true, false},
    // Empty pieces list nothing: alone they must not switch the filter on and drop every frame.
    {"only_empty_pieces", "[ETHERNET]\nsrcIPs= , ,\nvlanIDs=,,\n", false, true, true, true},
    {"empty_piece_beside_an_entry", "[ETHERNET]\nvlanIDs=,,100\n", true, false, true, false},
    // Nothing a hand-edited file lists is dropped.
    {"repeated_key", "[ETHERNET]\nvlanIDs=7\nvlanIDs=100\n", true, false, true, false},
    {"repeated_section", "[ETHERNET]\nvlanIDs=7\n[OTHER]\n[ETHERNET]\nsrcIPs=192.168.0.1\n", true, true, false,
     false},
    {"unknown_keys_are_ignored", "[ETHERNET]\nsrcPorts=53\n", false, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Files, FilterFileTest, ::testing::ValuesIn(kFilterFiles),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ConversionSetFilesTest, FilterLoadingAdds) {
  testsupport::TempDir dir;
  const std::string first = dir.file("first.ini");
  const std::string second = dir.file("second.ini");
  testsupport::writeFile(first, "[ETHERNET]\nvlanIDs=100\n");
  testsupport::writeFile(second, "[ETHERNET]\nsrcIPs=192.168.0.1\n");
  ConversionSet set;
  ASSERT_TRUE(set.loadConversionFilters(first.c_str()));
  ASSERT_TRUE(set.loadConversionFilters(second.c_str()));
  EXPECT_TRUE(set.getEthernetFilters().accepts(*spyFrame(kForward)));
  EXPECT_TRUE(set.getEthernetFilters().accepts(*spyFrame(kVlan100)));
  EXPECT_FALSE(set.getEthernetFilters().accepts(*spyFrame(kElsewhere)));
}

}  // namespace
}  // namespace conversionsetfiles_test
