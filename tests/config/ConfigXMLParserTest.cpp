/*
 * Runs ConfigXMLParser over folders, zip archives and an injected reader, and compares what its
 * getters answer afterwards. Tests write XML into a TempDir, parse it and turn the channels into
 * rows of bus, index, sub-type and name, so that a whole list compares in one expression. Much of
 * what is checked is parser state across calls: the channel list belongs to the file parsed last,
 * while test tool channels and warnings pile up over several files. The WholeConfiguration fixture
 * therefore gathers channels file by file while one parser reads everything. The last tests feed
 * malformed, oversized or special files and expect a refusal with a telling getLastError text.
 */
#include "config/ConfigXMLParser.h"

#include <sys/stat.h>

#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "support/TempDir.h"

namespace ConfigXMLParserTest {
namespace {

namespace fs = std::filesystem;
using testsupport::runPython;
using testsupport::TempDir;
using testsupport::writeFile;

using configtest::ChannelRow;
using configtest::rowsOf;

// The root name matters for some kinds of file: General.xml below qdng:Wrong is refused, while
// LIN.xml yields its channels below qdng:LIN as well as below qdng:Configuration.
std::string doc(const std::string& root, const std::string& body) { return configtest::configDocument(root, body); }

// Parses one file of the given name and text with a fresh parser and answers its channels.
std::vector<ChannelRow> channelsOfFile(const std::string& name, const std::string& body,
                                       const std::string& root = "qdng:Configuration") {
  // A function that returns a value cannot use ASSERT, so a failed parse is recorded with EXPECT
  // and the rows are answered all the same. The file name is as important as the body, because it
  // decides how a plain Channel element is classified.
  TempDir dir;
  writeFile(dir.path() / name, doc(root, body));
  ConfigXMLParser parser;
  EXPECT_TRUE(parser.parseConfigFile(dir.file(name))) << parser.getLastError();
  return rowsOf(parser.getChannels());
}

// Writes a zip of every file below `folder`, entry names prefixed with `prefix`.
void zipFolder(const TempDir& dir, const fs::path& folder, const std::string& zip, const std::string& prefix) {
  // The script lists the direct entries of the folder and puts the prefix straight before each
  // name, so the prefix has to bring its own slash: "etc/" and "QLX.xml" give the entry
  // "etc/QLX.xml".
  const std::string script = dir.file("zipfolder.py");
  writeFile(script,
            "import os, sys, zipfile\n"
            "src, out, prefix = sys.argv[1], sys.argv[2], sys.argv[3]\n"
            "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "  for name in sorted(os.listdir(src)):\n"
            "    z.write(os.path.join(src, name), prefix + name)\n");
  std::string output;
  // The quotes keep an empty prefix as an argument of its own; without them sys.argv[3] would not
  // exist. A failing ASSERT leaves just this helper, so the calling test runs on and its read then
  // reports the missing archive.
  ASSERT_EQ(runPython(dir, "'" + script + "' '" + folder.string() + "' '" + zip + "' '" + prefix + "'", &output), 0)
      << output;
}

// ---- a whole configuration, as a folder and as an archive

class WholeConfiguration : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the files are written afresh and a
  // test may rename the folder without disturbing the others.
  void SetUp() override {
    const fs::path etc = dir_.path() / "etc";
    // No step creates etc beforehand, so this relies on writeFile making missing parent folders.
    for (const auto& [name, text] : configtest::wholeConfigurationFiles()) writeFile(etc / name, text);
  }

