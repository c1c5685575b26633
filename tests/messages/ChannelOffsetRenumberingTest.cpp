#include "messages/ChannelOffsetRenumbering.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ChannelStartOffsets.h"
#include "common/ClientLogHandler.h"
#include "messages/CANExtTraceMessage.h"
#include "messages/ContainerMessage.h"
#include "messages/MessageArray.h"
#include "messages/MessageIds.h"
#include "messages/MessageTestSupport.h"
#include "support/CapturedLines.h"

namespace {

using msgtest::Bytes;
using Setter = void (ChannelStartOffsets::*)(int32_t);

constexpr uint64_t kTime = 0x0102030405060708;

ChannelStartOffsets offsetsWith(std::initializer_list<std::pair<Setter, int32_t>> values) {
  ChannelStartOffsets offsets;
  for (const auto& [set, value] : values) (offsets.*set)(value);
  return offsets;
}

Bytes record(uint16_t id, const Bytes& payload, bool withSync = false) {
  return msgtest::buildRecord(id, kTime, payload, 0x1234, withSync);
}

// An XCP command packet: transport, direction, ECU index, header (Ethernet only), identification, no
// time stamp, one data byte, no tail, CAN identifier, frame format, CAN channel.
Bytes xcpPayload(uint8_t transport, uint8_t ecu, uint8_t canChannel) {
  Bytes p{transport, 2, ecu};
  if (transport == 1) p.insert(p.end(), {4, 0x05, 0x00, 0x01, 0x00});  // LEN and CTR
  else p.push_back(0);
  p.insert(p.end(), {5, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0x00, 0});
  if (transport == 1) {
    for (const std::string text : {"192.168.0.1", "192.168.0.2", "255.255.255.0"}) {
      p.push_back(static_cast<uint8_t>(text.size()));
      msgtest::appendText(p, text);
    }
    msgtest::append16(p, 5555);
    p.push_back(0);
  } else {
    msgtest::append32(p, 0x7E0);
    p.insert(p.end(), {0, canChannel});
  }
  return p;
}

struct RawCase {
  const char* name;
  Bytes in;
  ChannelStartOffsets offsets;
  Bytes out;
};

std::vector<RawCase> rawCases() {
  using O = ChannelStartOffsets;
  const Bytes analogIn = [] {
    Bytes p;
    for (uint16_t port : {uint16_t{1}, uint16_t{0xFFFF}}) {
      msgtest::append16(p, port);
      p.insert(p.end(), 7, 0xEE);
    }
    p.push_back(0x00);  // a partial entry: one byte of a port number
    return p;
  }();
  Bytes analogOut = analogIn;
  analogOut[1] = 3;                   // 1 + 2
  analogOut[9] = 0, analogOut[10] = 1;  // 0xFFFF + 2 wraps to 1
  return {
      {"CAN ext", record(MSGID_CAN_EXT, {3, 9}), offsetsWith({{&O::setCANOffset, 5}}), record(MSGID_CAN_EXT, {7, 9})},
      {"CAN ext wraps", record(MSGID_CAN_EXT, {250}), offsetsWith({{&O::setCANOffset, 10}}), record(MSGID_CAN_EXT, {3})},
      {"CAN ext behind a sync word", record(MSGID_CAN_EXT, {3}, true), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_CAN_EXT, {7}, true)},
      {"CAN ext without channel byte", record(MSGID_CAN_EXT, {}), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_CAN_EXT, {})},
      {"serial", record(MSGID_SERIAL, {0}), offsetsWith({{&O::setSerialOffset, 3}}), record(MSGID_SERIAL, {2})},
      {"LIN", record(MSGID_LIN, {1}), offsetsWith({{&O::setLINOffset, 4}}), record(MSGID_LIN, {4})},
      {"TTY", record(MSGID_TTY, {1}), offsetsWith({{&O::setTTYOffset, 2}}), record(MSGID_TTY, {2})},
      {"Ethernet RX below 100", record(MSGID_ETHERNET_RX, {99}),
       offsetsWith({{&O::setEthernetOffset, 5}, {&O::setEthernetFPGAEOffset, 3}}), record(MSGID_ETHERNET_RX, {103})},
      {"Ethernet TX from 100", record(MSGID_ETHERNET_TX, {101}),
       offsetsWith({{&O::setEthernetOffset, 5}, {&O::setEthernetFPGAEOffset, 3}}), record(MSGID_ETHERNET_TX, {103})},
      {"MII", record(MSGID_MII, {0, 0, 1}), offsetsWith({{&O::setMIIOffset, 3}}), record(MSGID_MII, {0, 0, 3})},
      {"MII without channel byte", record(MSGID_MII, {0, 1}), offsetsWith({{&O::setMIIOffset, 3}}),
       record(MSGID_MII, {0, 1})},
      {"FlexRay ext", record(MSGID_FLEXRAY_EXT, {0, 2}), offsetsWith({{&O::setFlexRayOffset, 3}}),
       record(MSGID_FLEXRAY_EXT, {0, 4})},
      {"analog ports and a partial entry", record(MSGID_ANALOG, analogIn), offsetsWith({{&O::setAnalogOffset, 3}}),
       record(MSGID_ANALOG, analogOut)},
      {"GPIO ports 7 apart", record(MSGID_GPIO, {0, 1, 9, 9, 9, 9, 9, 0, 2}), offsetsWith({{&O::setGpioOffset, 2}}),
       record(MSGID_GPIO, {0, 2, 9, 9, 9, 9, 9, 0, 3})},
      {"CCP DTO", record(MSGID_CCP_DTO, {0x31, 0, 2}),
       offsetsWith({{&O::setCANOffset, 3}, {&O::setCCPXCPOffset, 2}}), record(MSGID_CCP_DTO, {0x51, 0, 3})},
      {"CCP CRO wraps within the nibble", record(MSGID_CCP_CRO, {0xF7, 0, 0}), offsetsWith({{&O::setCANOffset, 3}}),
       record(MSGID_CCP_CRO, {0x17, 0, 0})},
      {"ECU log of CCP", record(MSGID_ECU_LOG, {0, 1, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 1, 6})},
      {"ECU log of XCP", record(MSGID_ECU_LOG, {0, 2, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 2, 6})},
      {"ECU log of another protocol", record(MSGID_ECU_LOG, {0, 3, 4}), offsetsWith({{&O::setCCPXCPOffset, 3}}),
       record(MSGID_ECU_LOG, {0, 3, 4})},
      {"PHY status of Ethernet", record(MSGID_PHY_STATUS, {6, 1}), offsetsWith({{&O::setEthernetOffset, 4}}),
       record(MSGID_PHY_STATUS, {6, 4})},
      {"PHY status ext of FPGA Ethernet", record(MSGID_PHY_STATUS_EXT, {6, 100}),
       offsetsWith({{&O::setEthernetOffset, 4}, {&O::setEthernetFPGAEOffset, 2}}), record(MSGID_PHY_STATUS_EXT, {6, 101})},
      {"PHY status of MII", record(MSGID_PHY_STATUS, {19, 1}), offsetsWith({{&O::setMIIOffset, 2}}),
       record(MSGID_PHY_STATUS, {19, 2})},
      {"PHY status of LIN", record(MSGID_PHY_STATUS, {5, 1}), offsetsWith({{&O::setLINOffset, 4}}),
       record(MSGID_PHY_STATUS, {5, 1})},
      {"plain CAN", record(MSGID_CAN, {1, 2, 3}), offsetsWith({{&O::setCANOffset, 5}}), record(MSGID_CAN, {1, 2, 3})},
      {"MOST150", record(MSGID_MOST150, {1, 2, 3}), offsetsWith({{&O::setCANOffset, 5}}),
       record(MSGID_MOST150, {1, 2, 3})},
      {"XCP on CAN", record(MSGID_XCP, xcpPayload(2, 0, 0)),
       offsetsWith({{&O::setCANOffset, 2}, {&O::setCCPXCPOffset, 3}}), record(MSGID_XCP, xcpPayload(2, 2, 1))},
      {"XCP on CAN FD, CAN offset only", record(MSGID_XCP, xcpPayload(4, 0, 1)), offsetsWith({{&O::setCANOffset, 4}}),
       record(MSGID_XCP, xcpPayload(4, 0, 4))},
      {"XCP on Ethernet, CAN offset only", record(MSGID_XCP, xcpPayload(1, 0, 0)),
       offsetsWith({{&O::setCANOffset, 4}}), record(MSGID_XCP, xcpPayload(1, 0, 0))},
      {"XCP on Ethernet", record(MSGID_XCP, xcpPayload(1, 1, 0), true), offsetsWith({{&O::setCCPXCPOffset, 2}}),
       record(MSGID_XCP, xcpPayload(1, 2, 0), true)},
      {"three bytes", Bytes{0x00, 0x01, 0x0B}, offsetsWith({{&O::setCANOffset, 5}}), Bytes{0x00, 0x01, 0x0B}},
  };
}

