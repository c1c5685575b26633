/*
 * Checks LoggerConfigInfo, which merges the files of one configuration into a channel table, spy
 * groups and single values. The first tests drive its steps one by one: naming, ordering, topping
 * up, renumbering and adding from channel ids. The later ones send whole configurations through
 * readFromPath, written by writeLayout as a folder or an archive, and read the log through
 * CapturedLog. Order is part of the result throughout: lists come by bus and sub-type, then as
 * filled, and config offsets act before firmware ids are added.
 */
#include "config/LoggerConfigInfo.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "common/ClientLogHandler.h"
#include "messages/core/BusTypeNames.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace LoggerConfigInfoTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

using configtest::ChannelRow;
using configtest::rowsOf;

// A spy group as "name pf: row row ...", so that a whole list compares in one line.
std::vector<std::string> groupsOf(const std::vector<ConfigXMLParser::EthernetSpyGroup>& groups) {
  // Example: a group Front with port forwarding and the channels 4 and 5 becomes "Front pf: 4/FL
  // 5/FR". Without port forwarding the "pf" is missing and the colon follows the name directly.
  std::vector<std::string> texts;
  for (const auto& group : groups) {
    std::string text = group.name + (group.portForwarding ? " pf:" : ":");
    for (const Channel& c : group.channels) text += " " + std::to_string(int{c.getIndex()}) + "/" + c.getNameText();
    texts.push_back(text);
  }
  return texts;
}

