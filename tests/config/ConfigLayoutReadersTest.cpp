/*
 * Feeds small XML files to ConfigXMLParser and checks the channel ids, offsets, Ethernet kinds,
 * mappings and start offsets it collects. Each test writes its text into a temporary folder, calls
 * the read method for that kind of document and looks at the results through the getters. The
 * parser object keeps its state between reads, so a second file within a test adds to or
 * overwrites what the first one left, and several checks depend on that order. Much of the input
 * is irregular on purpose, to pin down how blanks, overflow, nesting and letter case are treated.
 */
#include <gtest/gtest.h>

#include "config/ConfigXMLParser.h"
#include "messages/core/ChannelKey.h"
#include "support/TempDir.h"

namespace ConfigLayoutReadersTest {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;

// The prefix in a root such as "qdng:FPGA" is not bound to any namespace here, so these tests need
// a parser that takes it as part of the name.
std::string doc(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<" + root + ">" + body + "</" + root + ">";
}

uint64_t key(int bus, int subtype) { return static_cast<uint64_t>(makeChannelKey(bus, static_cast<uint8_t>(subtype), 0)); }

// An unknown key and a key with an empty list both give an empty vector. Where the difference
// matters, the tests ask count() on the map.
std::vector<uint8_t> idsOf(const ConfigXMLParser& parser, int bus, int subtype) {
  const auto found = parser.getChannelIdsForBus().find(key(bus, subtype));
  return found == parser.getChannelIdsForBus().end() ? std::vector<uint8_t>{} : found->second.channelIds;
}

class LayoutReaders : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    writeFile(dir_.path() / name, text);
    return dir_.file(name);
  }
  TempDir dir_;
  ConfigXMLParser parser_;
};

