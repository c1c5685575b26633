#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetBusNames.h"
#include "protocol/QDPResponseGetNetworkConfig.h"
#include "protocol/QDPResponseGetRCMonitorNames.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;
using BusName = QDPResponseGetBusNames::busName_t;
using Mapping = QDPResponseGetBusNames::ChannelMappingEntry;
using Monitor = QDPResponseGetRCMonitorNames::MonitorName;

const Bytes kBusNames = {0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x04, 'B', 'o', 'd', 'y', 0x00, 0x01, 0x06, 0x01, 0x03};

TEST(QDPResponseGetBusNames, DecodesAndPrintsByStatus) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    std::vector<BusName> busNames;
    std::vector<Mapping> mapping;
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"bus name and mapping",
       QDPSTATUS_OK,
       kBusNames,
       true,
       {{BUSID_CAN, 2, 0, "Body"}},
       {{BUSID_ETHERNET, {1, 3}}},
       "[16] 00 01 01 02 00 00 04 42 6f 64 79 00 01 06 01 03",
       "[CAN,2,0,Body] Channel Mapping [Ethernet,1,3] "},
      {"nothing", QDPSTATUS_OK, {0x00, 0x00}, true, {}, {}, "[2] 00 00", "[empty]"},
      {"empty mapping", QDPSTATUS_OK, {0x00, 0x00, 0x00, 0x00}, true, {}, {}, "[4] 00 00 00 00", "[empty]"},
      {"one byte where a mapping count would be",
       QDPSTATUS_OK,
       {0x00, 0x00, 0x07},
       true,
       {},
       {},
       "[3] 00 00 07",
       "[empty]"},
      {"second bus name missing",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x01, 'A', 0x00, 0x01, 0x06},
       false,
       {{BUSID_CAN, 2, 0, "A"}},
       {},
       "[11] 00 02 01 02 00 00 01 41 00 01 06",
       "[CAN,2,0,A] "},
      {"name longer than the payload",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x05, 0x01, 0x01, 0x00, 0x09, 'A'},
       false,
       {},
       {},
       "[8] 00 01 05 01 01 00 09 41",
       "[empty]"},
      {"fewer mapping entries than announced",
       QDPSTATUS_OK,
       {0x00, 0x00, 0x00, 0x03, 0x01, 0x01, 0x01, 0x02, 0x02, 0x02, 0x03},
       false,
       {},
       {{BUSID_CAN, {1, 1}}, {BUSID_SERIAL, {2, 2}}},
       "[11] 00 00 00 03 01 01 01 02 02 02 03",
       "[empty]Channel Mapping [CAN,1,1] [Serial,2,2] "},
      {"bus identifier outside the table",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x63, 0x00, 0xFF, 0x00, 0x00},
       true,
       {{static_cast<busid_t>(99), 0, 255, ""}},
       {},
       "[7] 00 01 63 00 ff 00 00",
       "[Unknown bus,0,255,] "},
      {"one byte", QDPSTATUS_OK, {0x01}, false, {}, {}, "[1] 01", "[empty]"},
      {"error payload kept, nothing decoded", QDPSTATUS_ERROR, {0x07, 0x00}, true, {}, {}, "[ERR_BUSY]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponseGetBusNames r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getBusNames(), c.busNames);
    EXPECT_EQ(r.getChannelMapping(), c.mapping);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_GET_BUSNAMES", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetBusNames>(QDPMessageBase::QDPID_GET_BUSNAMES, c.status, c.payload);
  }
}

TEST(QDPResponseGetBusNames, EveryPrefixDecodes) {
  // Valid with the bus names complete and no mapping begun (11, 12 bytes) or the mapping whole.
  qdptest::decodeEveryPrefix<QDPResponseGetBusNames>(QDPSTATUS_OK, kBusNames,
                                                     [](size_t n) { return n == 11 || n == 12 || n == 16; });
  qdptest::decodeEveryPrefix<QDPResponseGetBusNames>(QDPSTATUS_PROGRESS, kBusNames, [](size_t) { return true; });
}

