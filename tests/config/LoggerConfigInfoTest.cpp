#include "config/LoggerConfigInfo.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/BusTypeNames.h"
#include "support/TempDir.h"

namespace LoggerConfigInfoTest {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;

TEST(LoggerConfigInfo, ChannelNamesFromTheChannelIdTable) {
  struct Case {
    int32_t bus;
    int32_t subType;
    uint8_t id;
    const char* name;
  };
  const Case cases[] = {
      {BUSID_CAN, 0, 0, "CAN-HS-1"},       {BUSID_CAN, 7, 1, "CAN-LS-2"},       {BUSID_CAN, 6, 2, "CAN-HS-3"},
      {BUSID_SERIAL, 0, 0, "Serial-1"},    {BUSID_FLEXRAY, 0, 0, "FlexRay-1A"}, {BUSID_FLEXRAY, 0, 1, "FlexRay-1B"},
      {BUSID_FLEXRAY, 0, 2, "FlexRay-2A"}, {BUSID_FLEXRAY, 0, 3, "FlexRay-2B"}, {BUSID_LIN, 0, 4, "LIN-5"},
      {BUSID_ETHERNET, 0, 0, "Ethernet-1"}, {BUSID_CAMERA, 0, 1, "Camera-2"},   {BUSID_ANALOG, 8, 0, "Analog-1"},
      {BUSID_GPIO, 0, 2, "DigitalIn-3"},   {BUSID_GPS, 0, 0, "1"},              {BUSID_MII, 0, 2, "EthernetSpy-3"},
      {BUSID_MOST25, 0, 0, ""},            {BUSID_CCP_XCP, 0, 0, ""},           {BUSID_CAN, 0, 255, "CAN-HS-256"},
      {BUSID_FLEXRAY, 0, 255, "FlexRay-128B"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoggerConfigInfo::makeChannelName(c.bus, c.subType, c.id), c.name) << c.bus << "/" << unsigned{c.id};
}

TEST(LoggerConfigInfo, ChannelListIsInKeyOrderThenFileOrder) {
  LoggerConfigInfo info;
  info.addFileChannels({Channel(BUSID_LIN, 1, 0, "LIN-2"), Channel(BUSID_CAN, 3, 6, "HS4"),
                        Channel(BUSID_CAN, 0, 6, "HS1"), Channel(BUSID_CAN, 1, 7, "LS2")});
  std::vector<std::string> names;
  for (const Channel& c : info.getChannelList()) names.push_back(c.getNameText());
  EXPECT_EQ(names, (std::vector<std::string>{"HS4", "HS1", "LS2", "LIN-2"}));
  EXPECT_TRUE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 6), 3));
  EXPECT_FALSE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 7), 3));
  EXPECT_EQ(LoggerConfigInfo::channelListKey(BUSID_MOST150, 0), 8 * 256);
}

TEST(LoggerConfigInfo, CcpXcpConfigurationIsToppedUpToFourChannels) {
  struct Case {
    std::vector<uint8_t> devices;
    std::vector<uint8_t> placeholders;
  };
  const Case cases[] = {
      {{0, 2}, {1, 3}}, {{0, 5, 7}, {1}}, {{0, 1, 2, 3}, {}}, {{}, {0, 1, 2, 3}}, {{9, 8, 7, 6, 5}, {}},
  };
  for (const Case& c : cases) {
    LoggerConfigInfo info;
    std::vector<Channel> devices;
    for (uint8_t index : c.devices) devices.emplace_back(BUSID_CCP_XCP, index, 0, "ECU");
    info.addFileChannels(devices);
    info.addCcpXcpChannels(devices);
    std::vector<uint8_t> placeholders;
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
    info.applyConfigOffset(0, c.offset, c.ids);  // no list for that sub-type
    std::vector<uint8_t> indices;
    for (const Channel& channel : info.getChannelList())
      if (channel.getSubKind() == 6) indices.push_back(channel.getIndex());
    EXPECT_EQ(indices, c.expected);
    EXPECT_TRUE(info.hasChannelIndex(LoggerConfigInfo::channelListKey(BUSID_CAN, 7), 1));
  }
}

TEST(LoggerConfigInfo, ChannelIdTableAddsWhatTheFilesLack) {
  LoggerConfigInfo info;
  info.addFileChannels({Channel(BUSID_CAN, 1, 6, "from file")});
  info.addChannelsFromChannelIds(BUSID_CAN, 6, {0, 1, 2, 2});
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
  for (const std::string& path : {dir.file("missing"), dir.file("text.zip"), dir.file("empty"), std::string()}) {
    LoggerConfigInfo info;
    info.addFileChannels({Channel(BUSID_CAN, 0, 6, "HS1")});
    EXPECT_FALSE(info.readFromPath(path)) << path;
    EXPECT_TRUE(info.getChannelList().empty()) << path;
  }
}

}  // namespace
}  // namespace LoggerConfigInfoTest