// The log lines written while it lives.
class CapturedLog {
 public:
  // The listener is a plain function without a context argument, so a static pointer leads it to
  // this object. It is set before the listener is added, so that no line is lost, and there may be
  // one such object at a time. The destructor goes the opposite way.
  CapturedLog() {
    current_ = &lines;
    ClientLogHandler::addLogListener(&CapturedLog::take);
  }
  ~CapturedLog() {
    ClientLogHandler::removeLogListener(&CapturedLog::take);
    current_ = nullptr;
  }
  // Whether a line holds every one of the pieces.
  bool has(std::initializer_list<const char*> pieces) const {
    // The pieces must meet in one line, in whatever order; pieces spread over several lines do not
    // count.
    for (const std::string& line : lines) {
      bool all = true;
      for (const char* piece : pieces) all = all && line.find(piece) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }
  std::vector<std::string> lines;

 private:
  // The null check drops a line that arrives while no object is capturing. The text is copied into
  // a string at once, so the caller's buffer need not last.
  static void take(const char* line) {
    if (current_) current_->push_back(line);
  }
  static inline std::vector<std::string>* current_ = nullptr;
};

// The shared whole configuration with a spy-group file and a richer FPGA layout: config offsets,
// firmware channel ids for CAN, FlexRay and MII. General.xml is listed by both index files.
std::map<std::string, std::string> summaryFiles() {
  using configtest::configDocument;
  std::map<std::string, std::string> files = configtest::wholeConfigurationFiles();
  std::string device = files["DeviceConfiguration.xml"];
  // Inserts before the last closing tag, so the new file becomes the last one listed. It relies on
  // the shared text containing that tag: otherwise rfind gives npos and insert throws.
  device.insert(device.rfind("</qdng:Configuration>"),
                "<ConfigurationFile><instance>Spy.xml</instance></ConfigurationFile>");
  files["DeviceConfiguration.xml"] = device;
  // "/General.xml" with its leading slash names the same file that the device index lists, so the
  // reader has to cope with a file met twice.
  files["FirmwareConfiguration.xml"] =
      configDocument("qdng:Configuration",
                     "<XSDVersion>3.1</XSDVersion>"
                     "<ConfigurationFile><instance>FPGA.xml</instance></ConfigurationFile>"
                     "<ConfigurationFile><instance>Ethernet.xml</instance></ConfigurationFile>"
                     "<ConfigurationFile><instance>/General.xml</instance></ConfigurationFile>");
  // Spy channel 4 occurs here and again among the EthernetSpy ids of FPGA.xml, which shows that a
  // channel from a file is not added a second time.
  files["Spy.xml"] = configDocument(
      "qdng:EthernetSpy",
      "<EthernetSpyGroup><name>Front</name><portForwarding>true</portForwarding>"
      "<EthernetSpyChannel><channelID>4</channelID><name>FL</name></EthernetSpyChannel>"
      "<EthernetSpyChannel><channelID>5</channelID><name>FR</name></EthernetSpyChannel></EthernetSpyGroup>");
  // The offset of 4 turns CAN index 1 into 5, so id 5 finds its channel already there and id 2
  // does not. EthernetSpy ids 0 and 1 are new and become a link group.
  files["FPGA.xml"] = configDocument("qdng:FPGA",
                                     "<HighSpeedCAN><configOffset>4</configOffset><channels>5 2</channels></HighSpeedCAN>"
                                     "<FlexRay><channels>0 1</channels></FlexRay>"
                                     "<EthernetSpy><channels>0 1 4</channels></EthernetSpy>");
  return files;
}

// Where a configuration's files are: a folder, or an archive with its index files and listed
// files under these prefixes.
struct Layout {
  const char* label;
  bool archive;
  // Put before the names of DeviceConfiguration.xml and FirmwareConfiguration.xml; filePrefix goes
  // before the others. In a folder layout they must not begin with a slash, since joining a path
  // with an absolute one discards what stands before it.
  const char* indexPrefix;
  const char* filePrefix;
};

// Tests pick entries by position, namely 0, 1 and 3, so new layouts belong at the end.
const Layout kLayouts[] = {
    {"etc folder", false, "", ""},
    {"folder above etc", false, "etc/", "etc/"},
    {"archive, index files at the root, files under etc/", true, "", "etc/"},
    {"archive as downloaded, everything under /etc/", true, "/etc/", "/etc/"},
    {"archive, everything under etc/", true, "etc/", "etc/"},
    {"archive, index files at /, files at /etc/", true, "/", "/etc/"},
};

// Writes the files in that layout below dir and answers the path to read. `extra` goes in as
// named, beside the layout (for names outside the configuration).
std::string writeLayout(const TempDir& dir, const Layout& layout, const std::map<std::string, std::string>& files,
                        const std::map<std::string, std::string>& extra = {}) {
  std::map<std::string, std::string> entries;
  for (const auto& [name, text] : files) {
    const bool index = name == "DeviceConfiguration.xml" || name == "FirmwareConfiguration.xml";
    // With the third layout DeviceConfiguration.xml stays at the root, while QLX.xml becomes
    // "etc/QLX.xml".
    entries[(index ? layout.indexPrefix : layout.filePrefix) + name] = text;
  }
  // Comes last, so an extra entry replaces a file of the same name.
  for (const auto& [name, text] : extra) entries[name] = text;
  if (layout.archive) {
    const std::string zip = dir.file("config.zip");
    EXPECT_TRUE(testsupport::writeArchiveWithLibarchive(zip, "zip", "", entries));
    return zip;
  }
  // An extra name such as "../outside/HighSpeedCAN.xml" climbs out of cfg and lands beside it. In
  // an archive the same text stays as the entry name.
  for (const auto& [name, text] : entries) writeFile(dir.path() / "cfg" / name, text);
  return dir.file("cfg");
}

TEST(LoggerConfigInfo, ChannelNamesFromTheChannelIdTable) {
  struct Case {
    int32_t bus;
    int32_t subType;
    uint8_t id;
    const char* name;
  };
  // Ids count from 0 and names from 1, so CAN id 255 is "CAN-HS-256". Two FlexRay ids share a
  // number: id / 2 + 1, with A for even and B for odd, so 3 is "2B" and 255 is "128B". CAN
  // sub-type 7 is named LS, 0 and 6 HS. MOST25 and CCP/XCP get no name.
  const Case cases[] = {
      {BUSID_CAN, 0, 0, "CAN-HS-1"},       {BUSID_CAN, 7, 1, "CAN-LS-2"},       {BUSID_CAN, 6, 2, "CAN-HS-3"},
      {BUSID_SERIAL, 0, 0, "Serial-1"},    {BUSID_FLEXRAY, 0, 0, "FlexRay-1A"}, {BUSID_FLEXRAY, 0, 1, "FlexRay-1B"},
      {BUSID_FLEXRAY, 0, 2, "FlexRay-2A"}, {BUSID_FLEXRAY, 0, 3, "FlexRay-2B"}, {BUSID_LIN, 0, 4, "LIN-5"},
      {BUSID_ETHERNET, 0, 0, "Ethernet-1"}, {BUSID_CAMERA, 0, 1, "Camera-2"},   {BUSID_ANALOG, 8, 0, "Analog-1"},
      {BUSID_GPIO, 0, 2, "DigitalIn-3"},   {BUSID_GPS, 0, 0, "1"},              {BUSID_MII, 0, 2, "EthernetSpy-3"},
      {BUSID_MOST25, 0, 0, ""},            {BUSID_CCP_XCP, 0, 0, ""},           {BUSID_CAN, 0, 255, "CAN-HS-256"},
      {BUSID_FLEXRAY, 0, 255, "FlexRay-128B"},
  };
  // The id is widened for the message, as a uint8_t would be streamed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(LoggerConfigInfo::makeChannelName(c.bus, c.subType, c.id), c.name) << c.bus << "/" << unsigned{c.id};
}

TEST(LoggerConfigInfo, ChannelListIsInKeyOrderThenFileOrder) {
  LoggerConfigInfo info;
  // LIN goes in first and must come out last, since the lists are ordered by key. HS4 stays before
  // HS1: within one list nothing is sorted by index.
  info.addFileChannels({Channel(BUSID_LIN, 1, 0, "LIN-2"), Channel(BUSID_CAN, 3, 6, "HS4"),
                        Channel(BUSID_CAN, 0, 6, "HS1"), Channel(BUSID_CAN, 1, 7, "LS2")});
  std::vector<std::string> names;
  for (const Channel& c : info.getChannelList()) names.push_back(c.getNameText());
  EXPECT_EQ(names, (std::vector<std::string>{"HS4", "HS1", "LS2", "LIN-2"}));
  EXPECT_TRUE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 6), 3));
  // Index 3 exists in the list of sub-type 6 alone; the lookup must not look across sub-types.
  EXPECT_FALSE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 7), 3));
  // The key is bus × 256 + sub-type, so CAN sub-types 6 and 7 are the neighbours 262 and 263.
  EXPECT_EQ(LoggerConfigInfo::channelListKey(BUSID_MOST150, 0), 8 * 256);
}

