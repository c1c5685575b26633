#include "tracefiles/TraceBlockChannelSummary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "rdb/RdbTraceBlock.h"

namespace TraceBlockChannelSummaryTest {
namespace {

using Columns = std::map<std::string, std::string>;

uint64_t key(int32_t bus, uint8_t channel, uint32_t mainboard = 0) {
  return static_cast<uint64_t>(makeChannelKey(bus, channel, mainboard));
}

// Every text fillChannelDataColumns owns, by column name.
Columns columnsOf(const RdbTraceBlock& b) {
  return {{"CAN_CANextData", b.CAN_CANextData},
          {"MOST25Data", b.MOST25Data},
          {"SerialData", b.SerialData},
          {"EthernetData", b.EthernetData},
          {"FlexRayData", b.FlexRayData},
          {"LINData", b.LINData},
          {"ApixData", b.ApixData},
          {"MOST150Data", b.MOST150Data},
          {"CameraData", b.CameraData},
          {"AnalogData", b.AnalogData},
          {"GpioData", b.GpioData},
          {"AudioData", b.AudioData},
          {"CCPXCPData", b.CCPXCPData},
          {"DiagData", b.DiagData},
          {"GPSData", b.GPSData},
          {"ECLData", b.ECLData},
          {"CLASSData", b.CLASSData},
          {"ComplexFilterData", b.ComplexFilterData},
          {"TTYData", b.TTYData},
          {"MIIData", b.MIIData},
          {"DataStartGPS", b.DataStartGPS},
          {"DataEndGPS", b.DataEndGPS}};
}

// The expected texts: the given ones, "n/a" everywhere else.
Columns expectedColumns(const Columns& given) {
  Columns all = columnsOf(RdbTraceBlock());
  for (auto& [name, text] : all) text = "n/a";
  for (const auto& [name, text] : given) {
    EXPECT_TRUE(all.count(name)) << name;
    all[name] = text;
  }
  return all;
}

// A block whose texts all hold something, so that a text left over from before shows.
RdbTraceBlock staleBlock() {
  RdbTraceBlock b;
  for (RdbText* t : {&b.CAN_CANextData, &b.MOST25Data, &b.SerialData, &b.EthernetData, &b.FlexRayData, &b.LINData,
                     &b.ApixData, &b.MOST150Data, &b.CameraData, &b.AnalogData, &b.GpioData, &b.AudioData,
                     &b.CCPXCPData, &b.DiagData, &b.GPSData, &b.ECLData, &b.CLASSData, &b.ComplexFilterData,
                     &b.TTYData, &b.MIIData, &b.DataStartGPS, &b.DataEndGPS}) {
    *t = "stale";
  }
  return b;
}

struct FillCase {
  const char* name;
  std::set<uint64_t> keys;
  Columns columns;  // the texts other than "n/a"
};

const std::vector<FillCase>& fillCases() {
  static const std::vector<FillCase> cases = {
      {"empty set", {}, {}},
      {"cluster CAN channels, one entry per number, two digits, text order",
       {key(BUSID_CAN, 2, 1), key(BUSID_CAN, 10, 1), key(BUSID_CAN, 1, 1), key(BUSID_CAN, 2, 2)},
       {{"CAN_CANextData", "01, 02, 10"}}},
      {"CAN channel 0 and three digits", {key(BUSID_CAN, 0), key(BUSID_CAN, 123)}, {{"CAN_CANextData", "00, 123"}}},
      {"MOST150 kinds by name in text order",
       {key(BUSID_MOST150, MOSTKIND_MEP), key(BUSID_MOST150, MOSTKIND_CTRL), key(BUSID_MOST150, MOSTKIND_SYNC),
        key(BUSID_MOST150, MOSTKIND_MDP)},
       {{"MOST150Data", "Ctr, MDP, MEP, Sync"}}},
      {"MOST150 kinds without a name add nothing", {key(BUSID_MOST150, 0), key(BUSID_MOST150, 5)}, {}},
      {"MOST25 control and packets", {key(BUSID_MOST25, MOSTKIND_MDP), key(BUSID_MOST25, MOSTKIND_CTRL)},
       {{"MOST25Data", "Async, Ctr"}}},
      {"MOST25 synchronous alone adds nothing", {key(BUSID_MOST25, MOSTKIND_SYNC)}, {}},
      {"every numbered bus",
       {key(BUSID_SERIAL, 5), key(BUSID_FLEXRAY, 2), key(BUSID_LIN, 12), key(BUSID_ETHERNET, 200),
        key(BUSID_ANALOG, 3), key(BUSID_CCP_XCP, 1), key(BUSID_GPIO, 0), key(BUSID_GPS, 0), key(BUSID_ECL, 0),
        key(BUSID_TTY, 9), key(BUSID_MII, 4)},
       {{"SerialData", "05"},
        {"FlexRayData", "02"},
        {"LINData", "12"},
        {"EthernetData", "200"},
        {"AnalogData", "03"},
        {"CCPXCPData", "01"},
        {"GpioData", "00"},
        {"GPSData", "00"},
        {"ECLData", "00"},
        {"TTYData", "09"},
        {"MIIData", "04"}}},
      {"buses without a column",
       {key(BUSID_UNKNOWN, 1), key(BUSID_CAMERA, 1), key(BUSID_MOST50, 1), key(BUSID_COMPLEXFILTER, 1),
        key(BUSID_QRZ, 1), key(BUSID_LOGGERINTERN, 1), key(BUSID_WAKEUPLINE, 1)},
       {}},
      {"no-channel key and bus types past the table", {UINT64_MAX, key(21, 1), key(0x81, 1)}, {}},
      {"no-channel key beside a real one", {UINT64_MAX, key(BUSID_LIN, 1, 3)}, {{"LINData", "01"}}},
  };
  return cases;
}

TEST(TraceBlockChannelSummaryTest, FillsOneTextPerBusAndResetsTheRest) {
  for (const FillCase& c : fillCases()) {
    SCOPED_TRACE(c.name);
    RdbTraceBlock block = staleBlock();
    const std::set<uint64_t> before = c.keys;
    fillChannelDataColumns(c.keys, block);
    EXPECT_EQ(columnsOf(block), expectedColumns(c.columns));
    EXPECT_EQ(c.keys, before);
  }
}

// The record bytes of a decoded message, without sync word.
std::vector<uint8_t> bytesOf(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  EXPECT_GT(message.serialize(bytes, false, false), 0u);
  return bytes;
}

// A record made by hand: header, then the payload as given.
std::vector<uint8_t> rawRecord(uint16_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes(14 + payload.size());
  writeUInt16BE(bytes.data(), static_cast<uint16_t>(12 + payload.size()));
  writeUInt16BE(bytes.data() + 2, id);
  writeUInt64BE(bytes.data() + 6, 1000);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 14);
  return bytes;
}

// Port entries of an analog (9 bytes) or GPIO (7 bytes) record; the port number leads.
std::vector<uint8_t> portEntries(size_t entryBytes, const std::vector<uint16_t>& ports, size_t extra = 0) {
  std::vector<uint8_t> payload(ports.size() * entryBytes + extra);
  for (size_t i = 0; i < ports.size(); ++i) writeUInt16BE(payload.data() + i * entryBytes, ports[i]);
  return payload;
}

std::vector<uint8_t> canRecord(uint8_t channel) {
  const uint8_t data[2] = {1, 2};
  return bytesOf(CANExtTraceMessage(1000, channel, 0, 0, 0, 2, 0x123, data));
}

std::vector<uint8_t> containerRecord(const std::vector<uint8_t>& channels) {
  ContainerMessage container(false, CANExtTraceMessage(1000));
  container.setChannels(channels);
  return bytesOf(container);
}

struct RecordCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t module;
  std::set<uint64_t> keys;
};