  // Reads the configuration as the summary does: both index files, every listed file.
  void readAll(ConfigXMLParser& parser, const std::string& base) {
    // The base is joined to the names as plain text and must end in a separator: "nested.zip/etc/"
    // and "General.xml" give "nested.zip/etc/General.xml". The ASSERTs return from this helper
    // alone, so expectRead still runs after a failed read and reports the gaps.
    std::vector<std::string> files = parser.readConfigurationFileList(base + "DeviceConfiguration.xml");
    // Compared with its order, since the loop below hands the files to one parser in just this
    // sequence.
    ASSERT_EQ(files, (std::vector<std::string>{"General.xml", "HighSpeedCAN.xml", "Serial.xml", "ChannelMapping.xml",
                                               "QLX.xml", "CCPXCPConfiguration.xml"}))
        << parser.getLastError();
    // This list is compared but not looped over; its two files are read by name at the end, each
    // with the call that suits it.
    const std::vector<std::string> firmware = parser.readConfigurationFileList(base + "FirmwareConfiguration.xml");
    ASSERT_EQ(firmware, (std::vector<std::string>{"FPGA.xml", "Ethernet.xml"}));
    // The index file is read a second time here, because listing its instances and taking over its
    // XSDVersion are separate calls. Without this one getXSDVersion would have nothing to answer
    // in expectRead.
    ASSERT_TRUE(parser.parseConfigFile(base + "FirmwareConfiguration.xml")) << parser.getLastError();
    for (const std::string& name : files) {
      ASSERT_TRUE(parser.parseConfigFile(base + name)) << name << ": " << parser.getLastError();
      // Copied as soon as General.xml has been parsed. The time zone is instead asked of the
      // parser at the very end, so it has to outlast the parsing of the later files.
      if (name == "General.xml") name_ = parser.getConfigurationName();
      // Channels must be collected before the next pass of the loop, because the next parsed file
      // replaces the parser's list. CCP/XCP devices are left out here, which is why expectRead
      // finds three rows and none of bus 11.
      if (name == "HighSpeedCAN.xml" || name == "Serial.xml")
        for (const Channel& c : parser.getChannels()) channels_.push_back(c);
      if (name == "QLX.xml") {
        // The readers for QLX and channel mapping open the file by its path themselves, in
        // addition to the parseConfigFile call above, which must accept these files too.
        ASSERT_TRUE(parser.readQLXConfiguration(base + name));
      }
      if (name == "ChannelMapping.xml") {
        ASSERT_TRUE(parser.readChannelMapping(base + name));
      }
    }
    // The two firmware files come last and take different routes: FPGA.xml goes through the
    // general parse, Ethernet.xml through a reader of its own that fills the channel kinds.
    ASSERT_TRUE(parser.parseConfigFile(base + "FPGA.xml"));
    ASSERT_TRUE(parser.readEthernetConfiguration(base + "Ethernet.xml"));
  }

  // Mixes the copies made during the read with values the parser still holds after the last file,
  // so a later file that wiped an earlier result would show up here.
  void expectRead(const ConfigXMLParser& parser) {
    EXPECT_EQ(name_, "Bench car");
    EXPECT_EQ(parser.getTimeZone(), "XXX-1YYY-2");
    EXPECT_EQ(parser.getXSDVersion(), "3.1");
    EXPECT_EQ(rowsOf(channels_), (std::vector<ChannelRow>{{1, 0, 6, "HS1"}, {1, 1, 6, "HS2"}, {2, 2, 0, "Tool"}}));
    // The size is asserted before element 0 is touched, as indexing an empty list would be
    // undefined; the same goes for the config offsets below.
    ASSERT_EQ(parser.getTesttoolsChannelList().size(), 1u);
    EXPECT_EQ(parser.getTesttoolsChannelList()[0].getContainerID(), 7);
    EXPECT_EQ(parser.getTesttoolsChannelList()[0].getProtocol(), 1);
    EXPECT_EQ(parser.getQLXName(), "Cluster A");
    EXPECT_EQ(parser.getChannelStartOffsets().getCANOffset(), 9);
    // Zeroed first, so the target of 4 can only come from findMapping, which answers whether it
    // found an entry and fills it through the reference.
    ChannelMapping::Entry entry{};
    EXPECT_TRUE(parser.getChannelMapping().findMapping(BUSID_CAN, 1, entry));
    EXPECT_EQ(entry.target, 4);
    EXPECT_EQ(parser.getEcuByteOrders(), (std::map<uint8_t, bool>{{5, true}}));
    ASSERT_EQ(parser.getConfigOffsets().size(), 1u);
    EXPECT_EQ(parser.getConfigOffsets()[0].configOffset, 4);
    EXPECT_EQ(parser.getEthernetChannelKinds(), (std::map<int32_t, int32_t>{{100, 0}}));
  }