TEST(LoggerConfigInfo, CcpXcpConfigurationIsToppedUpToFourChannels) {
  struct Case {
    std::vector<uint8_t> devices;
    std::vector<uint8_t> placeholders;
  };
  // Placeholders take the lowest free indices until there are four channels in total. Devices 0, 5
  // and 7 need one more and get index 1; with five devices nothing is added, although 0 to 3 are
  // all free.
  const Case cases[] = {
      {{0, 2}, {1, 3}}, {{0, 5, 7}, {1}}, {{0, 1, 2, 3}, {}}, {{}, {0, 1, 2, 3}}, {{9, 8, 7, 6, 5}, {}},
  };
  for (const Case& c : cases) {
    LoggerConfigInfo info;
    std::vector<Channel> devices;
    for (uint8_t index : c.devices) devices.emplace_back(BUSID_CCP_XCP, index, 0, "ECU");
    // The devices enter the table first; addCcpXcpChannels then gets the same list and adds just
    // the placeholders.
    info.addFileChannels(devices);
    info.addCcpXcpChannels(devices);
    std::vector<uint8_t> placeholders;
    // Devices are called "ECU" here, so an empty name marks a placeholder.
    for (const Channel& channel : info.getChannelList())
      if (channel.getNameText().empty()) placeholders.push_back(channel.getIndex());
    EXPECT_EQ(placeholders, c.placeholders);
  }
}