TEST(TraceBlockChannelSummaryTest, RawAndDecodedRecordsGiveTheSameKeys) {
  registerAllMessageFactories();
  const std::vector<RecordCase> cases = {
      {"CAN record: its own key", canRecord(3), 2, {key(BUSID_CAN, 3, 2)}},
      {"container: the listed channels but 255, not its own key", containerRecord({3, 0xFF, 3, 5}), 2,
       {key(BUSID_ETHERNET, 3, 2), key(BUSID_ETHERNET, 5, 2)}},
      {"container with an empty list", containerRecord({}), 1, {}},
      {"analog, two entries; port numbers cut to their low byte",
       rawRecord(MSGID_ANALOG, portEntries(9, {1, 0x0104})), 1, {key(BUSID_ANALOG, 1, 1), key(BUSID_ANALOG, 4, 1)}},
      {"analog, one whole entry and a part", rawRecord(MSGID_ANALOG, portEntries(9, {7}, 8)), 0,
       {key(BUSID_ANALOG, 7)}},
      {"GPIO, three entries", rawRecord(MSGID_GPIO, portEntries(7, {0, 1, 2})), 3,
       {key(BUSID_GPIO, 0, 3), key(BUSID_GPIO, 1, 3), key(BUSID_GPIO, 2, 3)}},
      {"PHY status: none", bytesOf(PhyStatusMessage(BUSID_ETHERNET, 1, 0, {{1, 2}}, 1000)), 0, {}},
      {"record without a channel: the all-ones key", bytesOf(FileTimeMessage(5, 1000)), 0, {UINT64_MAX}},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MessageBase> decoded = createMessage(c.bytes.data(), c.bytes.size());
    ASSERT_NE(decoded, nullptr);
    decoded->setModuleIndex(c.module);
    MessageArray raw(c.bytes.data(), c.bytes.size());
    raw.setModuleIndex(c.module);
    // Readers hand containers on with the channel list they decoded.
    if (const auto* container = dynamic_cast<const ContainerMessage*>(decoded.get())) {
      raw.setChannelList(container->getChannels());
    }

    std::set<uint64_t> fromRaw = {key(BUSID_CAN, 9, 9)};  // keys already held stay
    collectChannelKeys(fromRaw, raw);
    std::set<uint64_t> expected = c.keys;
    expected.insert(key(BUSID_CAN, 9, 9));
    EXPECT_EQ(fromRaw, expected);

    std::set<uint64_t> fromDecoded;
    collectChannelKeys(fromDecoded, *decoded);
    EXPECT_EQ(fromDecoded, c.keys);
  }
}

// An owner that cut a record's bytes (getRawBytes) leaves a length word that claims more: only
// the entries held are read.
TEST(TraceBlockChannelSummaryTest, RawPortEntriesStayWithinTheBytesHeld) {
  const std::vector<uint8_t> bytes = rawRecord(MSGID_ANALOG, portEntries(9, {1, 2}));
  MessageArray raw(bytes.data(), bytes.size());
  raw.getRawBytes().resize(14 + 9);
  std::set<uint64_t> keys;
  collectChannelKeys(keys, raw);
  EXPECT_EQ(keys, std::set<uint64_t>{key(BUSID_ANALOG, 1)});
}

}  // namespace
}  // namespace TraceBlockChannelSummaryTest