  TempDir dir_;
  // What readAll picks out of single files. It appends to channels_ without clearing, so a test
  // that reads twice has to empty both members in between.
  std::string name_;
  ChannelList channels_;
};

TEST_F(WholeConfiguration, FromAFolder) {
  ConfigXMLParser parser;
  // The base ends in a slash because readAll adds bare file names to it.
  readAll(parser, (dir_.path() / "etc").string() + "/");
  expectRead(parser);
}

// The upper-case ".ZIP" belongs to the flat layout and shows that the ending is matched without
// regard to case; the nested archive has the usual lower-case ending.
TEST_F(WholeConfiguration, FromAnArchiveInBothLayoutsAndAnyLetterCase) {
  for (const std::string prefix : {"", "etc/"}) {
    SCOPED_TRACE(prefix);
    const std::string zip = dir_.file(prefix.empty() ? "flat.ZIP" : "nested.zip");
    zipFolder(dir_, dir_.path() / "etc", zip, prefix);
    ConfigXMLParser parser;
    // Archive and entry form one path, as if the archive were a folder. With the empty prefix the
    // base is "flat.ZIP/", with the other "nested.zip/etc/".
    readAll(parser, zip + "/" + prefix);
    expectRead(parser);
    // Both passes share one fixture object. Without this the second pass would add its three
    // channels to the first three, and the comparison with three rows would fail.
    name_.clear();
    channels_.clear();
  }
  // Names inside the archive are normalised as the configuration source does it (backslashes,
  // repeated separators); a name that is not there is a clear error.
  ConfigXMLParser parser;
  // Uses nested.zip as the second pass of the loop left it. The doubled slash must still lead to
  // the entry "etc/HighSpeedCAN.xml".
  EXPECT_TRUE(parser.parseConfigFile(dir_.file("nested.zip") + "/etc//HighSpeedCAN.xml")) << parser.getLastError();
  // Here a backslash also divides the archive name from the entry name, so the split has to accept
  // both separators.
  EXPECT_TRUE(parser.parseConfigFile(dir_.file("nested.zip") + "\\etc\\HighSpeedCAN.xml")) << parser.getLastError();
  EXPECT_FALSE(parser.parseConfigFile(dir_.file("nested.zip") + "/etc/Missing.xml"));
  EXPECT_NE(parser.getLastError().find("no such file"), std::string::npos) << parser.getLastError();
}

TEST_F(WholeConfiguration, AFolderNamedLikeAnArchiveStaysAFolder) {
  // The ".zip" stands inside a path component and not at its end. A plain search for that text
  // would cut the path there and look for an archive "cfg.zip".
  fs::rename(dir_.path() / "etc", dir_.path() / "cfg.zip.d");
  ConfigXMLParser parser;
  readAll(parser, dir_.file("cfg.zip.d") + "/");
  expectRead(parser);
}

TEST_F(WholeConfiguration, AnInjectedReaderServesTheFiles) {
  ConfigXMLParser parser;
  std::vector<std::string> asked;
  // The reader receives the path, fills either the bytes or the error text, and answers whether it
  // served the file. It captures by reference, so the list must outlive the calls made below.
  parser.setFileReader([&](const std::string& path, std::string& bytes, std::string& error) {
    asked.push_back(path);
    // No slash comes before "General.xml", yet the parse below fills the configuration name, so
    // the kind of file is recognised from a path that merely contains that name.
    if (path == "mem:General.xml") {
      bytes = doc("qdng:GeneralConfiguration", "<General><name>Mem</name></General>");
      return true;
    }
    error = "not served";
    return false;
  });
  EXPECT_TRUE(parser.parseConfigFile("mem:General.xml"));
  EXPECT_EQ(parser.getConfigurationName(), "Mem");
  EXPECT_FALSE(parser.parseConfigFile("mem:LIN.xml"));
  // The reader's own text comes back word for word, with nothing added by the parser.
  EXPECT_EQ(parser.getLastError(), "not served");
  // One request per parse, in call order and with the path unchanged.
  EXPECT_EQ(asked, (std::vector<std::string>{"mem:General.xml", "mem:LIN.xml"}));
}

// ---- the channel-file walk

TEST(ChannelFileWalk, ClassifiesByFileAndElement) {
  // The same element can mean different things by file name: a plain Channel is CAN with sub-type
  // 6 in HighSpeedCAN.xml and yields nothing in Other.xml. Elements with a telling name, such as
  // LowSpeedCANInterface, are recognised in Other.xml too. AnalogChannel mixes both: "out" gives 9
  // and "in" gives 8, while a missing direction gives 0 in Other.xml but 8 in Analog.xml.
  const struct {
    const char* file;
    // One element may yield several rows. MOST25Interface 1 gives sub-types 1 and 3, and
    // MOST150Interface 0 gives 1, 3 and 4; the StreamingChannel inside it is visited as well and
    // adds sub-type 2 with its own index 4.
    std::string body;
    // Index examples: " 7x" reads as 7, "abc" and a missing channelID as 0, and 260 as 260 - 256 =
    // 4. Filter takes its index from the index element. Ethernet port 101 is called "Port #2",
    // being 101 - 99; port 99 lies below the first port and gets no name, and a name of the
    // element's own, as for port 100, wins.
    std::vector<ChannelRow> expected;
  } cases[] = {
      {"HighSpeedCAN.xml", "<Channel><channelID>3</channelID><name>HS1</name></Channel>", {{1, 3, 6, "HS1"}}},
      {"Other.xml", "<Channel><channelID>3</channelID><name>HS1</name></Channel>", {}},
      {"Other.xml",
       "<HighSpeedCANInterface><channelID>2</channelID></HighSpeedCANInterface>"
       "<LowSpeedCANInterface><channelID>2</channelID></LowSpeedCANInterface>"
       "<MultiTransceiverCANInterface><channelID>2</channelID></MultiTransceiverCANInterface>",
       {{1, 2, 6, ""}, {1, 2, 7, ""}, {1, 2, 0, ""}}},
      {"Other.xml",
       "<AnalogChannel><channelID>0</channelID><direction>out</direction></AnalogChannel>"
       "<AnalogChannel><channelID>1</channelID><direction>in</direction></AnalogChannel>"
       "<AnalogChannel><channelID>2</channelID></AnalogChannel>",
       {{10, 0, 9, ""}, {10, 1, 8, ""}, {10, 2, 0, ""}}},
      {"Analog.xml", "<AnalogChannel><channelID>2</channelID></AnalogChannel>", {{10, 2, 8, ""}}},
      {"Other.xml", "<MOST25Interface><channelID>1</channelID></MOST25Interface>", {{3, 1, 1, ""}, {3, 1, 3, ""}}},
      {"Other.xml",
       "<MOST150Interface><channelID>0</channelID><StreamingChannel><channelID>4</channelID></StreamingChannel>"
       "</MOST150Interface>",
       {{8, 0, 1, ""}, {8, 0, 3, ""}, {8, 0, 4, ""}, {8, 4, 2, ""}}},
      // Channel elements nested in a CAN interface are not visited.
      {"Other.xml",
       "<HighSpeedCANInterface><channelID>0</channelID><LINInterface><channelID>1</channelID></LINInterface>"
       "</HighSpeedCANInterface>",
       {{1, 0, 6, ""}}},
      {"Other.xml",
       "<EthernetSocket><ethernetChannel>101</ethernetChannel></EthernetSocket>"
       "<EthernetSocket><ethernetChannel>99</ethernetChannel></EthernetSocket>"
       "<Socket><ethernetChannel>100</ethernetChannel><name>Own</name></Socket>",
       {{6, 101, 0, "Port #2"}, {6, 99, 0, ""}, {6, 100, 0, "Own"}}},
      {"Other.xml", "<Filter><index>3</index></Filter><WakeImpulse><channelID>1</channelID></WakeImpulse>",
       {{15, 3, 0, ""}, {20, 1, 0, ""}}},
      // Numbers: white space, sign, trailing text; the index keeps the low byte.
      {"LIN.xml",
       "<Channel><channelID> 7x</channelID></Channel><Channel><channelID>abc</channelID></Channel>"
       "<Channel><channelID>260</channelID></Channel><Channel/>",
       {{5, 7, 0, ""}, {5, 0, 0, ""}, {5, 4, 0, ""}, {5, 0, 0, ""}}},
      // Values are child elements; an attribute of the same name is not read.
      {"LIN.xml", "<Channel channelID=\"4\" name=\"attr\"><name>elem</name></Channel>", {{5, 0, 0, "elem"}}},
  };
  // A fresh parser serves each row, so nothing carries over between cases. File and body are
  // streamed to tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(channelsOfFile(c.file, c.body), c.expected) << c.file << " " << c.body;
}

TEST(ChannelFileWalk, NumbersBeyondThirtyTwoBitsAreDroppedNotWrapped) {
  TempDir dir;
  // 4294967297 wraps to 1 digit by digit in 32 bits.
  writeFile(dir.path() / "LIN.xml",
            doc("qdng:LIN",
                "<Channel><channelID>4294967297</channelID></Channel><Channel><channelID>2</channelID></Channel>"
                "<Channel><channelID>-2147483648</channelID></Channel><Channel><channelID>2147483647</channelID></Channel>"));
  ConfigXMLParser parser;
  ASSERT_TRUE(parser.parseConfigFile(dir.file("LIN.xml")));
  // Four elements give three rows: the overflowing one is left out altogether and does not become
  // a channel with index 0 or 1. The others keep the low byte: -2147483648 ends in 0x00 and gives
  // 0, 2147483647 is 0x7FFFFFFF and gives 255.
  EXPECT_EQ(rowsOf(parser.getChannels()), (std::vector<ChannelRow>{{5, 2, 0, ""}, {5, 0, 0, ""}, {5, 255, 0, ""}}));
  // Dropping a channel does not fail the parse, so the warning is the sole trace of it; it quotes
  // the text as written in the file.
  ASSERT_EQ(parser.getWarnings().size(), 1u);
  EXPECT_NE(parser.getWarnings()[0].find("4294967297"), std::string::npos);

  // Overflow is the one case that gives nullopt; text without digits gives 0. Reading skips white
  // space, takes one sign and stops at the first other character, so "  -3z" is -3. The negative
  // range reaches one further than the positive: -2147483648 is kept while 2147483648 is not.
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"12", 12},          {"  -3z", -3},         {"", 0},           {"+", 0},
               {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN},
               {"-2147483649", std::nullopt}, {"99999999999999999999999", std::nullopt}, {"\t\n5", 5}};
  // Compared as optionals, so that a refused number cannot pass for a 0.
  for (const auto& c : cases) EXPECT_EQ(ConfigXMLParser::toInt32(c.text), c.value) << c.text;
}