// The FPGA file's config offsets renumber CAN channels one id at a time, each on the list as
// the previous id left it.
TEST(LoggerConfigInfo, ConfigOffsetsRenumberOneChannelPerId) {
  struct Case {
    const char* label;
    std::vector<uint8_t> indices;  // CAN channels of sub-type 6, in list order
    uint8_t offset;
    std::vector<uint8_t> ids;
    std::vector<uint8_t> expected;  // indices afterwards, in list order
  };
  // An id matches the first channel whose index plus the offset equals it; that channel takes the
  // id as its index and goes to the end. For index 1, offset 4 and ids 5 and 9: 1 + 4 = 5 gives 5,
  // then 5 + 4 = 9 gives 9. The sum is not cut to a byte: 255 + 1 is 256 and does not match id 0.
  const std::vector<Case> cases = {
      {"one channel moved twice", {1}, 4, {5, 9}, {9}},
      {"only the first match moves, to the end", {2, 1, 2}, 1, {3}, {1, 2, 3}},
      {"no match changes nothing", {0, 1}, 4, {2, 3}, {0, 1}},
      {"no wrap at 256", {255}, 1, {0}, {255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoggerConfigInfo info;
    std::vector<Channel> channels;
    for (uint8_t index : c.indices) channels.emplace_back(BUSID_CAN, index, 6, "HS");
    info.addFileChannels(channels);
    info.addFileChannels({Channel(BUSID_CAN, 1, 7, "LS")});  // another sub-type: untouched
    info.applyConfigOffset(6, c.offset, c.ids);
    // A sub-type without a list must be passed over; the sub-type 6 channels may not be moved
    // again by it.
    info.applyConfigOffset(0, c.offset, c.ids);  // no list for that sub-type
    std::vector<uint8_t> indices;
    for (const Channel& channel : info.getChannelList())
      if (channel.getSubKind() == 6) indices.push_back(channel.getIndex());
    EXPECT_EQ(indices, c.expected);
    // The LS channel has index 1, which the first case would move if sub-types were mixed up.
    EXPECT_TRUE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 7), 1));
  }
}

TEST(LoggerConfigInfo, ChannelIdTableAddsWhatTheFilesLack) {
  LoggerConfigInfo info;
  info.addFileChannels({Channel(BUSID_CAN, 1, 6, "from file")});
  // Index 1 is there from the file and keeps its name; the doubled id 2 is added once.
  info.addChannelsFromChannelIds(BUSID_CAN, 6, {0, 1, 2, 2});
  // One MOST id stands for several entries: sub-types 1, 3 and 4 for MOST150, 1 and 3 for MOST25.
  // They match what the interface elements yield when parsed from a file.
  info.addChannelsFromChannelIds(BUSID_MOST150, 0, {0});
  info.addChannelsFromChannelIds(BUSID_MOST25, 0, {1});
  info.addChannelsFromChannelIds(BUSID_FLEXRAY, 0, {3});
  std::vector<std::string> seen;
  for (const Channel& c : info.getChannelList())
    seen.push_back(std::to_string(int{c.getChannelType()}) + "/" + std::to_string(int{c.getIndex()}) + "/" +
                   std::to_string(c.getSubKind()) + " " + c.getNameText());
  EXPECT_EQ(seen, (std::vector<std::string>{"1/1/6 from file", "1/0/6 CAN-HS-1", "1/2/6 CAN-HS-3", "3/1/1 ",
                                            "3/1/3 ", "4/3/0 FlexRay-2B", "8/0/1 ", "8/0/3 ", "8/0/4 "}));
}

// Whatever the path holds, the caller gets an answer and no exception.
TEST(LoggerConfigInfo, UnreadablePathsGiveFalseAndAnEmptyTable) {
  TempDir dir;
  writeFile(dir.path() / "text.zip", "no archive");
  writeFile(dir.path() / "empty" / "General.xml", "<x/>");
  // A missing path, a file that is no archive, a folder without index files and an empty path.
  for (const std::string& path : {dir.file("missing"), dir.file("text.zip"), dir.file("empty"), std::string()}) {
    LoggerConfigInfo info;
    // Put in beforehand to show that a failed read also empties the table and leaves no channels
    // of an earlier configuration.
    info.addFileChannels({Channel(BUSID_CAN, 0, 6, "HS1")});
    EXPECT_FALSE(info.readFromPath(path)) << path;
    EXPECT_TRUE(info.getChannelList().empty()) << path;
  }
}

