#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace inputcolumns_test {
namespace {

using columncases::Columns;
using columncases::expectColumns;
using linecases::kStamp;
using linecases::textBytes;
using msgtest::Bytes;
using msgtest::append16;
using msgtest::append32;
using msgtest::append8;
using msgtest::appendText;

// Messages the decoder never makes (kinds it refuses, records that are never read), built by
// hand, with the columns expected after the common ones.
struct BuiltCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  Columns expected;
};

void expectBuiltColumns(const std::vector<BuiltCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Columns> columns = columncases::columnsOf(*c.message);
    ASSERT_TRUE(columns);
    EXPECT_EQ(columncases::afterCommonColumns(*columns, c.message->getMessageId()), c.expected);
  }
}

// ---- XCP records

enum : uint8_t { kEthernet = 1, kCan = 2, kCanFd = 4 };
enum : uint8_t { kRx = 1, kTx = 2 };

struct XcpPacket {
  uint8_t transport;
  uint8_t direction;
  uint8_t ecu;
  uint8_t idType;
  uint8_t pid;
  uint8_t secondByte;
  uint16_t daq;
  Bytes data;
};

Bytes xcpRecord(const XcpPacket& p) {
  Bytes b{p.transport, p.direction, p.ecu};
  if (p.transport == kEthernet) {
    b.insert(b.end(), {4, 0x08, 0x00, 0x01, 0x00});  // LEN and CTR
  } else {
    append8(b, 0);
  }
  b.insert(b.end(), {p.idType, p.pid, p.secondByte});
  append16(b, p.daq);
  b.insert(b.end(), {0, 0});  // no time stamp
  append16(b, static_cast<uint16_t>(p.data.size()));
  b.insert(b.end(), p.data.begin(), p.data.end());
  append8(b, 0);  // no tail
  if (p.transport == kEthernet) {
    b.insert(b.end(), {0, 0, 0});  // destination, source, mask: empty texts
    append16(b, 5555);
    append8(b, 0);
  } else {
    append32(b, 0x7E1);
    b.insert(b.end(), {0, 0});
  }
  return b;
}

Columns xcpColumns(const char* direction, const char* channel, const char* type, const char* protocol,
                   const char* daq, const char* odt, const char* data) {
  return Columns{{"Direction", direction}, {"ChannelIndex", channel}, {"PacketType", type}, {"Protocol", protocol},
                 {"DAQ", daq},             {"ODT", odt},             {"Data", data}};
}

