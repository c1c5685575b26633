#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "HandWrittenResponseSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseXCPDeviceAnalysis.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;
using X = QDPResponseXCPDeviceAnalysis;

const std::string kLabel = "  XCP Device Analysis\t| ";

const Bytes kConfigOk = {0x00, 0x01, 0x08, 0x00, 0x10, 0x02, 0x03, 0x00, 0x04, 0x00, 0x05, 0x06,
                         0x07, 0x08, 0x09, 0x15, 0x00, 0x01, 'a',  0x00, 0x02, 'b',  'c'};
const XcpEcuConfig kConfig{1, 8, 16, 2, 3, 4, 5, 6, 7, 8, 9, true, false, true, false, true};
const std::string kConfigText =
    "ECU_CONFIG[ag[1]maxCto[8]maxDto[16]daqConfigType[2]overloadIndicationType[3]maxDaq[4]maxEventChannel[5]"
    "minDaq[6]odtOptimisationType[7]daqAddressExtension[8]identFieldType[9]slaveBlock[true]"
    "prescalerSupported[false]resumeSupported[true]timestampSupported[false]pidOffSupported[true]]";
const std::string kZeroConfigText =
    "ECU_CONFIG[ag[0]maxCto[0]maxDto[0]daqConfigType[0]overloadIndicationType[0]maxDaq[0]maxEventChannel[0]"
    "minDaq[0]odtOptimisationType[0]daqAddressExtension[0]identFieldType[0]slaveBlock[false]"
    "prescalerSupported[false]resumeSupported[false]timestampSupported[false]pidOffSupported[false]]";

TEST(QDPResponseXCPDeviceAnalysis, DecodesAndPrintsByTypeAndStatus) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    uint32_t type;
    XcpEcuConfig config;
    std::string text1;
    std::string text2;
    XcpEventChannelInfo channel;
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"configuration and texts",
       QDPSTATUS_OK,
       kConfigOk,
       true,
       X::CONFIG,
       kConfig,
       "a",
       "bc",
       {},
       "[23] 00 01 08 00 10 02 03 00 04 00 05 06 07 08 09 15 00 01 61 00 02 62 63",
       kLabel + "[CONFIG] " + kConfigText + "abc"},
      {"configuration without texts",
       QDPSTATUS_OK,
       Bytes(kConfigOk.begin(), kConfigOk.begin() + 16),
       false,
       X::CONFIG,
       kConfig,
       "",
       "",
       {},
       "[16] 00 01 08 00 10 02 03 00 04 00 05 06 07 08 09 15",
       kLabel + "[CONFIG] " + kConfigText},
      {"configuration cut off",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x02},
       false,
       X::CONFIG,
       {},
       "",
       "",
       {},
       "[3] 00 01 02",
       kLabel + "[CONFIG] " + kZeroConfigText},
      {"error: texts right after the type",
       QDPSTATUS_ERROR,
       {0x00, 0x00, 0x02, 0x45, 0x46, 0x00, 0x00},
       true,
       X::CONFIG,
       {},
       "EF",
       "",
       {},
       "[ERR_NO] [] 02 45 46 00 00",
       kLabel + "[CONFIG] EF"},
      {"event channel",
       QDPSTATUS_PROGRESS,
       {0x01, 0x00, 0x02, 0x04, 0x0A, 0x03, 0x01},
       true,
       X::EVENTCHANNEL,
       {},
       "",
       "",
       {2, 4, 10, 3, 1},
       "[ 1%] [] 02 04 0a 03 01",
       kLabel + "[EVENTCHANNEL] EventChannel[ChNo[2]maxDaq[4]tCycle[10]tUnit[3]prio[1]]"},
      {"event channel cut off",
       QDPSTATUS_PROGRESS,
       {0x01, 0x00, 0x02},
       false,
       X::EVENTCHANNEL,
       {},
       "",
       "",
       {},
       "[ 1%]",
       kLabel + "[EVENTCHANNEL] EventChannel[ChNo[0]maxDaq[0]tCycle[0]tUnit[0]prio[0]]"},
      {"other type",
       QDPSTATUS_OK,
       {0x07, 0x01, 0x02},
       true,
       7,
       {},
       "",
       "",
       {},
       "[3] 07 01 02",
       kLabel + "[INVALID_TYPE] "},
      {"empty", QDPSTATUS_OK, {}, false, X::kNoType, {}, "", "", {}, "[0] ", kLabel + "[INVALID_TYPE] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const X r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getType(), c.type);
    EXPECT_EQ(r.getEcuConfig(), c.config);
    EXPECT_EQ(r.getText1(), c.text1);
    EXPECT_EQ(r.getText2(), c.text2);
    EXPECT_EQ(r.getEventChannel(), c.channel);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_XCP_DEVICE_ANALYSIS", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<X>(QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS, c.status, c.payload);
  }
}