// In UTF-8 the bytes C3 BC are one character and become the single byte FC; E2 82 AC is the euro
// sign and becomes 80, a place where Windows-1252 differs from Latin-1. When changing the text,
// mind that a hex escape runs on over following hex digits; the "n" ends it here.
TEST(ChannelFileWalk, NonAsciiNamesBecomeWindows1252WhateverTheLocale) {
  // The test process runs in the "C" locale, as a host library usually does.
  EXPECT_EQ(channelsOfFile("LIN.xml", "<Channel><channelID>1</channelID><name>Z\xC3\xBCndung \xE2\x82\xAC</name></Channel>"),
            (std::vector<ChannelRow>{{5, 1, 0, "Z\xFCndung \x80"}}));
}

TEST(ChannelFileWalk, CcpXcpDevicesOnlyInTheirOwnFileWithByteOrders) {
  TempDir dir;
  // The index comes from deviceID here, not from channelID. Device 9 carries both byte order
  // elements with opposite values, so its result of false shows which of the two decides; Intel
  // stands as true in the map.
  const std::string devices =
      "<CCPDevice><deviceID>5</deviceID><ecuByteOrder>Intel</ecuByteOrder></CCPDevice>"
      "<XCPDevice><deviceID>6</deviceID><ecuByteOrder>Motorola</ecuByteOrder></XCPDevice>"
      "<XCPDevice><deviceID>7</deviceID></XCPDevice>"
      "<CCPDevice><deviceID>8</deviceID><commonByteOrder>Intel</commonByteOrder></CCPDevice>"
      "<CCPDevice><deviceID>9</deviceID><ecuByteOrder>Motorola</ecuByteOrder><commonByteOrder>Intel</commonByteOrder>"
      "</CCPDevice>";
  writeFile(dir.path() / "CCPXCPConfiguration.xml", doc("qdng:CCPXCPConfiguration", devices));
  writeFile(dir.path() / "Other.xml", doc("qdng:Other", devices));
  ConfigXMLParser parser;
  // The same devices under another file name parse without error but yield no channel, since the
  // file name decides whether device elements count.
  ASSERT_TRUE(parser.parseConfigFile(dir.file("Other.xml")));
  EXPECT_TRUE(parser.getChannels().empty());
  ASSERT_TRUE(parser.parseConfigFile(dir.file("CCPXCPConfiguration.xml")));
  EXPECT_EQ(rowsOf(parser.getChannels()),
            (std::vector<ChannelRow>{{11, 5, 0, ""}, {11, 6, 0, ""}, {11, 7, 0, ""}, {11, 8, 0, ""}, {11, 9, 0, ""}}));
  // Only the device's own "ecuByteOrder" counts: without it (device 8 has only a common byte
  // order) the device is Motorola.
  EXPECT_EQ(parser.getEcuByteOrders(),
            (std::map<uint8_t, bool>{{5, true}, {6, false}, {7, false}, {8, false}, {9, false}}));
  // Parsed again after the devices were found: the channel list must be emptied for the new file
  // and not keep the five devices.
  ASSERT_TRUE(parser.parseConfigFile(dir.file("Other.xml")));
  EXPECT_TRUE(parser.getChannels().empty());
}