TEST(InputColumnsTest, XcpPackets) {
  expectColumns({
      {"CONNECT command over CAN", MSGID_XCP, xcpRecord({kCan, kTx, 0, 5, 0xFF, 0, 0, {0x00}}),
       xcpColumns("Tx", "1", "CMD(CONNECT)", "XCP on CAN", "-", "-", "00")},
      {"command code without name", MSGID_XCP, xcpRecord({kCan, kTx, 0, 5, 0xC0, 0x01, 0, {0x01, 0x02}}),
       xcpColumns("Tx", "1", "CMD(INVALID_COMMAND_CODE)", "XCP on CAN", "-", "-", "01 02")},
      {"positive response without data over CAN FD", MSGID_XCP, xcpRecord({kCanFd, kRx, 3, 5, 0xFF, 0, 0, {}}),
       xcpColumns("Rx", "4", "RES", "XCP on CAN FD", "-", "-", "Empty")},
      {"error", MSGID_XCP, xcpRecord({kCan, kRx, 0, 5, 0xFE, 0, 0, {0x20}}),
       xcpColumns("Rx", "1", "ERR", "XCP on CAN", "-", "-", "20")},
      {"event", MSGID_XCP, xcpRecord({kCan, kRx, 0, 5, 0xFD, 0, 0, {0x07}}),
       xcpColumns("Rx", "1", "EVT", "XCP on CAN", "-", "-", "07")},
      {"service request", MSGID_XCP, xcpRecord({kCan, kRx, 0, 5, 0xFC, 0, 0, {0x01}}),
       xcpColumns("Rx", "1", "SRV", "XCP on CAN", "-", "-", "01")},
      {"stimulation", MSGID_XCP, xcpRecord({kCan, kTx, 0, 1, 0x10, 0, 4, {0xAA}}),
       xcpColumns("Tx", "1", "STM", "XCP on CAN", "-", "-", "aa")},
      {"DAQ with absolute ODT numbers over Ethernet", MSGID_XCP,
       xcpRecord({kEthernet, kRx, 254, 0, 7, 4, 2, {0x01, 0xA0, 0xFF}}),
       xcpColumns("Rx", "255", "DAQ", "XCP on ETH", "    2", "  3", "01 a0 ff")},
      {"DAQ with relative ODT numbers", MSGID_XCP, xcpRecord({kEthernet, kRx, 0, 1, 7, 4, 2, {0x01}}),
       xcpColumns("Rx", "1", "DAQ", "XCP on ETH", "    2", "  7", "01")},
      {"DAQ whose first PID lies above its PID wraps in 16 bits", MSGID_XCP,
       xcpRecord({kCan, kRx, 0, 0, 3, 5, 65535, {}}),
       xcpColumns("Rx", "1", "DAQ", "XCP on CAN", "65535", "65534", "Empty")},
      {"no direction", MSGID_XCP, xcpRecord({kCan, 0, 0, 5, 0xFF, 0, 0, {}}),
       xcpColumns("UNKNOWN ", "1", "UNKNOWN", "XCP on CAN", "-", "-", "Empty")},
      {"direction without name", MSGID_XCP, xcpRecord({kCan, 3, 0, 5, 0xFF, 0, 0, {}}),
       xcpColumns("", "1", "UNKNOWN", "XCP on CAN", "-", "-", "Empty")},
  });

  // The decoder refuses FlexRay and unknown transports; messages made with them name them.
  expectBuiltColumns({
      {"FlexRay transport", std::make_shared<XCP_Message>(kStamp, 3, kRx, 255),
       xcpColumns("Rx", "256", "DAQ", "XCP on FLEXRAY", "    0", "  0", "Empty")},
      {"unknown transport", std::make_shared<XCP_Message>(kStamp, 0, kTx, 0),
       xcpColumns("Tx", "1", "STM", "XCP on UNKNOWN ", "-", "-", "Empty")},
  });
}

// ---- Serial data

Bytes serialRecord(uint8_t channel, uint8_t protocol, uint8_t status, const std::string& ecuId,
                   const std::string& text) {
  Bytes b{channel, protocol, status};
  append16(b, static_cast<uint16_t>(ecuId.size() + text.size()));
  appendText(b, ecuId);
  appendText(b, text);
  return b;
}

TEST(InputColumnsTest, SerialData) {
  expectColumns({
      {"no status, text in double quotes", MSGID_SERIAL, serialRecord(0, 0, 0, "", "hello"),
       Columns{{"ChannelIndex", "1"}, {"Protocol", "None"}, {"Data", "\"hello\""}}},
      {"overrun and framing error, one character in single quotes", MSGID_SERIAL, serialRecord(1, 1, 5, "", "x"),
       Columns{{"ChannelIndex", "2"}, {"Status", "OVERRUN FRAMINGERROR "}, {"Protocol", "Mask Client"},
               {"Data", "'x'"}}},
      {"parity error and break, escapes", MSGID_SERIAL, serialRecord(2, 2, 0x0A, "", "a\tb\"\xE4"),
       Columns{{"ChannelIndex", "3"}, {"Status", "PARITYERROR BREAK "}, {"Protocol", "Generic Logger"},
               {"Data", "\"a\\tb\"\\xE4\""}}},
      // Status bits without a word still give the column.
      {"status bits beyond the named ones", MSGID_SERIAL, serialRecord(0, 0, 0x10, "", "ab"),
       Columns{{"ChannelIndex", "1"}, {"Status", ""}, {"Protocol", "None"}, {"Data", "\"ab\""}}},
      {"DLT with its ECU identifier", MSGID_SERIAL, serialRecord(3, 3, 0, "ECU1", "log"),
       Columns{{"ChannelIndex", "4"}, {"Protocol", "DLT VRN"}, {"EcuId", "ECU1"}, {"Data", "\"log\""}}},
      {"protocol without name, empty text, last channel", MSGID_SERIAL, serialRecord(255, 4, 0, "", ""),
       Columns{{"ChannelIndex", "256"}, {"Protocol", "<INVALID>"}, {"Data", "\"\""}}},
  });
}