TEST(QDPResponseXCPDeviceAnalysis, EveryPrefixDecodes) {
  const size_t full = kConfigOk.size();
  qdptest::decodeEveryPrefix<X>(QDPSTATUS_OK, kConfigOk, [&](size_t n) { return n == full; });
  // Without status OK the texts follow the type byte, and 01 08 announces more than is there.
  qdptest::decodeEveryPrefix<X>(QDPSTATUS_ERROR, kConfigOk, [](size_t) { return false; });
  const Bytes channel = {0x01, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0xEE};
  qdptest::decodeEveryPrefix<X>(QDPSTATUS_PROGRESS, channel, [](size_t n) { return n >= 7; });
  qdptest::decodeEveryPrefix<X>(QDPSTATUS_OK, Bytes{0x09, 0x00}, [](size_t n) { return n >= 1; });
}

TEST(QDPResponseXCPDeviceAnalysis, FlagBitsEach) {
  const struct {
    uint8_t flags;
    bool slave, prescaler, resume, timestamp, pidOff;
  } cases[] = {
      {0x00, false, false, false, false, false}, {0x01, true, false, false, false, false},
      {0x02, false, true, false, false, false},  {0x04, false, false, true, false, false},
      {0x08, false, false, false, true, false},  {0x10, false, false, false, false, true},
      {0x15, true, false, true, false, true},    {0xE0, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    Bytes payload = kConfigOk;
    payload[15] = c.flags;
    const X r(QDPSTATUS_OK, payload.data(), payload.size());
    const XcpEcuConfig& e = r.getEcuConfig();
    EXPECT_EQ((std::array<bool, 5>{e.slaveBlock, e.prescalerSupported, e.resumeSupported, e.timestampSupported,
                                   e.pidOffSupported}),
              (std::array<bool, 5>{c.slave, c.prescaler, c.resume, c.timestamp, c.pidOff}))
        << "flags " << static_cast<int>(c.flags);
  }
}

TEST(QDPResponseXCPDeviceAnalysis, BuiltResponsesDecodeTheSame) {
  const X channel(258, 1, 2, 3, 4);
  EXPECT_EQ(channel.getStatus(), QDPSTATUS_PROGRESS);
  EXPECT_EQ(channel.getType(), X::EVENTCHANNEL);
  EXPECT_EQ(channel.getPayloadBytes(), (Bytes{0x01, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04}));
  const X channelFromRecord(XcpEventChannelInfo{258, 1, 2, 3, 4});
  EXPECT_EQ(channelFromRecord.getPayloadBytes(), channel.getPayloadBytes());
  const X channelBack(channel.getStatus(), channel.getPayload(0), channel.getPayloadSize());
  EXPECT_TRUE(channelBack.isValid());
  EXPECT_EQ(channelBack.getEventChannel(), (XcpEventChannelInfo{258, 1, 2, 3, 4}));

  X config(QDPSTATUS_OK, X::CONFIG);
  config.setEcuConfig(kConfig);
  config.setTexts("a", "bc");
  EXPECT_EQ(config.getPayloadBytes(), kConfigOk);
  const X configBack(config.getStatus(), config.getPayload(0), config.getPayloadSize());
  EXPECT_TRUE(configBack.isValid());
  EXPECT_EQ(configBack.getEcuConfig(), kConfig);
  EXPECT_EQ(configBack.getText1(), "a");
  EXPECT_EQ(configBack.getText2(), "bc");
  const std::unique_ptr<MessageBase> copy = configBack.clone();
  EXPECT_EQ(dynamic_cast<const X&>(*copy).getEcuConfig(), kConfig);
  EXPECT_EQ(qdptest::serialized(*copy), qdptest::serialized(config));

  X failed(QDPSTATUS_OK, X::CONFIG);
  failed.setErrorTexts("EF", "");
  EXPECT_EQ(failed.getStatus(), QDPSTATUS_ERROR);
  EXPECT_EQ(failed.getPayloadBytes(), (Bytes{0x00, 0x00, 0x02, 0x45, 0x46, 0x00, 0x00}));
  EXPECT_EQ(failed.getText1(), "EF");
}

TEST(QDPResponseXCPDeviceAnalysis, SettersKeepToTheirTypeAndRefuseLongTexts) {
  X channel(258, 1, 2, 3, 4);
  const Bytes channelBytes = channel.getPayloadBytes();
  channel.setEcuConfig(kConfig);
  channel.setTexts("a", "b");
  channel.setErrorTexts("a", "b");
  EXPECT_EQ(channel.getPayloadBytes(), channelBytes);
  EXPECT_EQ(channel.getStatus(), QDPSTATUS_PROGRESS);
  EXPECT_EQ(channel.getEcuConfig(), XcpEcuConfig{});
  EXPECT_EQ(channel.getText1(), "");

  X config(QDPSTATUS_OK, X::CONFIG);
  config.setEventChannel({1, 2, 3, 4, 5});
  EXPECT_EQ(config.getPayloadBytes(), Bytes{0x00});
  EXPECT_EQ(config.getEventChannel(), XcpEventChannelInfo{});

  const std::string tooLong(65536, 'x');
  EXPECT_THROW(config.setTexts(tooLong, ""), std::length_error);
  EXPECT_THROW(config.setErrorTexts("", tooLong), std::length_error);
  EXPECT_EQ(config.getPayloadBytes(), Bytes{0x00});
  EXPECT_EQ(config.getStatus(), QDPSTATUS_OK);
  EXPECT_EQ(config.getText2(), "");
}

}  // namespace