TEST(LoggerConfigInfo, MiiIdsPairIntoLinkGroups) {
  struct Case {
    std::vector<uint8_t> ids;
    std::vector<std::string> groups;
  };
  // The link number is id / 2 + 1: ids 0 and 1 form Link-1, 2 and 3 Link-2, and 4 opens Link-3.
  // The repeated 4 appears once in its group.
  const Case cases[] = {
      {{0, 1, 2, 3}, {"Link-1 pf: 0/EthernetSpy-1 1/EthernetSpy-2", "Link-2 pf: 2/EthernetSpy-3 3/EthernetSpy-4"}},
      // An odd id with no group yet opens its pair's group.
      {{1, 2, 3}, {"Link-1 pf: 1/EthernetSpy-2", "Link-2 pf: 2/EthernetSpy-3 3/EthernetSpy-4"}},
      {{4, 4}, {"Link-3 pf: 4/EthernetSpy-5"}},
  };
  for (const Case& c : cases) {
    LoggerConfigInfo info;
    info.addChannelsFromChannelIds(BUSID_MII, 0, c.ids);
    EXPECT_EQ(groupsOf(info.getEthernetSpyGroups()), c.groups);
  }
}

// ---- a whole configuration through readFromPath

TEST(LoggerConfigInfoRead, WholeConfigurationInEveryLayout) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.label);
    // A new folder for each layout, so that files of the one before cannot be found by mistake.
    TempDir dir;
    const std::string path = writeLayout(dir, layout, summaryFiles());
    LoggerConfigInfo info;
    CapturedLog log;
    ASSERT_TRUE(info.readFromPath(path)) << log.text();
    // Key order (bus × 256 + sub-type), then file order; the config offset moved HS2 from
    // index 1 to 5 and to the end, so the firmware id 5 adds nothing and id 2 adds CAN-HS-3.
    EXPECT_EQ(rowsOf(info.getChannelList()),
              (std::vector<ChannelRow>{{1, 0, 6, "HS1"},
                                       {1, 5, 6, "HS2"},
                                       {1, 2, 6, "CAN-HS-3"},
                                       {2, 2, 0, "Tool"},
                                       {4, 0, 0, "FlexRay-1A"},
                                       {4, 1, 0, "FlexRay-1B"},
                                       {6, 100, 0, "Port #1"},
                                       {11, 5, 0, ""},
                                       {11, 0, 0, ""},
                                       {11, 1, 0, ""},
                                       {11, 2, 0, ""},
                                       {19, 4, 0, "FL"},
                                       {19, 5, 0, "FR"},
                                       {19, 0, 0, "EthernetSpy-1"},
                                       {19, 1, 0, "EthernetSpy-2"}}));
    // Ids 0 and 1 open Link-1. Id 4 is already known as FL from Spy.xml, so it opens no Link-3.
    EXPECT_EQ(groupsOf(info.getEthernetSpyGroups()),
              (std::vector<std::string>{"Front pf: 4/FL 5/FR", "Link-1 pf: 0/EthernetSpy-1 1/EthernetSpy-2"}));
    ASSERT_EQ(info.getTesttoolsChannelList().size(), 1u);
    EXPECT_EQ(info.getTesttoolsChannelList()[0].getContainerID(), 7);
    EXPECT_EQ(info.getTesttoolsChannelList()[0].getProtocol(), 1);
    EXPECT_EQ(info.getChannelStartOffsets().getCANOffset(), 9);
    EXPECT_EQ(info.getChannelStartOffsets().getLINOffset(), 1);
    EXPECT_EQ(info.getQLXName(), "Cluster A");
    ChannelMapping::Entry entry{};
    ASSERT_TRUE(info.getChannelMapping().findMapping(BUSID_CAN, 1, entry));
    EXPECT_EQ(entry.target, 4);
    EXPECT_EQ(info.getTimeZone(), "XXX-1YYY-2");
    EXPECT_EQ(info.getConfigurationName(), "Bench car");
    EXPECT_EQ(info.getEcuByteOrders(), (std::map<uint8_t, bool>{{5, true}}));
    // General.xml is listed twice in these files, and that must not lead to a warning either.
    EXPECT_FALSE(log.has({"WARNING"})) << log.text();
  }
}