// ---- GPS

TEST(InputColumnsTest, GpsSentences) {
  expectColumns({
      {"CR LF removed", MSGID_GPS, textBytes("$GPRMC,123519,A,4807.038,N\r\n"),
       Columns{{"Data", "$GPRMC,123519,A,4807.038,N"}}},
      {"LF removed", MSGID_GPS, textBytes("$GPGGA,123519\n"), Columns{{"Data", "$GPGGA,123519"}}},
      {"at most two line-end bytes go", MSGID_GPS, textBytes("$GPVTG,1\r\r\n"), Columns{{"Data", "$GPVTG,1\r"}}},
      {"the record's first line", MSGID_GPS, textBytes("$GPRMC,1\r\n$GPGGA,2\r\n"),
       Columns{{"Data", "$GPRMC,1"}}},
  });
  // Messages built here keep the line ends they are given.
  expectBuiltColumns({
      {"LF CR LF keeps its first LF", std::make_shared<GPSTraceMessage>(kStamp, "$GPRMC,9\n\r\n"),
       Columns{{"Data", "$GPRMC,9\n"}}},
      {"empty sentence", std::make_shared<GPSTraceMessage>(kStamp, ""), Columns{{"Data", ""}}},
  });
}

// ---- GPIO

Bytes gpioEntry(uint16_t port, uint8_t direction, uint16_t mask, uint16_t data) {
  Bytes b;
  append16(b, port);
  append8(b, direction);
  append16(b, mask);
  append16(b, data);
  return b;
}

Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(InputColumnsTest, GpioColumnsRepeatPerPort) {
  expectColumns({
      {"one port", MSGID_GPIO, gpioEntry(0, 1, 0x00FF, 0x1234),
       Columns{{"ChannelIndex", "1"}, {"Mask", "0x00ff"}, {"Data", "001234"}}},
      {"two ports in record order", MSGID_GPIO, join(gpioEntry(0, 2, 0xFFFF, 0xABCD), gpioEntry(65535, 0, 1, 0)),
       Columns{{"ChannelIndex", "1"},
               {"Mask", "0xffff"},
               {"Data", "00abcd"},
               {"ChannelIndex", "65536"},
               {"Mask", "0x0001"},
               {"Data", "000000"}}},
  });
  // The decoder refuses a record without ports; a message without any has no columns of its own.
  expectBuiltColumns({{"no port", std::make_shared<GpioTraceMessage>(kStamp), Columns{}}});
}

// ---- ECL

Bytes eclShort(uint8_t kind, uint16_t value) {
  Bytes b{kind};
  append16(b, value);
  return b;
}

Bytes eclLong(uint8_t kind, uint16_t value, uint32_t extValue) {
  Bytes b{kind, 0};
  append16(b, value);
  append32(b, extValue);
  return b;
}