TEST(ChannelFileWalk, EthernetSpyGroups) {
  // Three group elements: a full one, one without a name, and one whose channel sits below a
  // further element. Channel 3 stands between groups, so a walk that failed to close G1 would put
  // it there.
  TempDir dir;
  writeFile(dir.path() / "Eth.xml",
            doc("qdng:Eth",
                "<EthernetSpyGroup><name>G1</name><portForwarding>true</portForwarding>"
                "<EthernetChannel><channelID>1</channelID></EthernetChannel>"
                "<EthernetChannel><channelID>2</channelID></EthernetChannel></EthernetSpyGroup>"
                "<EthernetChannel><channelID>3</channelID></EthernetChannel>"
                "<EthernetSpyGroup><EthernetChannel><channelID>4</channelID></EthernetChannel></EthernetSpyGroup>"
                "<EthernetSpyGroup><name>G2</name><x><EthernetSpyChannel><channelID>5</channelID></EthernetSpyChannel>"
                "</x></EthernetSpyGroup>"));
  ConfigXMLParser parser;
  ASSERT_TRUE(parser.parseConfigFile(dir.file("Eth.xml")));
  // The flat list holds the channels of groups too, so 1 to 5 are all present whether grouped or
  // not.
  EXPECT_EQ(parser.getChannels().size(), 5u);
  ASSERT_TRUE(parser.hasEthernetSpyGroups());
  const auto& groups = parser.getEthernetSpyGroups();
  // Two groups from three elements: the one without a name forms no group, although its channel 4
  // is still among the five above.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "G1");
  EXPECT_TRUE(groups[0].portForwarding);
  EXPECT_EQ(rowsOf(groups[0].channels), (std::vector<ChannelRow>{{6, 1, 0, ""}, {6, 2, 0, ""}}));
  EXPECT_EQ(groups[1].name, "G2");
  // G2 has no portForwarding element, which counts as false.
  EXPECT_FALSE(groups[1].portForwarding);
  // The channel is found although it is not a direct child of the group. Its element name
  // EthernetSpyChannel gives bus 19, where EthernetChannel gives bus 6.
  EXPECT_EQ(rowsOf(groups[1].channels), (std::vector<ChannelRow>{{19, 5, 0, ""}}));
  // The next channel file starts without groups.
  writeFile(dir.path() / "LIN.xml", doc("qdng:LIN", ""));
  ASSERT_TRUE(parser.parseConfigFile(dir.file("LIN.xml")));
  EXPECT_FALSE(parser.hasEthernetSpyGroups());
}