// A second read empties the channel table, test tools and spy groups; what the new
// configuration has no file for keeps its value.
TEST(LoggerConfigInfoRead, ReadAgainReplacesChannelsAndKeepsWhatIsNotRead) {
  TempDir first;
  TempDir second;
  std::map<std::string, std::string> small = configtest::wholeConfigurationFiles();
  // The new index lists a single file. The others are still written beside it, so this also shows
  // that a file that is not listed is not read.
  small["DeviceConfiguration.xml"] = configtest::configDocument(
      "qdng:Configuration", "<ConfigurationFile><instance>HighSpeedCAN.xml</instance></ConfigurationFile>");
  // A configuration without the firmware index must still be read successfully.
  small.erase("FirmwareConfiguration.xml");
  LoggerConfigInfo info;
  ASSERT_TRUE(info.readFromPath(writeLayout(first, kLayouts[0], summaryFiles())));
  ASSERT_TRUE(info.readFromPath(writeLayout(second, kLayouts[3], small)));
  // HS2 is back at index 1: no FPGA layout was read this time, so no config offset applies and no
  // firmware ids are added. There are no CCP/XCP placeholders either, as that file is not listed.
  EXPECT_EQ(rowsOf(info.getChannelList()), (std::vector<ChannelRow>{{1, 0, 6, "HS1"}, {1, 1, 6, "HS2"}}));
  EXPECT_TRUE(info.getEthernetSpyGroups().empty());
  EXPECT_TRUE(info.getTesttoolsChannelList().empty());
  // The byte orders belong to the channels of the earlier read and are emptied along with them,
  // while the values below stay.
  EXPECT_TRUE(info.getEcuByteOrders().empty());
  EXPECT_EQ(info.getQLXName(), "Cluster A");
  EXPECT_EQ(info.getTimeZone(), "XXX-1YYY-2");
  EXPECT_EQ(info.getConfigurationName(), "Bench car");
  EXPECT_EQ(info.getChannelStartOffsets().getCANOffset(), 9);
}

// Hostile files cost only themselves: each is logged and skipped, the rest is read, nothing
// outside the configuration is opened and no exception leaves readFromPath.
TEST(LoggerConfigInfoRead, HostileFilesAreLoggedAndSkipped) {
  std::string deep = "<qdng:LIN>";
  for (int i = 0; i < 100000; ++i) deep += "<Channel>";
  // The parser takes a quote as part of an element name, where a scan of the bytes would see an
  // attribute value run on to the next quote: 60000 levels in 420 kilobytes.
  std::string quoted = "<qdng:LowSpeedCAN><x\">";
  for (int i = 0; i < 60000; ++i) quoted += "<a>";
  for (int i = 0; i < 60000; ++i) quoted += "</a>";
  quoted += "</x\"></qdng:LowSpeedCAN>";
  std::map<std::string, std::string> files = summaryFiles();
  // The Channel element is not closed, so the file is refused as a whole and the channel before
  // the error is not kept.
  files["Serial.xml"] = "<qdng:Serial><Channel><channelID>2</channelID></qdng:Serial>";
  files["LIN.xml"] = deep;
  files["LowSpeedCAN.xml"] = quoted;
  // Without a readable firmware index FPGA.xml and Ethernet.xml are not reached, so the expected
  // rows show HS2 at index 1 and no Ethernet port.
  files["FirmwareConfiguration.xml"] = "<qdng:Configuration><ConfigurationFile>";
  std::string device = files["DeviceConfiguration.xml"];
  device.insert(device.rfind("</qdng:Configuration>"),
                "<ConfigurationFile><instance>LIN.xml</instance></ConfigurationFile>"
                "<ConfigurationFile><instance>LowSpeedCAN.xml</instance></ConfigurationFile>"
                "<ConfigurationFile><instance>../outside/HighSpeedCAN.xml</instance></ConfigurationFile>"
                "<ConfigurationFile><instance>/dev/zero</instance></ConfigurationFile>");
  files["DeviceConfiguration.xml"] = device;
  // A valid file with a channel of its own: were it opened, "Outside" would appear among the rows.
  const std::string outside =
      configtest::configDocument("qdng:HighSpeedCAN", "<Channel><channelID>9</channelID><name>Outside</name></Channel>");
  for (const Layout& layout : {kLayouts[0], kLayouts[3]}) {
    SCOPED_TRACE(layout.label);
    TempDir dir;
    // The target really exists, so the name must be refused for where it leads and not because
    // nothing is there.
    writeFile(dir.path() / "outside" / "HighSpeedCAN.xml", outside);
    const std::string path = writeLayout(dir, layout, files, {{"../outside/HighSpeedCAN.xml", outside}});
    LoggerConfigInfo info;
    CapturedLog log;
    // The read as a whole succeeds, although several of the listed files fail.
    EXPECT_NO_THROW(EXPECT_TRUE(info.readFromPath(path)));
    // No FPGA layout (its index file is malformed), no serial channel, nothing from outside.
    EXPECT_EQ(rowsOf(info.getChannelList()), (std::vector<ChannelRow>{{1, 0, 6, "HS1"},
                                                                      {1, 1, 6, "HS2"},
                                                                      {11, 5, 0, ""},
                                                                      {11, 0, 0, ""},
                                                                      {11, 1, 0, ""},
                                                                      {11, 2, 0, ""},
                                                                      {19, 4, 0, "FL"},
                                                                      {19, 5, 0, "FR"}}));
    EXPECT_EQ(info.getTimeZone(), "XXX-1YYY-2");
    EXPECT_EQ(info.getQLXName(), "Cluster A");
    // The test tool went with Serial.xml, which is skipped whole.
    EXPECT_TRUE(info.getTesttoolsChannelList().empty());
    EXPECT_TRUE(log.has({"FirmwareConfiguration.xml", "malformed"})) << log.text();
    EXPECT_TRUE(log.has({"Serial.xml", "malformed", "skipped"})) << log.text();
    EXPECT_TRUE(log.has({"LIN.xml", "nest", "skipped"})) << log.text();
    EXPECT_TRUE(log.has({"LowSpeedCAN.xml", "nested deeper than 256 levels", "skipped"})) << log.text();
    // Here the reason matters as well as the name: a "no such file" would not do.
    EXPECT_TRUE(log.has({"../outside/HighSpeedCAN.xml", "refused"})) << log.text();
    EXPECT_TRUE(log.has({"/dev/zero"})) << log.text();
  }
}

