#include "messages/ccpxcp/EcuLogMessage.h"

#include <gtest/gtest.h>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace EcuLogMessageTest {

using namespace msgtest;

namespace {

Bytes ecuPayload(uint8_t logType, uint8_t protocol, uint8_t channel, const std::string& text) {
  Bytes bytes{logType, protocol, channel};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

struct EcuCase {
  const char* name;
  Bytes payload;
  int32_t logType;
  int32_t protocol;
  uint8_t channel;
  std::string text;
  const char* body;
};

class EcuLogDecode : public ::testing::TestWithParam<EcuCase> {};

TEST_P(EcuLogDecode, FieldsTextAndBytesBack) {
  const EcuCase& c = GetParam();
  const Bytes bytes = buildRecord(MSGID_ECU_LOG, 1'500'000, c.payload, 0xA5A5);
  const auto message = decode(&EcuLogMessage::create, bytes);
  const auto& log = dynamic_cast<const EcuLogMessage&>(*message);
  EXPECT_EQ(log.getLogType(), c.logType);
  EXPECT_EQ(log.getProtocol(), c.protocol);
  EXPECT_EQ(log.getChannel(), c.channel);
  EXPECT_EQ(log.getText(), c.text);
  EXPECT_EQ(log.getFlagWord(), 0xA5A5);
  EXPECT_EQ(lineBody(log), c.body);
  EXPECT_EQ(written(log), buildRecord(MSGID_ECU_LOG, 1'500'000,
                                      ecuPayload(c.payload[0], c.payload[1], c.payload[2], c.text), 0xA5A5));
}

INSTANTIATE_TEST_SUITE_P(
    Notes, EcuLogDecode,
    ::testing::Values(EcuCase{"EmptyText", {0, 0, 0}, 0, 0, 0, "", "  ECULOG MSG  | [INFO,UNKNOWN,1] "},
                      EcuCase{"CutAtNul", ecuPayload(2, 2, 2, std::string("AB\0CD", 5)), 2, 2, 2, "AB",
                              "  ECULOG MSG  | [WARNING,XCP,3] AB"},
                      EcuCase{"UnprintableAsDot", ecuPayload(4, 5, 255, "a\tb\xE4"), 4, 5, 255, "a\tb\xE4",
                              "  ECULOG MSG  | [RX,KWP,256] a.b."},
                      EcuCase{"ErrorUds", ecuPayload(1, 3, 0, "timeout"), 1, 3, 0, "timeout",
                              "  ECULOG MSG  | [ERROR,UDS,1] timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EcuLogMessage, CutTextIsWrittenBackShorter) {
  const auto message =
      decode(&EcuLogMessage::create, buildRecord(MSGID_ECU_LOG, 1, ecuPayload(0, 1, 0, std::string("AB\0CD", 5)), 0));
  EXPECT_EQ(message->getLength(), 17u);
  EXPECT_EQ(written(*message).size(), 19u);
}

TEST(EcuLogMessage, Failures) {
  const Bytes full = buildRecord(MSGID_ECU_LOG, 1, ecuPayload(0, 0, 0, ""), 0);
  for (uint32_t n = 0; n <= 16; ++n) {
    const Failure f = failure(&EcuLogMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "EcuLogMessage too short") << n;
  }
  Failure f = failure(&EcuLogMessage::create, buildRecord(MSGID_ECU_LOG, 1, ecuPayload(5, 0, 0, "x"), 0));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.text, "ecuLogMsg_t");
  EXPECT_EQ(f.value, 5);
  f = failure(&EcuLogMessage::create, buildRecord(MSGID_ECU_LOG, 1, ecuPayload(4, 6, 0, "x"), 0));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.text, "protocolType_t");
  EXPECT_EQ(f.value, 6);
}

TEST(EcuLogMessage, ChannelOnlyForCcpAndXcp) {
  const std::string text = "x";
  const auto* first = reinterpret_cast<const uint8_t*>(text.data());
  EcuLogMessage uds(1, EcuLogMessage::ECULOG_INFO, EcuLogMessage::PROTOCOL_UDS, 2, first, first + 1);
  EXPECT_EQ(uds.getChannelName(), "LOGGER_INTERN");
  EXPECT_EQ(uds.getChannelKey(), -1);
  uds.shiftChannel(3);
  EXPECT_EQ(uds.getChannel(), 2);

  EcuLogMessage xcp(1, EcuLogMessage::ECULOG_TX, EcuLogMessage::PROTOCOL_XCP, 2, first, first + 1);
  xcp.setModuleIndex(7);
  EXPECT_EQ(xcp.getChannelName(), "CCP_XCP #2");
  EXPECT_EQ(xcp.getChannelKey(), makeChannelKey(11, 2, 7));
  xcp.shiftChannel(254);
  EXPECT_EQ(xcp.getChannel(), 0);  // modulo 256

  EcuLogMessage ccp(1, EcuLogMessage::ECULOG_TX, EcuLogMessage::PROTOCOL_CCP, 9, first, first + 1);
  EXPECT_EQ(ccp.getChannelName(), "CCP_XCP #9");
}

TEST(EcuLogMessage, NeverEqualNotEvenToItsClone) {
  const auto message = decode(&EcuLogMessage::create, buildRecord(MSGID_ECU_LOG, 1, ecuPayload(0, 0, 0, "abc"), 0));
  const std::unique_ptr<MessageBase> copy = message->clone();
  EXPECT_FALSE(message->equals(*copy));
  EXPECT_EQ(copy->toString(), message->toString());
  EXPECT_EQ(dynamic_cast<const EcuLogMessage&>(*copy).getText(), "abc");
}

TEST(EcuLogMessage, NamesOfValuesOutsideTheTables) {
  const std::string text;
  const auto* first = reinterpret_cast<const uint8_t*>(text.data());
  const EcuLogMessage odd(1'500'000, 9, 17, 0, first, first);
  EXPECT_EQ(lineBody(odd), "  ECULOG MSG  | [<unknown: 0x9>,<unknown: 0x11>,1] ");
}

TEST(EcuLogMessage, TruncationSweep) {
  for (const Bytes& payload : {ecuPayload(0, 0, 0, ""), ecuPayload(3, 2, 1, std::string("tx\0 frame", 9))}) {
    expectTruncationSafe(buildRecord(MSGID_ECU_LOG, 1, payload));
  }
}

TEST(EcuLogMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_ECU_LOG, 1'500'000, ecuPayload(3, 1, 7, "sent 0x7E0"), 0x0101), true, false);
}

}  // namespace

}  // namespace EcuLogMessageTest