TEST(ChannelFileWalk, TestToolChannels) {
  // A channel becomes a test tool when it has a container ID that is not negative: channel 0 does,
  // channel 1 with -1 and channel 2 without one do not. Channels 5 and 6 have a container but
  // another number that does not fit 32 bits, and that costs them the place in the tool list.
  TempDir dir;
  writeFile(dir.path() / "Serial.xml",
            doc("qdng:Serial",
                "<Channel><channelID>0</channelID><containerID>4</containerID></Channel>"
                "<Channel><channelID>1</channelID><containerID>-1</containerID></Channel>"
                "<Channel><channelID>2</channelID></Channel>"
                "<Channel><channelID>3</channelID><containerID>5</containerID><protocol>RUVirevi</protocol>"
                "<baseCANID>70000</baseCANID><cantype>extended</cantype><pseudoChannelName>P</pseudoChannelName>"
                "<debugLevel>2</debugLevel><pseudoChannelContainerID>1a</pseudoChannelContainerID>"
                "<ip>127.0.0.2</ip><hostIp>127.0.0.1</hostIp><port>5000</port></Channel>"
                "<Channel><channelID>4</channelID><containerID>6</containerID>"
                "<pseudoChannelContainerID></pseudoChannelContainerID></Channel>"
                // Digit by digit this wraps in 32 bits; it is dropped instead.
                "<Channel><channelID>5</channelID><containerID>7</containerID>"
                "<pseudoChannelContainerID>99999999999</pseudoChannelContainerID></Channel>"
                "<Channel><channelID>6</channelID><containerID>8</containerID><port>99999999999</port></Channel>"));
  writeFile(dir.path() / "Eth.xml",
            doc("qdng:Eth",
                "<EthernetChannel><channelID>1</channelID><containerID>1</containerID><protocol>RUVirevi</protocol>"
                "</EthernetChannel>"
                "<EthernetChannel><channelID>2</channelID><containerID>2</containerID><protocol>Unknown</protocol>"
                "</EthernetChannel>"
                "<EthernetChannel><channelID>3</channelID><containerID>3</containerID><protocol>EsoTrace</protocol>"
                "</EthernetChannel>"));
  ConfigXMLParser parser;
  ASSERT_TRUE(parser.parseConfigFile(dir.file("Serial.xml")));
  // All seven elements remain ordinary channels, including 5 and 6, whose oversized numbers affect
  // just the test tool.
  EXPECT_EQ(parser.getChannels().size(), 7u);
  ASSERT_TRUE(parser.parseConfigFile(dir.file("Eth.xml")));
  const TesttoolsChannelList& tools = parser.getTesttoolsChannelList();
  // The list grows over both files: channels 0, 3 and 4 of Serial.xml, then the three of Eth.xml.
  // The indices below follow that order.
  ASSERT_EQ(tools.size(), 6u);
  EXPECT_EQ(tools[0].getContainerID(), 4);
  // Without an element for it, the pseudo channel's container ID falls back on the container ID,
  // here 4. Compare tools[2], where the element is present but empty and gives 0.
  EXPECT_EQ(tools[0].getPseudoChannelContainerID(), 4);
  EXPECT_EQ(tools[0].getProtocol(), 0);
  EXPECT_EQ(tools[0].getCantype(), 0);
  const TesttoolsChannel& full = tools[1];
  EXPECT_EQ(full.getIndex(), 3);
  EXPECT_EQ(full.getProtocol(), 2);
  // The value is cut to 16 bits without a refusal: 70000 - 65536 = 4464.
  EXPECT_EQ(full.getBaseCANID(), static_cast<uint16_t>(70000));
  EXPECT_EQ(full.getCantype(), 1);
  EXPECT_STREQ(full.getPseudoChannelName(), "P");
  EXPECT_EQ(full.getDebugLevel(), 2);
  // "1a" gives 10. A reading that stops at the letter, as toInt32 does, would give 1, so this
  // field is not read by the same rule.
  EXPECT_EQ(full.getPseudoChannelContainerID(), 10);
  EXPECT_STREQ(full.getIp(), "127.0.0.2");
  EXPECT_STREQ(full.getHostIp(), "127.0.0.1");
  EXPECT_EQ(full.getPort(), 5000);
  EXPECT_EQ(tools[2].getPseudoChannelContainerID(), 0);
  // A protocol name is looked up per bus: the same text gives 2 for the serial channel above and 0
  // for Ethernet. A name that is not known gives 10 on Ethernet.
  EXPECT_EQ(tools[3].getProtocol(), 0);
  EXPECT_EQ(tools[4].getProtocol(), 10);
  EXPECT_EQ(tools[5].getProtocol(), 6);
  // One warning each for channels 5 and 6 of Serial.xml. They are still there after Eth.xml was
  // parsed, so a new file does not clear them.
  EXPECT_EQ(parser.getWarnings().size(), 2u);
}