TEST(InputColumnsTest, EclEventsNameTheirType) {
  const auto parameterOnly = [](const char* type, const char* parameter) {
    return Columns{{"MsgType", type}, {"Parameter", parameter}};
  };
  expectColumns({
      {"wake-up", MSGID_ECL, eclShort(0, 300), parameterOnly("ECL ECL_WAKEUP", "300")},
      {"start", MSGID_ECL, eclShort(1, 0), parameterOnly("ECL ECL_START", "0")},
      {"error", MSGID_ECL, eclShort(2, 2), parameterOnly("ECL ECL_ERROR", "2")},
      {"stop", MSGID_ECL, eclShort(3, 0x1F), parameterOnly("ECL ECL_STOP", "31")},
      {"trigger", MSGID_ECL, eclShort(4, 4), parameterOnly("ECL ECL_TRIGGER", "4")},
      {"result", MSGID_ECL, eclShort(5, 65535), parameterOnly("ECL ECL_RESULT", "65535")},
      {"EWU: transmit time only", MSGID_ECL, eclLong(6, 9, 12), Columns{{"MsgType", "ECL ECL_EWU"}, {"TxTime", "12"}}},
      {"STWU", MSGID_ECL, eclLong(7, 9, 0), Columns{{"MsgType", "ECL ECL_STWU"}, {"TxTime", "0"}}},
      {"STP parameter in hexadecimal", MSGID_ECL, eclLong(8, 0x1F, 40),
       Columns{{"MsgType", "ECL ECL_STP"}, {"Parameter", "1f"}, {"TxTime", "40"}}},
      {"STP parameter of one digit", MSGID_ECL, eclLong(8, 0x03, 1),
       Columns{{"MsgType", "ECL ECL_STP"}, {"Parameter", "03"}, {"TxTime", "1"}}},
      {"STR node and both flags", MSGID_ECL, eclLong(9, 0x0077, 3),
       Columns{{"MsgType", "ECL ECL_STR"},
               {"Parameter", "1d"},
               {"AliveResult", "1"},
               {"MOSTSignalResult", "1"},
               {"TxTime", "3"}}},
      {"STR highest node, no flags", MSGID_ECL, eclLong(9, 0x007C, 100000),
       Columns{{"MsgType", "ECL ECL_STR"},
               {"Parameter", "1f"},
               {"AliveResult", "0"},
               {"MOSTSignalResult", "0"},
               {"TxTime", "100000"}}},
      {"STR alive flag only", MSGID_ECL, eclLong(9, 0x0002, 1),
       Columns{{"MsgType", "ECL ECL_STR"},
               {"Parameter", "00"},
               {"AliveResult", "1"},
               {"MOSTSignalResult", "0"},
               {"TxTime", "1"}}},
      {"undefined pulse", MSGID_ECL, eclLong(10, 1, 2147483647),
       Columns{{"MsgType", "ECL ECL_UNDEF_PULSE"}, {"TxTime", "2147483647"}}},
  });
  // The decoder refuses other types; the type is compared as a signed number.
  expectBuiltColumns({
      {"type above the table", std::make_shared<ECLMessage>(11, 5, 77, kStamp),
       Columns{{"MsgType", "ECL <unknown: 0xb>"}, {"TxTime", "77"}}},
      {"negative type", std::make_shared<ECLMessage>(-1, 5, 77, kStamp),
       Columns{{"MsgType", "ECL <unknown: 0xffffffff>"}, {"Parameter", "5"}}},
  });
}

// ---- ECU log

Bytes ecuLog(uint8_t type, uint8_t protocol, uint8_t channel, const std::string& text) {
  Bytes b{type, protocol, channel};
  appendText(b, text);
  return b;
}

TEST(InputColumnsTest, EcuLogEntriesNameTheirType) {
  const auto entry = [](const char* type, const char* protocol, const char* channel, const char* data) {
    return Columns{{"MsgType", type}, {"Protocol", protocol}, {"ChannelIndex", channel}, {"Data", data}};
  };
  expectColumns({
      {"RX XCP, a tab made printable", MSGID_ECU_LOG, ecuLog(4, 2, 0, "A\tB"), entry("ECULOG RX", "XCP", "1", "A.B")},
      {"INFO UNKNOWN on the last channel", MSGID_ECU_LOG, ecuLog(0, 0, 255, "ok"),
       entry("ECULOG INFO", "UNKNOWN", "256", "ok")},
      {"ERROR CCP, bytes above 0x7e", MSGID_ECU_LOG, ecuLog(1, 1, 1, "\xE4\x7F!"),
       entry("ECULOG ERROR", "CCP", "2", "..!")},
      {"WARNING UDS", MSGID_ECU_LOG, ecuLog(2, 3, 2, "w"), entry("ECULOG WARNING", "UDS", "3", "w")},
      {"TX OBD, empty text", MSGID_ECU_LOG, ecuLog(3, 4, 3, ""), entry("ECULOG TX", "OBD", "4", "")},
      {"KWP, line ends", MSGID_ECU_LOG, ecuLog(0, 5, 4, "a\r\nb"), entry("ECULOG INFO", "KWP", "5", "a..b")},
  });
  // The decoder refuses other types and protocols; messages made with them show the unknown form.
  const uint8_t letter = 'z';
  expectBuiltColumns({
      {"type and protocol without names", std::make_shared<EcuLogMessage>(kStamp, 5, 9, 0, &letter, &letter + 1),
       entry("ECULOG <unknown: 0x5>", "<unknown: 0x9>", "1", "z")},
  });
}

