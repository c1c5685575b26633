#include "messages/inputs/SerialDataTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace SerialDataTraceMessageTest {

using namespace msgtest;

namespace {

Bytes serialPayload(uint8_t channel, uint8_t protocol, uint8_t errors, uint16_t announced, const std::string& bytes) {
  Bytes b{channel, protocol, errors};
  append16(b, announced);
  appendText(b, bytes);
  return b;
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct SerialCase {
  const char* name;
  Bytes payload;
  uint8_t channel;
  int32_t protocol;
  uint8_t errors;
  std::string ecuId;
  std::string data;
  const char* body;
  Bytes writtenPayload;  // what is written back
};

class SerialDecode : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialDecode, FieldsTextAndBytesBack) {
  const SerialCase& c = GetParam();
  const auto message = decode(&SerialDataTraceMessage::create, buildRecord(MSGID_SERIAL, 2'000'001, c.payload, 0x0A0B));
  const auto& serial = dynamic_cast<const SerialDataTraceMessage&>(*message);
  EXPECT_EQ(serial.getChannel(), c.channel);
  EXPECT_EQ(serial.getProtocol(), c.protocol);
  EXPECT_EQ(serial.getErrorFlags(), c.errors);
  EXPECT_EQ(serial.getEcuId(), c.ecuId);
  EXPECT_EQ(serial.getData(), c.data);
  EXPECT_EQ(serial.getFlagWord(), 0x0A0B);
  EXPECT_EQ(lineBody(serial), c.body);
  EXPECT_EQ(written(serial), buildRecord(MSGID_SERIAL, 2'000'001, c.writtenPayload, 0x0A0B));
}

INSTANTIATE_TEST_SUITE_P(
    Records, SerialDecode,
    ::testing::Values(
        SerialCase{"EmptyData", serialPayload(0, 0, 0, 0, ""), 0, 0, 0, "NEW ", "",
                   "  SERIAL #1   | [none] \"\"", serialPayload(0, 0, 0, 0, "")},
        SerialCase{"OneByteInApostrophes", serialPayload(1, 1, 0, 1, "x"), 1, 1, 0, "NEW ", "x",
                   "  SERIAL #2   | [TraceClient] 'x'", serialPayload(1, 1, 0, 1, "x")},
        SerialCase{"ErrorFlagsInOrder", serialPayload(2, 2, 0xFF, 3, "A\r\n"), 2, 2, 0xFF, "NEW ", "A\r\n",
                   "  SERIAL #3 [OVERRUN PARITYERROR FRAMINGERROR BREAK ]   | [RUVirevi] \"A\\r\\n\"",
                   serialPayload(2, 2, 0xFF, 3, "A\r\n")},
        SerialCase{"HighFlagBitsOnly", serialPayload(3, 0, 0x30, 2, std::string("\0\x80", 2)), 3, 0, 0x30, "NEW ",
                   std::string("\0\x80", 2), "  SERIAL #4 []   | [none] \"\\0\\x80\"",
                   serialPayload(3, 0, 0x30, 2, std::string("\0\x80", 2))},
        SerialCase{"ProtocolFourHasNoName", serialPayload(4, 4, 4, 4, "ECU1"), 4, 4, 4, "NEW ", "ECU1",
                   "  SERIAL #5 [FRAMINGERROR ]   | [<INVALID>] \"ECU1\"", serialPayload(4, 4, 4, 4, "ECU1")},
        SerialCase{"DltEcuIdOnly", serialPayload(5, 3, 0, 4, "ECU1"), 5, 3, 0, "ECU1", "",
                   "  SERIAL #6   | [DLT] [ECU1] \"\"", serialPayload(5, 3, 0, 4, "ECU1")},
        SerialCase{"DltEcuIdWithZeros", serialPayload(6, 3, 0, 6, std::string("AB\0\0hi", 6)), 6, 3, 0, "AB  ", "hi",
                   "  SERIAL #7   | [DLT] [AB  ] \"hi\"", serialPayload(6, 3, 0, 6, "AB  hi")},
        SerialCase{"DltShorterThanEcuId", serialPayload(7, 3, 0, 9, "AB"), 7, 3, 0, "AB  ", "",
                   "  SERIAL #8   | [DLT] [AB  ] \"\"", serialPayload(7, 3, 0, 4, "AB  ")},
        SerialCase{"ShorterThanAnnounced", serialPayload(8, 0, 0, 500, "0123"), 8, 0, 0, "NEW ", "0123",
                   "  SERIAL #9   | [none] \"0123\"", serialPayload(8, 0, 0, 4, "0123")},
        SerialCase{"BytesAfterTheCountAreNotData", serialPayload(255, 1, 0, 2, "abcd"), 255, 1, 0, "NEW ", "ab",
                   "  SERIAL #256   | [TraceClient] \"ab\"", serialPayload(255, 1, 0, 2, "ab")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialDataTraceMessage, RefusedRecords) {
  const Bytes full = buildRecord(MSGID_SERIAL, 1, serialPayload(0, 0, 0, 0, ""));
  ASSERT_EQ(full.size(), 19u);
  for (size_t n = 0; n < full.size(); ++n) {
    // Cut both ways: fewer bytes than the length word claims, and a length word that agrees.
    Bytes cut(full.begin(), full.begin() + n);
    Failure f = failure(&SerialDataTraceMessage::create, cut);
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "SerialDataTraceMessage too short") << n;
    if (n >= 2) {
      cut[0] = 0;
      cut[1] = static_cast<uint8_t>(n - 2);
      f = failure(&SerialDataTraceMessage::create, cut);
      EXPECT_EQ(f.code, 3) << n;
    }
  }
  for (uint8_t protocol : {5, 255}) {
    const Failure f =
        failure(&SerialDataTraceMessage::create, buildRecord(MSGID_SERIAL, 1, serialPayload(0, protocol, 0, 0, "")));
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.text, "serialproto_t");
    EXPECT_EQ(f.value, protocol);
  }
}

TEST(SerialDataTraceMessage, TruncationSweepAndRoundTrip) {
  const Bytes payloads[] = {serialPayload(0, 0, 0, 0, ""), serialPayload(1, 3, 0x0F, 7, "ECU1abc"),
                            serialPayload(2, 3, 0, 60000, "AB"), serialPayload(3, 2, 1, 3, std::string("\0\n\xff", 3))};
  for (const Bytes& payload : payloads) expectTruncationSafe(buildRecord(MSGID_SERIAL, 1, payload));
  expectRecordRoundTrip(buildRecord(MSGID_SERIAL, 1'500'000, serialPayload(1, 3, 0x0F, 7, "ECU1abc"), 0x0303));
  expectRecordRoundTrip(buildRecord(MSGID_SERIAL, 1'500'000, serialPayload(9, 1, 0, 3, std::string("a\0b", 3)), 0x0101));
}

TEST(SerialDataTraceMessage, WriterChecksCapacityAndCount) {
  const std::string data = "hello";
  const SerialDataTraceMessage dlt(1, 0, SERIAL_PROTO_DLT, 0, "ECU", bytesOf(data), bytesOf(data) + data.size());
  EXPECT_EQ(dlt.getLength(), 17u + 4 + 5);
  Bytes buffer(64, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(dlt.writeToByteArray(cursor, dlt.getLength() + 1, false), 0u);
  EXPECT_EQ(dlt.writeToByteArray(cursor, dlt.getLength() + 3, true), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(dlt.writeToByteArray(cursor, dlt.getLength() + 4, true), dlt.getLength());
  EXPECT_EQ(cursor, buffer.data() + dlt.getLength() + 4);

  // The largest record that the length word can hold is written; one byte more is refused.
  Bytes big(70000, 0xEE);
  for (int32_t protocol : {0, 3}) {
    const size_t largest = 65535 - 17 - (protocol == 3 ? 4 : 0);
    const SerialDataTraceMessage fits(1, 0, protocol, 0, "ECU1", largest, 'x');
    const SerialDataTraceMessage tooLong(1, 0, protocol, 0, "ECU1", largest + 1, 'x');
    cursor = big.data();
    EXPECT_EQ(tooLong.writeToByteArray(cursor, big.size(), false), 0u);
    EXPECT_EQ(cursor, big.data());
    EXPECT_EQ(fits.writeToByteArray(cursor, big.size(), false), 65535u);
    EXPECT_EQ(readUInt16BE(big.data() + 17), largest + (protocol == 3 ? 4 : 0));
  }
}

TEST(SerialDataTraceMessage, HexModePrintsByteDumpAndRestoresStream) {
  const std::string data = "A\r\n";
  const SerialDataTraceMessage serial(1, 0, 0, 0, bytesOf(data), bytesOf(data) + data.size());
  for (bool hex : {true, false}) {
    std::ostringstream ss;
    if (hex) ss << std::hex;
    ss << std::setfill('*') << std::scientific;
    ss << serial;
    const std::string line = ss.str();
    EXPECT_EQ(line.substr(line.find('|')), hex ? "| [none] 41 0d 0a" : "| [none] \"A\\r\\n\"");
    ss << 255 << std::setw(4) << 1 << ' ' << 1.5;
    EXPECT_EQ(ss.str().substr(line.size()), hex ? "ff***1 1.500000e+00" : "255***1 1.500000e+00");
  }
  const SerialDataTraceMessage empty(1, 0, 3, 0, "E", size_t{0}, uint8_t{0});
  std::ostringstream ss;
  ss << std::hex << empty;
  EXPECT_EQ(ss.str().substr(ss.str().find('|')), "| [DLT] [E   ] ");
}

TEST(SerialDataTraceMessage, EcuIdChannelAndEquality) {
  const std::string data("a\0b", 3);
  const SerialDataTraceMessage base(10, 1, 3, 2, std::string_view("\0\0\0\0", 4), bytesOf(data), bytesOf(data) + 3);
  EXPECT_EQ(base.getEcuId(), "    ");
  EXPECT_EQ(SerialDataTraceMessage(10, 1, 3, 2, "ECU12", size_t{0}, uint8_t{0}).getEcuId(), "ECU1");
  EXPECT_EQ(SerialDataTraceMessage(10, 1, 3, 2, "", size_t{0}, uint8_t{0}).getEcuId(), "    ");
  EXPECT_EQ(SerialDataTraceMessage(10, 1, 3, 2, bytesOf(data), bytesOf(data)).getEcuId(), "NEW ");

  SerialDataTraceMessage other(10, 1, 3, 2, "XYZ", bytesOf(data), bytesOf(data) + 3);
  other.setFlagWord(7);
  EXPECT_TRUE(base.equals(other));  // ECU id and flag word do not count
  EXPECT_FALSE(base.equals(SerialDataTraceMessage(11, 1, 3, 2, bytesOf(data), bytesOf(data) + 3)));
  EXPECT_FALSE(base.equals(SerialDataTraceMessage(10, 2, 3, 2, bytesOf(data), bytesOf(data) + 3)));
  EXPECT_FALSE(base.equals(SerialDataTraceMessage(10, 1, 1, 2, bytesOf(data), bytesOf(data) + 3)));
  EXPECT_FALSE(base.equals(SerialDataTraceMessage(10, 1, 3, 0, bytesOf(data), bytesOf(data) + 3)));
  EXPECT_FALSE(base.equals(SerialDataTraceMessage(10, 1, 3, 2, bytesOf(data), bytesOf(data) + 2)));
  EXPECT_TRUE(base.clone()->equals(base));

  SerialDataTraceMessage shifted(1, 255, 0, 0, "", size_t{1}, uint8_t{'x'});
  shifted.setModuleIndex(2);
  EXPECT_EQ(shifted.getChannelName(), "Serial #255");
  EXPECT_EQ(shifted.getChannelKey(), makeChannelKey(2, 255, 2));
  shifted.shiftChannel(1);
  EXPECT_EQ(shifted.getChannel(), 0);
  EXPECT_EQ(shifted.getChannelName(), "Serial #0");
  shifted.shiftChannel(-1);
  EXPECT_EQ(shifted.getChannel(), 255);
  EXPECT_EQ(lineBody(shifted), "  SERIAL #256   | [none] 'x'");
}

TEST(SerialDataTraceMessage, ProtocolFromWord) {
  std::istringstream words("none TraceClient RUVirevi DLT dlt other");
  const serialproto_t expected[] = {SERIAL_PROTO_NONE, SERIAL_PROTO_TRACECLIENT, SERIAL_PROTO_RUVIREVI,
                                    SERIAL_PROTO_DLT,  SERIAL_PROTO_NONE,        SERIAL_PROTO_NONE};
  for (serialproto_t want : expected) {
    serialproto_t got = SERIAL_PROTO_DLT;
    if (want == SERIAL_PROTO_DLT) got = SERIAL_PROTO_NONE;
    words >> got;
    EXPECT_EQ(got, want);
  }
}

}  // namespace

}  // namespace SerialDataTraceMessageTest