// ---- index files, general and firmware configuration

TEST(ConfigurationFiles, GeneralTakesTheFirstGeneralElement) {
  TempDir dir;
  writeFile(dir.path() / "General.xml",
            doc("qdng:GeneralConfiguration",
                "<x><General name=\"attr\"><name>First</name></General></x>"
                "<General><name>Second</name><timeZone>TZ2</timeZone></General>"));
  ConfigXMLParser parser;
  ASSERT_TRUE(parser.parseConfigFile(dir.file("General.xml")));
  // The first element in document order wins even though it sits deeper than the second, and its
  // name attribute is ignored in favour of the child element.
  EXPECT_EQ(parser.getConfigurationName(), "First");
  // The first General element has no time zone, and the value of the second must not be mixed in.
  EXPECT_EQ(parser.getTimeZone(), "");
  // A folder named after the file is enough to read the general configuration.
  writeFile(dir.path() / "General.xml.d" / "x.xml", doc("qdng:GeneralConfiguration", "<General><name>N</name></General>"));
  ASSERT_TRUE(parser.parseConfigFile(dir.file("General.xml.d/x.xml")));
  EXPECT_EQ(parser.getConfigurationName(), "N");
  writeFile(dir.path() / "Other" / "General.xml", doc("qdng:Wrong", "<General><name>N</name></General>"));
  // The file name fits but the root does not, so the parse fails. The name "N" from the parse
  // before is cleared and does not linger as if it belonged to this file.
  EXPECT_FALSE(parser.parseConfigFile(dir.file("Other/General.xml")));
  EXPECT_EQ(parser.getConfigurationName(), "");
}

TEST(ConfigurationFiles, FirmwareVersionIsAChildElement) {
  TempDir dir;
  ConfigXMLParser parser;
  writeFile(dir.path() / "FirmwareConfiguration.xml", doc("qdng:Configuration", "<XSDVersion>2.0</XSDVersion>"));
  ASSERT_TRUE(parser.parseConfigFile(dir.file("FirmwareConfiguration.xml")));
  EXPECT_EQ(parser.getXSDVersion(), "2.0");
  // Written without doc() so that the version appears as an attribute alone, which does not count
  // as a version.
  writeFile(dir.path() / "FirmwareConfiguration.xml", "<qdng:Configuration XSDVersion=\"9\"/>");
  EXPECT_FALSE(parser.parseConfigFile(dir.file("FirmwareConfiguration.xml")));
  // A refused firmware file leaves the version of the last good one in place, unlike the
  // configuration name, which a refused General.xml clears.
  EXPECT_EQ(parser.getXSDVersion(), "2.0");
  writeFile(dir.path() / "FirmwareConfiguration.xml", doc("qdng:Other", "<XSDVersion>3</XSDVersion>"));
  EXPECT_FALSE(parser.parseConfigFile(dir.file("FirmwareConfiguration.xml")));
  EXPECT_EQ(parser.getXSDVersion(), "2.0");
}

TEST(ConfigurationFiles, IndexListsOnlyInstancesOfItsOwnRoot) {
  TempDir dir;
  ConfigXMLParser parser;
  // The entry itself is well formed; the root alone makes the list empty.
  writeFile(dir.path() / "a.xml", doc("qdng:Other", "<ConfigurationFile><instance>x</instance></ConfigurationFile>"));
  EXPECT_TRUE(parser.readConfigurationFileList(dir.file("a.xml")).empty());
  // A missing file gives an empty list just like an index without entries, so a caller has to look
  // at getLastError, which names the file, to tell them apart.
  EXPECT_TRUE(parser.readConfigurationFileList(dir.file("missing.xml")).empty());
  EXPECT_NE(parser.getLastError().find("missing.xml"), std::string::npos);
}

// ---- hostile input: every refusal is a clear error, never an exception