TEST(QDPResponseGetBusNames, BuiltFromMembersDecodesTheSame) {
  const std::vector<BusName> names = {{BUSID_CAN, 2, 0, "Body"}, {BUSID_LIN, 1, 7, ""}};
  const std::vector<Mapping> mapping = {{BUSID_ETHERNET, {1, 3}}};
  const QDPResponseGetBusNames built(names, mapping);
  const QDPResponseGetBusNames back(built.getStatus(), built.getPayload(0), built.getPayloadSize());
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.getBusNames(), names);
  EXPECT_EQ(back.getChannelMapping(), mapping);
  const std::unique_ptr<MessageBase> copy = back.clone();
  EXPECT_EQ(dynamic_cast<const QDPResponseGetBusNames&>(*copy).getChannelMapping(), mapping);
  EXPECT_EQ(qdptest::serialized(*copy), qdptest::serialized(built));

  EXPECT_THROW(QDPResponseGetBusNames({{BUSID_CAN, 0, 0, std::string(65536, 'n')}}, {}), std::length_error);
}

TEST(QDPResponseGetRCMonitorNames, DecodesAndPrintsByStatus) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    std::vector<Monitor> monitors;
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"none", QDPSTATUS_OK, {0x00, 0x00}, true, {}, "[2] 00 00", "[]"},
      {"one",
       QDPSTATUS_OK,
       {0x00, 0x01, 0x07, 0x00, 0x03, 'a', 'b', 'c'},
       true,
       {{7, "abc"}},
       "[8] 00 01 07 00 03 61 62 63",
       "[7:abc] "},
      {"repeated index kept in order",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x05, 0x00, 0x01, 'x', 0x05, 0x00, 0x00},
       true,
       {{5, "x"}, {5, ""}},
       "[9] 00 02 05 00 01 78 05 00 00",
       "[5:x] [5:] "},
      {"ends inside a name",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x07, 0x00, 0x01, 'a', 0x08, 0x00, 0x05, 'x'},
       false,
       {{7, "a"}},
       "[10] 00 02 07 00 01 61 08 00 05 78",
       "[7:a] "},
      {"count beyond the payload", QDPSTATUS_OK, {0xFF, 0xFF, 0x01}, false, {}, "[3] ff ff 01", "[]"},
      {"one byte", QDPSTATUS_OK, {0x00}, false, {}, "[1] 00", "[]"},
      {"error payload kept", QDPSTATUS_ERROR, {0x03, 0x02, 'n', 'o'}, true, {}, "[ERR_PARAMETER_INVALID] [no] ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponseGetRCMonitorNames r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getMonitorNames(), c.monitors);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_GET_RCMONITORNAMES", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetRCMonitorNames>(QDPMessageBase::QDPID_GET_RCMONITORNAMES, c.status,
                                                               c.payload);
  }
}

TEST(QDPResponseGetRCMonitorNames, EveryPrefixDecodesAndRoundTrips) {
  const std::vector<Monitor> monitors = {{7, "abc"}, {1, ""}};
  const QDPResponseGetRCMonitorNames built(monitors);
  const Bytes payload = built.getPayloadBytes();
  EXPECT_EQ(payload, (Bytes{0x00, 0x02, 0x07, 0x00, 0x03, 'a', 'b', 'c', 0x01, 0x00, 0x00}));
  qdptest::decodeEveryPrefix<QDPResponseGetRCMonitorNames>(QDPSTATUS_OK, payload,
                                                           [&](size_t n) { return n == payload.size(); });
  const QDPResponseGetRCMonitorNames back(QDPSTATUS_OK, payload.data(), payload.size());
  EXPECT_EQ(back.getMonitorNames(), monitors);
  const std::unique_ptr<MessageBase> copy = back.clone();
  EXPECT_EQ(dynamic_cast<const QDPResponseGetRCMonitorNames&>(*copy).getMonitorNames(), monitors);
}