// Registers the decoders and collects the client log's warnings while a test runs.
class ChannelOffsetRenumbering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { msgtest::registerFactoriesForTest(); }
  void SetUp() override {
    warnings().take();
    ClientLogHandler::addLogListener(&collect);
  }
  void TearDown() override { ClientLogHandler::removeLogListener(&collect); }

  static testsupport::CapturedLines& warnings() {
    static testsupport::CapturedLines captured;
    return captured;
  }
  static void collect(const char* line) { warnings().add(line); }
  // Whether the last line logged holds the text (a decoder may log its own line before).
  static bool lastLineHolds(const std::string& text) {
    const std::vector<std::string> got = warnings().take();
    return !got.empty() && got.back().find(text) != std::string::npos;
  }
};

}  // namespace

TEST_F(ChannelOffsetRenumbering, RenumbersEachRecordKind) {
  for (const RawCase& c : rawCases()) {
    Bytes raw = c.in;
    Bytes channels{42};
    applyChannelOffsets(raw, channels, c.offsets);
    EXPECT_EQ(raw, c.out) << c.name;
    EXPECT_EQ(channels, Bytes{42}) << c.name << ": only containers refill the channel list";
  }
}

// Offsets that are not set (all 1, or 0 which stores 1) change no record.
TEST_F(ChannelOffsetRenumbering, UnsetOffsetsChangeNothing) {
  ChannelStartOffsets zeros;
  for (Setter set : {&ChannelStartOffsets::setCANOffset, &ChannelStartOffsets::setEthernetFPGAEOffset,
                     &ChannelStartOffsets::setCCPXCPOffset, &ChannelStartOffsets::setAnalogOffset})
    (zeros.*set)(0);
  for (const ChannelStartOffsets& offsets : {ChannelStartOffsets{}, zeros}) {
    ASSERT_FALSE(offsets.hasOffsets());
    for (const RawCase& c : rawCases()) {
      Bytes raw = c.in;
      Bytes channels;
      applyChannelOffsets(raw, channels, offsets);
      EXPECT_EQ(raw, c.in) << c.name;
    }
  }
}

