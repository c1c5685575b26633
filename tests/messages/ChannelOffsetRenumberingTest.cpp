#include "messages/ChannelOffsetRenumbering.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ChannelStartOffsets.h"
#include "messages/CANExtTraceMessage.h"
#include "messages/ContainerMessage.h"
#include "messages/MessageArray.h"
#include "messages/MessageIds.h"
#include "messages/MessageTestSupport.h"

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

class ChannelOffsetRenumbering : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { msgtest::registerFactoriesForTest(); }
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