Bytes networkPayload(uint8_t mode, const std::vector<std::string>& texts) {
  Bytes bytes{mode};
  for (const std::string& text : texts) {
    bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

TEST(QDPResponseGetNetworkConfig, DecodesAndPrintsByStatus) {
  Bytes truncated = networkPayload(2, {"a", "b", "c", "dd"});
  truncated.pop_back();
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    int32_t mode;
    std::vector<std::string> texts;  // ip0, mask0, ip1, mask1
    std::string statusPart;
    std::string own;
  } cases[] = {
      {"client",
       QDPSTATUS_OK,
       networkPayload(1, {"1.2.3.4", "8", "", ""}),
       true,
       1,
       {"1.2.3.4", "8", "", ""},
       "[17] 01 00 07 31 2e 32 2e 33 2e 34 00 01 38 00 00 00 00",
       "[DHCP client][IP0=1.2.3.4/8] [IP1=/]"},
      {"mode alone", QDPSTATUS_OK, {0x01}, false, 1, {"", "", "", ""}, "[1] 01", "[DHCP client][IP0=/] [IP1=/]"},
      {"mode outside the table",
       QDPSTATUS_OK,
       networkPayload(9, {"a", "b", "c", "d"}),
       true,
       9,
       {"a", "b", "c", "d"},
       "[13] 09 00 01 61 00 01 62 00 01 63 00 01 64",
       "[][IP0=a/b] [IP1=c/d]"},
      {"fourth text cut off",
       QDPSTATUS_OK,
       truncated,
       false,
       2,
       {"", "", "", ""},
       "[13] 02 00 01 61 00 01 62 00 01 63 00 02 64",
       "[DHCP server][IP0=/] [IP1=/]"},
      {"further bytes ignored",
       QDPSTATUS_OK,
       {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA},
       true,
       3,
       {"", "", "", ""},
       "[10] 03 00 00 00 00 00 00 00 00 aa",
       "[QLX IP autoconf][IP0=/] [IP1=/]"},
      {"empty", QDPSTATUS_OK, {}, false, 0, {"", "", "", ""}, "[0] ", "[DHCP off][IP0=/] [IP1=/]"},
      {"error payload kept", QDPSTATUS_ERROR, {0x04}, true, 0, {"", "", "", ""}, "[ERR_PARAMETER_NOT_AVAILABLE]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPResponseGetNetworkConfig r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getDhcpMode(), c.mode);
    EXPECT_EQ((std::vector<std::string>{r.getIp0(), r.getMask0(), r.getIp1(), r.getMask1()}), c.texts);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_GET_NETWORK_CONFIG", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetNetworkConfig>(QDPMessageBase::QDPID_GET_NETWORK_CONFIG, c.status,
                                                              c.payload);
  }
}

TEST(QDPResponseGetNetworkConfig, ModeNames) {
  const struct {
    int32_t mode;
    const char* text;
  } cases[] = {{0, "DHCP off"},
               {1, "DHCP client"},
               {2, "DHCP server"},
               {3, "QLX IP autoconf"},
               {4, "DHCP configuration error"},
               {5, ""},
               {255, ""},
               {-1, ""}};
  for (const auto& c : cases) {
    std::ostringstream os;
    printDhcpMode(os, c.mode);
    EXPECT_EQ(os.str(), c.text) << c.mode;
  }
}

TEST(QDPResponseGetNetworkConfig, EveryPrefixDecodesAndRoundTrips) {
  const QDPResponseGetNetworkConfig built(DHCP_SERVER, "192.168.0.1", "255.255.255.0", "10.0.0.1", "8");
  const Bytes payload = built.getPayloadBytes();
  EXPECT_EQ(payload, networkPayload(2, {"192.168.0.1", "255.255.255.0", "10.0.0.1", "8"}));
  qdptest::decodeEveryPrefix<QDPResponseGetNetworkConfig>(QDPSTATUS_OK, payload,
                                                          [&](size_t n) { return n == payload.size(); });
  const QDPResponseGetNetworkConfig back(QDPSTATUS_OK, payload.data(), payload.size());
  EXPECT_EQ(back.getMask0(), "255.255.255.0");
  EXPECT_EQ(back.getMask1(), "8");
  const std::unique_ptr<MessageBase> copy = back.clone();
  EXPECT_EQ(dynamic_cast<const QDPResponseGetNetworkConfig&>(*copy).getIp1(), "10.0.0.1");
  EXPECT_EQ(qdptest::serialized(*copy), qdptest::serialized(built));

  EXPECT_THROW(QDPResponseGetNetworkConfig(DHCP_OFF, std::string(65536, '1'), "", "", ""), std::length_error);
}

}  // namespace