TEST(ChannelOffsetDelta, IsFirstNumberLessOneAndZeroForZero) {
  EXPECT_EQ(channelOffsetDelta(0), 0);
  EXPECT_EQ(channelOffsetDelta(1), 0);
  EXPECT_EQ(channelOffsetDelta(5), 4);
}

// Bytes behind an XCP record's last field are dropped by its writer: the record is rebuilt with
// its new, shorter length word instead of being written over its old bytes, which would leave
// stale bytes behind the length word's end.
TEST_F(ChannelOffsetRenumbering, XcpRecordIsRebuiltWithItsNewLength) {
  for (bool withSync : {false, true}) {
    Bytes padded = xcpPayload(2, 0, 0);
    padded.insert(padded.end(), {0xAB, 0xCD, 0xEF});
    Bytes raw = record(MSGID_XCP, padded, withSync);
    Bytes channels;
    applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setCCPXCPOffset, 3}}));
    const Bytes expected = record(MSGID_XCP, xcpPayload(2, 2, 0), withSync);
    EXPECT_EQ(raw, expected) << withSync;
    const size_t base = withSync ? 2 : 0;
    EXPECT_EQ(MessageArray(raw.data() + base, raw.size() - base).getRecordSize(), raw.size() - base);
  }
}

TEST_F(ChannelOffsetRenumbering, UndecodableXcpRecordStaysAsItIs) {
  const Bytes in = record(MSGID_XCP, {2, 2, 0});
  Bytes raw = in;
  Bytes channels;
  applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setCCPXCPOffset, 3}}));
  EXPECT_EQ(raw, in);
  EXPECT_TRUE(lastLineHolds("XCP record not decodable, channels kept"));
}

namespace {

Bytes containerRecord(bool compression, const Bytes& channels, bool withSync) {
  const CANExtTraceMessage first(1000);
  const CANExtTraceMessage second(2000);
  ContainerMessage container(compression, std::vector<const MessageBase*>{&first, &second});
  container.setChannels(channels);
  container.setTimeStamp(kTime);
  container.setFlagWord(0x1234);
  Bytes out;
  EXPECT_NE(container.serialize(out, withSync, false), 0u);
  return out;
}

}  // namespace

TEST_F(ChannelOffsetRenumbering, ContainerIsRebuiltWithRenumberedChannels) {
  const ChannelStartOffsets offsets = offsetsWith({{&ChannelStartOffsets::setEthernetFPGAEOffset, 3}});
  for (bool compression : {false, true}) {
    for (bool withSync : {false, true}) {
      Bytes raw = containerRecord(compression, {1, 255, 2}, withSync);
      Bytes channels{9, 9, 9, 9};
      applyChannelOffsets(raw, channels, offsets);
      EXPECT_EQ(raw, containerRecord(compression, {3, 255, 4}, withSync)) << compression << withSync;
      EXPECT_EQ(channels, (Bytes{3, 255, 4})) << compression << withSync;
    }
  }
}

