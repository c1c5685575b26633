#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace ethernetlines_test {
namespace {

using msgtest::Bytes;
using msgtest::append16;
using msgtest::buildRecord;

// 05.03.2021 14:07:09.042199 UTC in microseconds.
constexpr uint64_t kTime = 1614953229ULL * 1000000ULL + 42199;

std::shared_ptr<MessageBase> decode(const Bytes& record) { return linecases::decode(record); }

// An Ethernet record of a protocol that carries the frame right after the protocol byte.
std::shared_ptr<MessageBase> ethernet(uint16_t id, uint8_t channel, uint8_t protocol, const Bytes& frame) {
  Bytes payload{channel, protocol};
  payload.insert(payload.end(), frame.begin(), frame.end());
  return decode(buildRecord(id, kTime, payload));
}

std::shared_ptr<MessageBase> dlt(const std::string& ecuId, const Bytes& frame) {
  Bytes payload{0, ETHPROTO_DLT};
  payload.insert(payload.end(), ecuId.begin(), ecuId.end());
  payload.insert(payload.end(), frame.begin(), frame.end());
  return decode(buildRecord(MSGID_ETHERNET_RX, kTime, payload));
}

std::shared_ptr<MessageBase> spyPlus(uint8_t status, const Bytes& frame) {
  Bytes payload{0, ETHPROTO_MII, 0, 0, 0, status};
  append16(payload, static_cast<uint16_t>(frame.size()));
  payload.insert(payload.end(), frame.begin(), frame.end());
  return decode(buildRecord(MSGID_ETHERNET_RX, kTime, payload));
}

std::shared_ptr<MessageBase> spyFrame(uint8_t channel, uint8_t direction, const Bytes& frame) {
  Bytes payload;
  append16(payload, 0x1234);  // nTS
  payload.insert(payload.end(), {channel, 0, direction, 0x7F, 0, 0, 0, 0x3C});
  append16(payload, static_cast<uint16_t>(frame.size()));
  payload.insert(payload.end(), frame.begin(), frame.end());
  return decode(buildRecord(MSGID_MII, kTime, payload));
}

struct LineCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  const char* expected;
};

TEST(EthernetLinesTest, GoldenLines) {
  const Bytes one{0x01};
  const LineCase cases[] = {
      {"received raw frame", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_RAW, {0x0A, 0xFF}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [RAW] - 0a ff"},
      {"sent frame", ethernet(MSGID_ETHERNET_TX, 2, ETHPROTO_RAW, {0x01}),
       "05.03.2021 14:07:09.0421  ETHERNET #3 | TX [RAW] - 01"},
      {"empty received frame", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_RAW, {}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [RAW] - "},
      {"last channel", ethernet(MSGID_ETHERNET_RX, 255, ETHPROTO_UDPSERVER, {0x00}),
       "05.03.2021 14:07:09.0421  ETHERNET #256 | RX [UDPServer] - 00"},
      {"DLT shows its ECU", dlt("ECU1", {0x35, 0x00}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [DLT] - ecuID=ECU1, 35 00"},
      {"Spy+ shows its status", spyPlus(5, {0xAA, 0xBB}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [Spy+] - status=0x05 - aa bb"},
      {"Spy+ status in lower case", spyPlus(0xE0, {0x01}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [Spy+] - status=0xe0 - 01"},
      {"UTF8 text with a line feed", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_UTF8, {'o', 'k', '\n'}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [UTF8] - ok."},
      {"UTF8 keeps printable ASCII only", ethernet(MSGID_ETHERNET_TX, 0, ETHPROTO_UTF8, {' ', '~', 0x7F, 0xC3, 0xA4, 0}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | TX [UTF8] -  ~...."},
      {"protocol 0", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_RUVIREVI, {0x10}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [RUVIREVI] - 10"},
      {"protocol 5", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_SPYMODE, {0x10}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [SpyMode] - 10"},
      {"protocol 6", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_ESOTRACE, {0x10}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [EsoTrace] - 10"},
      {"protocol 7", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_UNNAMED, {0x10}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [reserved] - 10"},
      {"protocol 9", ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_TCPSERVER, {0x10}),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [TCPSERVER] - 10"},
      {"protocol outside the table",
       std::make_shared<EthernetTraceMessage_RX>(kTime, 0, static_cast<ethernetproto_t>(10), one.data(),
                                                 one.data() + one.size()),
       "05.03.2021 14:07:09.0421  ETHERNET #1 | RX [<unknown: 0xa>] - 01"},
      {"spy frame received", spyFrame(0, 0, {0x01, 0x02, 0x03}),
       "05.03.2021 14:07:09.0421  ETH SPY #1 | RX - 01 02 03"},
      {"spy frame sent", spyFrame(1, 1, {0xFE}), "05.03.2021 14:07:09.0421  ETH SPY #2 | TX - fe"},
      {"empty spy frame", spyFrame(255, 1, {}), "05.03.2021 14:07:09.0421  ETH SPY #256 | TX - "},
  };
  MessageTextFormatter formatter;
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

// Ethernet lines keep 4 decimals; spy lines follow the formatter. Both take its zone.
TEST(EthernetLinesTest, TimeColumns) {
  MessageTextFormatter formatter;
  formatter.setTimeStampDecimals(6);
  formatter.setFormatterTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(formatter.format(*ethernet(MSGID_ETHERNET_RX, 0, ETHPROTO_RAW, {0x0A})),
            "05.03.2021 15:07:09.0421  ETHERNET #1 | RX [RAW] - 0a");
  EXPECT_EQ(formatter.format(*spyFrame(0, 0, {0x0A})), "05.03.2021 15:07:09.042199  ETH SPY #1 | RX - 0a");
}

}  // namespace
}  // namespace ethernetlines_test