// One archive entry that cannot be read (the first of the files, in the order they are read)
// costs only its own file: the configuration reads as a folder that lacks that file.
TEST(LoggerConfigInfoRead, ADamagedArchiveEntryCostsOnlyItsFile) {
  TempDir dir;
  const std::map<std::string, std::string> files = summaryFiles();
  const std::string folder = writeLayout(dir, kLayouts[1], files);
  LoggerConfigInfo expected;
  {
    // This folder is needed just for the one read; the result compared later is held in expected.
    TempDir without;
    std::map<std::string, std::string> lacking = files;
    // The index still lists the file, so this read meets a listed file that is missing, the case a
    // damaged entry has to equal.
    lacking.erase("CCPXCPConfiguration.xml");
    ASSERT_TRUE(expected.readFromPath(writeLayout(without, kLayouts[1], lacking)));
  }
  // Guards the comparisons below, which two empty lists would pass as well.
  ASSERT_FALSE(expected.getChannelList().empty());
  // Without the variable the script is looked for relative to the working directory, which must
  // then be the source root.
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  for (const char* kind : {"crc", "password", "truncated", "method"}) {
    SCOPED_TRACE(kind);
    const std::string zip = dir.file(std::string(kind) + ".zip");
    std::string output;
    // The same complete folder is packed again for each kind of damage, so the archives differ in
    // just the way the one entry is broken.
    ASSERT_EQ(testsupport::runPython(dir, "'" + std::string(root ? root : ".") + "/tests/config/hostile_zips.py' damaged '" +
                                              zip + "' " + kind + " etc/CCPXCPConfiguration.xml '" + folder + "'",
                                     &output),
              0)
        << output;
    LoggerConfigInfo info;
    CapturedLog log;
    // The damaged entry must not end the walk through the archive: the entries behind it are still
    // read, as the equal channel list and the QLX name show.
    EXPECT_TRUE(info.readFromPath(zip));
    EXPECT_EQ(rowsOf(info.getChannelList()), rowsOf(expected.getChannelList()));
    EXPECT_EQ(groupsOf(info.getEthernetSpyGroups()), groupsOf(expected.getEthernetSpyGroups()));
    EXPECT_EQ(info.getQLXName(), "Cluster A");
    // The log names the entry with its folder, so the loss can be traced to one file.
    EXPECT_TRUE(log.has({"etc/CCPXCPConfiguration.xml"})) << log.text();
  }
}

}  // namespace
}  // namespace LoggerConfigInfoTest