// Only the FPGA Ethernet first number rebuilds a container; other set offsets leave it.
TEST_F(ChannelOffsetRenumbering, ContainerStaysWithoutFpgaEthernetOffset) {
  const Bytes in = containerRecord(true, {1, 255, 2}, false);
  Bytes raw = in;
  Bytes channels{7};
  applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setEthernetOffset, 5}}));
  EXPECT_EQ(raw, in);
  EXPECT_EQ(channels, Bytes{7});
}

// Packing again writes every message through its class; a packed record that does not decode
// would come back as an invalid-message record, so the container is left as it was.
TEST_F(ChannelOffsetRenumbering, ContainerWithAnUndecodableRecordStaysAsItIs) {
  Bytes packed = record(0x7777, {1, 2, 3}, true);
  Bytes payload;
  msgtest::append16(payload, 0x7777);
  payload.insert(payload.end(), {1, 0});
  msgtest::append64(payload, kTime);
  msgtest::append16(payload, static_cast<uint16_t>(packed.size()));
  payload.insert(payload.end(), {1, 5, 0xFF, 0xFF});
  payload.insert(payload.end(), packed.begin(), packed.end());
  const Bytes in = record(MSGID_CONTAINER, payload);
  Bytes raw = in;
  Bytes channels{5};
  applyChannelOffsets(raw, channels, offsetsWith({{&ChannelStartOffsets::setEthernetFPGAEOffset, 3}}));
  EXPECT_EQ(raw, in);
  EXPECT_EQ(channels, Bytes{5});
  EXPECT_TRUE(lastLineHolds("container holds an undecodable record, channels kept"));
}

namespace {

struct TesttoolsCase {
  const char* name;
  uint8_t interface;
  uint8_t channel;
  ChannelStartOffsets offsets;
  uint8_t shifted;
};

}  // namespace

TEST(ShiftTesttoolsChannel, ShiftsByTheInterfaceBusAndStampsTheMainboard) {
  using O = ChannelStartOffsets;
  const TesttoolsCase cases[] = {
      {"LIN", 5, 2, offsetsWith({{&O::setLINOffset, 3}}), 4},
      {"CAN", 1, 0, offsetsWith({{&O::setCANOffset, 5}}), 4},
      {"Ethernet below 100", 6, 99, offsetsWith({{&O::setEthernetOffset, 2}, {&O::setEthernetFPGAEOffset, 4}}), 100},
      {"Ethernet from 100", 6, 100, offsetsWith({{&O::setEthernetOffset, 2}, {&O::setEthernetFPGAEOffset, 4}}), 103},
      {"CCP/XCP wraps", 11, 255, offsetsWith({{&O::setCCPXCPOffset, 3}}), 1},
      {"MII", 19, 1, offsetsWith({{&O::setMIIOffset, 2}}), 2},
      {"MOST150 keeps its channel", 8, 1, offsetsWith({{&O::setCANOffset, 5}}), 1},
  };
  for (const TesttoolsCase& c : cases) {
    for (int32_t mainboard : {0, 7}) {
      const Bytes raw = record(MSGID_TESTTOOLS, {0, c.interface, c.channel});
      MessageArray holder(raw.data(), raw.size());
      holder.setModuleIndex(2);
      ChannelStartOffsets offsets = c.offsets;
      offsets.setMainboardNumber(mainboard);
      holder.shiftTesttoolsChannel(offsets);
      EXPECT_EQ(holder.getTesttoolsChannel(), c.shifted) << c.name;
      EXPECT_EQ(holder.getModuleIndex(), mainboard == 0 ? 2u : 7u) << c.name;
    }
  }
}

// A record too short for the channel byte keeps its bytes and still takes the mainboard.
TEST(ShiftTesttoolsChannel, ShortRecordKeepsItsBytes) {
  const Bytes raw = record(MSGID_TESTTOOLS, {0, 5});
  MessageArray holder(raw.data(), raw.size());
  holder.shiftTesttoolsChannel(offsetsWith({{&ChannelStartOffsets::setLINOffset, 3}, {&ChannelStartOffsets::setMainboardNumber, 4}}));
  EXPECT_EQ(holder.getRawBytes(), raw);
  EXPECT_EQ(holder.getModuleIndex(), 4u);
}
