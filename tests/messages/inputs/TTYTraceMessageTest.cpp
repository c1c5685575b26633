#include "messages/inputs/TTYTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace TTYTraceMessageTest {

using namespace msgtest;

namespace {

Bytes ttyPayload(uint8_t channel, uint8_t protocol, uint16_t announced, const std::string& data) {
  Bytes bytes{channel, protocol, static_cast<uint8_t>(announced >> 8), static_cast<uint8_t>(announced)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

struct TtyCase {
  const char* name;
  Bytes payload;
  uint8_t channel;
  int32_t protocol;
  std::string data;
  const char* body;
};

class TtyDecode : public ::testing::TestWithParam<TtyCase> {};

TEST_P(TtyDecode, FieldsTextAndBytesBack) {
  const TtyCase& c = GetParam();
  const auto message = decode(&TTYTraceMessage::create, buildRecord(MSGID_TTY, 1'500'000, c.payload, 0x0F0F));
  const auto& tty = dynamic_cast<const TTYTraceMessage&>(*message);
  EXPECT_EQ(tty.getChannel(), c.channel);
  EXPECT_EQ(tty.getProtocol(), c.protocol);
  EXPECT_EQ(tty.getData(), c.data);
  EXPECT_EQ(tty.getFlagWord(), 0x0F0F);
  EXPECT_EQ(lineBody(tty), c.body);
  // Written back, the byte count says what the message holds.
  EXPECT_EQ(written(tty), buildRecord(MSGID_TTY, 1'500'000,
                                      ttyPayload(c.channel, static_cast<uint8_t>(c.protocol),
                                                 static_cast<uint16_t>(c.data.size()), c.data),
                                      0x0F0F));
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, TtyDecode,
    ::testing::Values(TtyCase{"Plain", ttyPayload(0, 0, 5, "hello"), 0, 0, "hello", "  TTY #1      | [none] \"hello\""},
                      TtyCase{"OneByteInApostrophes", ttyPayload(1, 1, 1, "x"), 1, 1, "x",
                              "  TTY #2      | [QXDM] 'x'"},
                      TtyCase{"NulIsData", ttyPayload(2, 3, 4, std::string("a\0b\n", 4)), 2, 3,
                              std::string("a\0b\n", 4), "  TTY #3      | [QXDM_BIN] \"a\\0b\\n\""},
                      TtyCase{"ShorterThanAnnounced", ttyPayload(3, 2, 100, "0123456789"), 3, 2, "0123456789",
                              "  TTY #4      | [AndroidGW] \"0123456789\""},
                      TtyCase{"BytesAfterTheCountAreNotData", ttyPayload(4, 0, 2, "abcd"), 4, 0, "ab",
                              "  TTY #5      | [none] \"ab\""},
                      TtyCase{"Empty", ttyPayload(255, 0, 0, ""), 255, 0, "", "  TTY #256      | [none] \"\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TTYTraceMessage, Failures) {
  const Bytes full = buildRecord(MSGID_TTY, 1, ttyPayload(0, 0, 0, ""), 0);
  for (uint32_t n = 0; n < 18; ++n) {
    const Failure f = failure(&TTYTraceMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "TTYTraceMessage too short") << n;
  }
  const Failure f = failure(&TTYTraceMessage::create, buildRecord(MSGID_TTY, 1, ttyPayload(0, 4, 0, ""), 0));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.text, "ttyproto_t");
  EXPECT_EQ(f.value, 4);
}

TEST(TTYTraceMessage, ChannelNameIsStoredNumber) {
  const std::string data = "x";
  const auto* first = reinterpret_cast<const uint8_t*>(data.data());
  TTYTraceMessage tty(1'500'000, 0, 7, first, first + 1);
  tty.setModuleIndex(2);
  EXPECT_EQ(tty.getChannelName(), "TTY #0");
  EXPECT_EQ(tty.getChannelKey(), makeChannelKey(16, 0, 2));
  tty.shiftChannel(5);
  EXPECT_EQ(tty.getChannel(), 0);
  EXPECT_EQ(lineBody(tty), "  TTY #1      | [<INVALID>] 'x'");
}

TEST(TTYTraceMessage, EqualityComparesTimeChannelProtocolAndBytes) {
  const std::string data("a\0b", 3);
  const auto* first = reinterpret_cast<const uint8_t*>(data.data());
  const TTYTraceMessage base(10, 1, 1, first, first + 3);
  EXPECT_TRUE(base.equals(TTYTraceMessage(10, 1, 1, first, first + 3)));
  EXPECT_FALSE(base.equals(TTYTraceMessage(11, 1, 1, first, first + 3)));
  EXPECT_FALSE(base.equals(TTYTraceMessage(10, 2, 1, first, first + 3)));
  EXPECT_FALSE(base.equals(TTYTraceMessage(10, 1, 2, first, first + 3)));
  EXPECT_FALSE(base.equals(TTYTraceMessage(10, 1, 1, first, first + 2)));  // the NUL byte counts
  const std::unique_ptr<MessageBase> copy = base.clone();
  EXPECT_TRUE(copy->equals(base));
}

TEST(TTYTraceMessage, PrintLeavesStreamAsItWas) {
  const std::string data = "ab";
  const auto* first = reinterpret_cast<const uint8_t*>(data.data());
  const TTYTraceMessage tty(1, 9, 0, first, first + 2);
  std::ostringstream ss;
  ss << std::hex << std::setfill('*');
  tty.print(ss);
  ss << 255 << std::setw(4) << 1;
  EXPECT_NE(ss.str().find("TTY #10 "), std::string::npos);
  EXPECT_EQ(ss.str().substr(ss.str().size() - 6), "ff***1");
}

TEST(TTYTraceMessage, TruncationSweep) {
  for (const Bytes& payload : {ttyPayload(0, 0, 0, ""), ttyPayload(1, 3, 5, "ab\0cd"), ttyPayload(2, 1, 60000, "xy")}) {
    expectTruncationSafe(buildRecord(MSGID_TTY, 1, payload));
  }
}

TEST(TTYTraceMessage, ChunkBeyondTheLengthWordIsRefusedNotCut) {
  const std::string data(65520, 'x');  // length 65536
  const auto* first = reinterpret_cast<const uint8_t*>(data.data());
  const TTYTraceMessage tty(1, 0, 0, first, first + data.size());
  Bytes buffer(70000, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(tty.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
  const TTYTraceMessage largest(1, 0, 0, first, first + data.size() - 1);
  EXPECT_EQ(largest.writeToByteArray(cursor, buffer.size(), false), 65535u);
}

TEST(TTYTraceMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_TTY, 1'500'000, ttyPayload(1, 2, 5, std::string("a\0\xff\r\n", 5)), 0x0202));
}

}  // namespace

}  // namespace TTYTraceMessageTest