// ---- PDUs: cut out of frames, never read from records

TEST(InputColumnsTest, PduRecords) {
  const auto pdu = [](uint8_t headerKind, const Bytes& bytes) {
    return std::make_shared<PduDataMessage>(kStamp, headerKind, kPduBusEthernet, 0, bytes);
  };
  const auto columns = [](const char* id, const char* offset, const char* length) {
    return Columns{{"PduId", id}, {"PayloadOffset", offset}, {"PayloadLength", length}};
  };
  const Bytes longHeader{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB};
  Bytes someIp(16, 0);
  someIp[3] = 0x2A;
  someIp[7] = 0x01;
  someIp.push_back(0xCC);
  expectBuiltColumns({
      {"short header", pdu(PHT_SHORT, {0x12, 0x34, 0x56, 0x03, 0xAA, 0xBB, 0xCC}), columns("1193046", "18", "3")},
      {"long header, identifier read unsigned", pdu(PHT_LONG, longHeader), columns("4294967295", "22", "2")},
      {"secured PDU header", pdu(PHT_SPDU, someIp), columns("42", "30", "1")},
      {"service header", pdu(PHT_SOMEIP, someIp), columns("42", "30", "1")},
      {"header kind without a header", pdu(7, longHeader), columns("0", "14", "0")},
  });
}

// ---- PHY status

Bytes phyStatus(uint8_t busType, uint8_t channel, uint8_t phyType, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Bytes b{busType, channel, 0, phyType};
  for (const auto& [reg, value] : pairs) {
    append16(b, reg);
    append16(b, value);
  }
  return b;
}

struct ExtEntry {
  uint16_t device, reg, value;
};

Bytes phyStatusExt(uint8_t busType, uint8_t channel, uint16_t phyType, const std::vector<ExtEntry>& entries) {
  Bytes b{busType, channel};
  append16(b, phyType);
  append16(b, 0);
  append16(b, static_cast<uint16_t>(entries.size()));
  for (const ExtEntry& e : entries) {
    append16(b, 0x5A5A);  // carried, not shown
    append16(b, e.device);
    append16(b, e.reg);
    append16(b, e.value);
  }
  append32(b, 0);
  return b;
}

TEST(InputColumnsTest, PhyStatusNamesBusAndChip) {
  const auto columns = [](const char* channel, const char* phyType, const char* values) {
    return Columns{{"ChannelIndex", channel}, {"PHY-Type", phyType}, {"Register values", values}};
  };
  expectColumns({
      {"two registers", MSGID_PHY_STATUS, phyStatus(6, 1, 1, {{1, 0x796D}, {2, 0x0180}}),
       columns("Ethernet #2", "TJA1100", "1=0x796D, 2=0x0180")},
      {"spy bus, no registers", MSGID_PHY_STATUS, phyStatus(19, 0, 2, {}), columns("ETH SPY #1", "KSZ9031RNX", "")},
      {"unknown chip", MSGID_PHY_STATUS, phyStatus(6, 255, 0, {{65535, 0xABCD}}),
       columns("Ethernet #256", "<unknown phy type>", "65535=0xABCD")},
      {"chip code without name, bus without name", MSGID_PHY_STATUS, phyStatus(99, 0, 9, {{0, 0}}),
       columns("Unknown bus #1", "INVALID", "0=0x0000")},
      {"extended: two entries", MSGID_PHY_STATUS_EXT, phyStatusExt(6, 1, 4, {{1, 2, 0x0140}, {31, 32769, 0xABCD}}),
       columns("Ethernet #2", "MAR88Q2112", "[dev=1, reg=2, val=0x0140], [dev=31, reg=32769, val=0xABCD]")},
      {"extended: chip code beyond a byte, no entries", MSGID_PHY_STATUS_EXT, phyStatusExt(6, 0, 0x0103, {}),
       columns("Ethernet #1", "INVALID", "")},
      {"extended: third chip", MSGID_PHY_STATUS_EXT, phyStatusExt(6, 0, 3, {{0, 0, 0}}),
       columns("Ethernet #1", "BCM54810", "[dev=0, reg=0, val=0x0000]")},
  });
}

}  // namespace
}  // namespace inputcolumns_test