TEST_F(LayoutReaders, FpgaChannelIdsAndConfigOffsets) {
  const std::string fpga =
      write("FPGA.xml", doc("qdng:FPGA",
                            "<HighSpeedCAN><configOffset>4</configOffset><channels>0 1 2</channels></HighSpeedCAN>"
                            "<LowSpeedCAN><channels>3  5</channels></LowSpeedCAN>"
                            "<MultiTransceiverCAN><configOffset>2</configOffset></MultiTransceiverCAN>"
                            "<MOST25><socketRange><channels>7</channels></socketRange></MOST25>"
                            "<MOST150><channels>1</channels><socketRange><channels>9</channels></socketRange></MOST150>"
                            "<Serial><channels>300 </channels></Serial>"
                            "<LIN><channels>1 4294967297 2</channels></LIN>"
                            "<Analog><channels></channels></Analog>"));
  ASSERT_TRUE(parser_.parseConfigFile(fpga)) << parser_.getLastError();
  EXPECT_EQ(idsOf(parser_, 1, 6), (std::vector<uint8_t>{0, 1, 2}));
  // The double blank in "3  5" yields an empty piece that is read as 0.
  EXPECT_EQ(idsOf(parser_, 1, 7), (std::vector<uint8_t>{3, 0, 5}));
  EXPECT_EQ(idsOf(parser_, 3, 1), (std::vector<uint8_t>{7}));
  // For MOST150 the direct channel list is taken and the 9 inside socketRange is not, whereas
  // MOST25 takes its 7 from there.
  EXPECT_EQ(idsOf(parser_, 8, 1), (std::vector<uint8_t>{1}));
  // 300 does not fit in eight bits and is stored as 300 - 256 = 44. The trailing blank adds no
  // entry.
  EXPECT_EQ(idsOf(parser_, 2, 0), (std::vector<uint8_t>{44}));
  // 4294967297 is 2^32 + 1. It is left out rather than wrapped to 1, and its neighbours are kept.
  EXPECT_EQ(idsOf(parser_, 5, 0), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(parser_.getWarnings().size(), 1u);
  // An empty channels element still creates the entry, just without ids.
  ASSERT_EQ(parser_.getChannelIdsForBus().count(key(10, 8)), 1u);
  EXPECT_TRUE(idsOf(parser_, 10, 8).empty());
  EXPECT_EQ(parser_.getChannelIdsForBus().count(key(1, 0)), 0u);
  // Two elements carry a configOffset, but the one without channels gives no record; LowSpeedCAN,
  // with channels and no offset, gives none either.
  ASSERT_EQ(parser_.getConfigOffsets().size(), 1u);
  EXPECT_EQ(parser_.getConfigOffsets()[0].subtype, BUSSUBTYPE_HIGH_SPEED);
  EXPECT_EQ(parser_.getConfigOffsets()[0].configOffset, 4);
  EXPECT_EQ(parser_.getConfigOffsets()[0].channels, (std::vector<uint8_t>{0, 1, 2}));
  // A second read appends.
  ASSERT_TRUE(parser_.parseConfigFile(fpga));
  EXPECT_EQ(idsOf(parser_, 1, 6), (std::vector<uint8_t>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(parser_.getConfigOffsets().size(), 2u);
  // An FPGA document without any of the twelve children still counts as read.
  ConfigXMLParser empty;
  EXPECT_TRUE(empty.parseConfigFile(write("Empty.xml", doc("qdng:FPGA", "<Other/>"))));
  EXPECT_TRUE(empty.getChannelIdsForBus().empty());
}

TEST_F(LayoutReaders, EthernetConfigurationKinds) {
  ASSERT_TRUE(parser_.readEthernetConfiguration(
      write("E1.xml", doc("qdng:EthernetConfiguration",
                          "<EthernetChannel><channelID>2</channelID><protocol>EsoTrace</protocol></EthernetChannel>"
                          "<x><EthernetChannel><channelID>3</channelID><protocol>UDPServer</protocol></EthernetChannel></x>"
                          "<EthernetChannel><protocol>Raw</protocol></EthernetChannel>"
                          "<EthernetChannel><channelID>99999999999</channelID></EthernetChannel>"))));
  // The nested channel 3 is found and the one without a channelID is dropped. 99999999999 is
  // clamped to the 32-bit maximum 2147483647, and without a protocol its kind is 1, the same as
  // for UDPServer.
  EXPECT_EQ(parser_.getEthernetChannelKinds(), (std::map<int32_t, int32_t>{{2, 2}, {3, 1}, {2147483647, 1}}));
  ASSERT_TRUE(parser_.readEthernetConfiguration(
      write("E2.xml", doc("qdng:FPGAE", "<EthernetSocket><ethernetChannel>3</ethernetChannel></EthernetSocket>"))));
  // The socket in the second document overwrites the kind 1 that channel 3 got from the first.
  EXPECT_EQ(parser_.getEthernetChannelKinds().at(3), 0);
  EXPECT_FALSE(parser_.readEthernetConfiguration(write("E3.xml", doc("qdng:Other", ""))));
}

TEST_F(LayoutReaders, ChannelMappingEntries) {
  ASSERT_TRUE(parser_.readChannelMapping(write(
      "ChannelMapping.xml",
      doc("qdng:ChannelMapping",
          "<Mapping><busID>CAN</busID><channelID>2</channelID><mapChannelID>5</mapChannelID></Mapping>"
          "<Mapping><busID>can</busID><channelID>3</channelID><mapChannelID>6</mapChannelID></Mapping>"
          "<Mapping><busID>LIN</busID><channelID>-1</channelID><mapChannelID>6</mapChannelID></Mapping>"
          "<Mapping><busID>LIN</busID><channelID>1</channelID></Mapping>"
          "<Mapping><busID>MII</busID><channelID>1</channelID><mapChannelID>4294967298</mapChannelID></Mapping>"
          "<Group><Mapping><busID>Serial</busID><channelID>1</channelID><mapChannelID>2</mapChannelID></Mapping></Group>"))));
  const auto& mappings = parser_.getChannelMapping().getMappings();
  // Two of six entries survive. The others fail on the lower-case "can", the negative channel, the
  // absent target, and 4294967298, which is 2^32 + 2 and must not wrap to 2.
  ASSERT_EQ(mappings.size(), 2u);
  ASSERT_EQ(mappings.at(BUSID_CAN).size(), 1u);
  EXPECT_EQ(mappings.at(BUSID_CAN)[0].source, 2);
  EXPECT_EQ(mappings.at(BUSID_CAN)[0].target, 5);
  // This entry sits inside a Group, so mappings are found below the top level too.
  EXPECT_EQ(mappings.at(BUSID_SERIAL)[0].target, 2);
  EXPECT_FALSE(parser_.readChannelMapping(write("Wrong.xml", doc("qdng:QLXConfiguration", ""))));
}

TEST_F(LayoutReaders, ClusterStartOffsets) {
  ASSERT_TRUE(parser_.readQLXConfiguration(
      write("QLX.xml", doc("qdng:QLXConfiguration",
                           "<QLXName>Rack</QLXName><CANChannelStart>0</CANChannelStart><LINChannelStart>9</LINChannelStart>"
                           "<x><serialChannelStart>-3</serialChannelStart></x><canChannelStart>7</canChannelStart>"
                           "<ethernetChannelStart>5</ethernetChannelStart><analogChannelStart>6</analogChannelStart>"
                           "<digitalInChannelStart>7</digitalInChannelStart><fpgaEChannelStart>8</fpgaEChannelStart>"
                           "<cameraChannelStart>10</cameraChannelStart><FlexRayChannelStart>11</FlexRayChannelStart>"
                           "<CcpXcpChannelStart>12</CcpXcpChannelStart><MIIChannelStart>13</MIIChannelStart>"
                           "<MIIChannelStart>14</MIIChannelStart><FlexRayChannelStart>99999999999</FlexRayChannelStart>"))));
  const ChannelStartOffsets& o = parser_.getChannelStartOffsets();
  EXPECT_EQ(parser_.getQLXName(), "Rack");
  // Neither the 0 in CANChannelStart nor the 7 in canChannelStart arrives: the result is 1, and
  // element names are case-sensitive.
  EXPECT_EQ(o.getCANOffset(), 1);
  EXPECT_EQ(o.getLINOffset(), 9);
  // A negative start is kept as it is, unlike the 0 above, and the element is found although it is
  // nested.
  EXPECT_EQ(o.getSerialOffset(), -3);
  EXPECT_EQ(o.getEthernetOffset(), 5);
  EXPECT_EQ(o.getAnalogOffset(), 6);
  // This slot is filled by digitalInChannelStart.
  EXPECT_EQ(o.getGpioOffset(), 7);
  EXPECT_EQ(o.getEthernetFPGAEOffset(), 8);
  EXPECT_EQ(o.getCameraOffset(), 10);
  // The later 99999999999 is out of range and leaves the 11 read before it in place.
  EXPECT_EQ(o.getFlexRayOffset(), 11);
  EXPECT_EQ(o.getCCPXCPOffset(), 12);
  // When an element occurs twice with usable values, the later one wins: 14 replaces 13.
  EXPECT_EQ(o.getMIIOffset(), 14);
  // No element in the document sets this slot, so it shows the initial value.
  EXPECT_EQ(o.getTTYOffset(), 1);
  EXPECT_EQ(o.getMainboardNumber(), 0);
  // A file without an element leaves that slot as it was.
  ASSERT_TRUE(parser_.readQLXConfiguration(write("QLX2.xml", doc("qdng:QLXConfiguration", "<CANChannelStart>3</CANChannelStart>"))));
  EXPECT_EQ(parser_.getChannelStartOffsets().getCANOffset(), 3);
  EXPECT_EQ(parser_.getChannelStartOffsets().getMIIOffset(), 14);
}

}  // namespace
}  // namespace ConfigLayoutReadersTest