TEST(HostileInput, RefusedWithAClearError) {
  TempDir dir;
  std::string deep;
  // 100000 open tags are 300000 bytes with no end tag. The error expected below is about nesting
  // and not about malformed XML, so the depth limit has to strike before the parser reaches the
  // end of the text.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  // The last field is a fragment that must occur in the error text. Both entity cases expect
  // "document type": the declaration as such is refused, so no entity is expanded or looked up.
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"malformed", "<qdng:LIN><Channel></qdng:LIN>", "malformed XML"},
      {"truncated", "<qdng:LIN><Channel><channelID>1</chan", "malformed XML"},
      {"no root", "<!-- nothing -->", "no root"},
      {"empty", "", "empty file"},
      {"deep nesting", "<qdng:LIN>" + deep, "nest"},
      {"external entity",
       "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><qdng:LIN><Channel><name>&e;</name></Channel></qdng:LIN>",
       "document type"},
      {"entity expansion", "<!DOCTYPE x [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><qdng:LIN>&b;</qdng:LIN>",
       "document type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.path() / "LIN.xml", c.text);
    // A new parser for each case, so an error left from the case before cannot satisfy the search.
    ConfigXMLParser parser;
    // The nested macros check two things at once: the call must return at all, and it must return
    // false.
    EXPECT_NO_THROW(EXPECT_FALSE(parser.parseConfigFile(dir.file("LIN.xml"))));
    EXPECT_NE(parser.getLastError().find(c.error), std::string::npos) << parser.getLastError();
    EXPECT_TRUE(parser.getChannels().empty());
    // The other entry points read the file on their own and must refuse the same text in the same
    // quiet way.
    EXPECT_NO_THROW(EXPECT_FALSE(parser.readChannelMapping(dir.file("LIN.xml"))));
    EXPECT_NO_THROW(EXPECT_TRUE(parser.readConfigurationFileList(dir.file("LIN.xml")).empty()));
  }
}

TEST(HostileInput, OnlyRegularFilesOfBoundedSize) {
  TempDir dir;
  const std::string fifo = dir.file("fifo.xml");
  // Opening a pipe for reading normally blocks until a writer comes, and there is none. The kind
  // of file must therefore be found out without such a wait, or the test would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ConfigXMLParser parser;
  EXPECT_FALSE(parser.parseConfigFile(fifo));
  EXPECT_NE(parser.getLastError().find("not a regular file"), std::string::npos) << parser.getLastError();
  // A device that delivers zeros without end; a reader that simply went on to the end of the file
  // would not return.
  EXPECT_FALSE(parser.parseConfigFile("/dev/zero"));
  EXPECT_NE(parser.getLastError().find("not a regular file"), std::string::npos) << parser.getLastError();
  writeFile(dir.path() / "big.xml", "");
  // One byte above 16 MiB, 16777217 in all. Resizing sets the length without writing the content.
  fs::resize_file(dir.path() / "big.xml", (16u << 20) + 1);
  EXPECT_FALSE(parser.parseConfigFile(dir.file("big.xml")));
  EXPECT_NE(parser.getLastError().find("larger than"), std::string::npos) << parser.getLastError();
}

TEST(HostileInput, ArchiveEntriesAreCappedWhileRead) {
  TempDir dir;
  const std::string zip = dir.file("bomb.zip");
  std::string output;
  // 17 MiB of blanks inside a well-formed document compress to a few kilobytes; one entry
  // states no size at all (written as a stream), so the cap must hold while reading.
  ASSERT_EQ(runPython(dir,
                      "-c 'import sys, zipfile\n"
                      "body = b\"<qdng:LIN>\" + b\" \" * (17 << 20) + b\"</qdng:LIN>\"\n"
                      "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
                      "  z.writestr(\"etc/LIN.xml\", body)\n"
                      "  with z.open(\"etc/Serial.xml\", \"w\", force_zip64=True) as f: f.write(body)\n' '" +
                          zip + "'",
                      &output),
            0)
      << output;
  // The body is 17 << 20 = 17825792 blanks plus the tags, above the 16777216 of 16 MiB, and both
  // entries must fail for their size.
  for (const char* entry : {"/etc/LIN.xml", "/etc/Serial.xml"}) {
    ConfigXMLParser parser;
    EXPECT_FALSE(parser.parseConfigFile(zip + entry));
    EXPECT_NE(parser.getLastError().find("larger than"), std::string::npos) << parser.getLastError();
  }
  ConfigXMLParser parser;
  // Resolved, this path would name the entry etc/LIN.xml, which exists and is too large. The error
  // is "refused" and not "larger than", so the entry name is judged before anything is unpacked.
  EXPECT_FALSE(parser.parseConfigFile(zip + "/etc/../etc/LIN.xml"));
  EXPECT_NE(parser.getLastError().find("refused"), std::string::npos) << parser.getLastError();
}

}  // namespace
}  // namespace ConfigXMLParserTest
