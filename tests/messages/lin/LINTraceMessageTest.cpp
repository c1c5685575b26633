#include "messages/lin/LINTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace LINTraceMessageTest {

using namespace msgtest;

namespace {

struct LinFields {
  uint8_t channel = 0;
  uint8_t status = 0;
  uint16_t bitTime = 52;
  uint16_t frameTime = 3000;
  uint16_t breakTime = 700;
  uint16_t delimiterTime = 60;
  uint16_t headerTime = 1400;
  uint8_t linId = 0x85;
  uint8_t count = 0;
  Bytes bytes;
};

Bytes linPayload(const LinFields& f) {
  Bytes p;
  append8(p, f.channel);
  append8(p, f.status);
  append16(p, f.bitTime);
  append16(p, f.frameTime);
  append16(p, f.breakTime);
  append16(p, f.delimiterTime);
  append16(p, f.headerTime);
  append8(p, f.linId);
  append8(p, f.count);
  p.insert(p.end(), f.bytes.begin(), f.bytes.end());
  return p;
}

LinFields frame(Bytes bytes) {
  LinFields f;
  f.count = static_cast<uint8_t>(bytes.size());
  f.bytes = std::move(bytes);
  return f;
}

struct LinCase {
  const char* name;
  Bytes payload;
  uint16_t flagWord;
  int32_t kind;
  Bytes data;
  const char* body;
};

LinCase plainFrame() {
  LinFields f = frame({0x05, 0xA0, 0x3C});
  return {"Frame", linPayload(f), 0x0102, LINTraceMessage::kFrame, f.bytes,
          "  LIN #1      | [status=0  , bitTime=52   , frameTime=3000 , breakTime=700  , delimiterTime=60   , "
          "headerTime=1400 , linId=133, len=3] 05 a0 3c"};
}

LinCase longFrame() {
  LinFields f = frame({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  f.channel = 3;
  f.status = 0xF8;
  return {"CountAboveNineKeepsNine", linPayload(f), 0, LINTraceMessage::kFrame, {1, 2, 3, 4, 5, 6, 7, 8, 9},
          "  LIN #4      | [status=248, bitTime=52   , frameTime=3000 , breakTime=700  , delimiterTime=60   , "
          "headerTime=1400 , linId=133, len=9] 01 02 03 04 05 06 07 08 09"};
}

LinCase emptyFrame() {
  LinFields f = frame({});
  f.channel = 255;
  f.linId = 0x3F;
  return {"NoBytes", linPayload(f), 0xFFFF, LINTraceMessage::kFrame, {},
          "  LIN #256    | [status=0  , bitTime=52   , frameTime=3000 , breakTime=700  , delimiterTime=60   , "
          "headerTime=1400 , linId=63 , len=0] "};
}

LinCase wakeUp() {
  // Frame fields and bytes after the pulse are not part of a wake-up, but stay in its record.
  LinFields f = frame({0xAA, 0xBB});
  f.status = 0x81;
  f.frameTime = 250;
  return {"WakeUp", linPayload(f), 0x4242, LINTraceMessage::kWakeUp, {},
          "  LIN #1      | [status=129, bitTime=52   , wakeUpPulse=250  ]"};
}

LinCase shortWakeUp() {
  // Exactly the bytes a wake-up needs.
  return {"WakeUpOfTwentyBytes", Bytes{7, 0x01, 0x00, 0x34, 0x12, 0x34}, 0x0707, LINTraceMessage::kWakeUp, {},
          "  LIN #8      | [status=1  , bitTime=52   , wakeUpPulse=4660 ]"};
}

LinCase extraBytes() {
  LinFields f = frame({0x05});
  Bytes payload = linPayload(f);
  payload.insert(payload.end(), {0xEE, 0xFF});
  return {"BytesBehindTheFrame", payload, 0x0001, LINTraceMessage::kFrame, {0x05},
          "  LIN #1      | [status=0  , bitTime=52   , frameTime=3000 , breakTime=700  , delimiterTime=60   , "
          "headerTime=1400 , linId=133, len=1] 05"};
}

class LinDecode : public ::testing::TestWithParam<LinCase> {};

TEST_P(LinDecode, FieldsTextAndBytesBack) {
  const LinCase& c = GetParam();
  const auto message = decode(&LINTraceMessage::create, buildRecord(MSGID_LIN, 1'500'000, c.payload, c.flagWord));
  const auto& lin = dynamic_cast<const LINTraceMessage&>(*message);
  EXPECT_EQ(lin.getLinMessageType(), c.kind);
  EXPECT_EQ(static_cast<const std::vector<uint8_t>&>(lin), c.data);
  EXPECT_EQ(lin.getDataLength(), c.data.size());
  EXPECT_EQ(lin.getFlagWord(), c.flagWord);
  EXPECT_EQ(lineBody(lin), c.body);
  // Written back as it came, flag word included.
  EXPECT_EQ(written(lin), buildRecord(MSGID_LIN, 1'500'000, c.payload, c.flagWord));
  expectTruncationSafe(buildRecord(MSGID_LIN, 1'500'000, c.payload, c.flagWord));
}

INSTANTIATE_TEST_SUITE_P(Records, LinDecode,
                         ::testing::Values(plainFrame(), longFrame(), emptyFrame(), wakeUp(), shortWakeUp(),
                                           extraBytes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LINTraceMessage, AccessorsOfAFrame) {
  const Bytes bytes{0x11, 0x22, 0x33};
  const LINTraceMessage lin(5, 2, 0x08, 100, 2000, 650, 50, 1300, 0xC5, bytes.data(), bytes.size());
  EXPECT_EQ(lin.getChannel(), 2);
  EXPECT_EQ(lin.getStatus(), 0x08);
  EXPECT_EQ(lin.getBitTime(), 100);
  EXPECT_EQ(lin.getFrameTime(), 2000);
  EXPECT_EQ(lin.getBreakTime(), 650);
  EXPECT_EQ(lin.getDelimiterTime(), 50);
  EXPECT_EQ(lin.getFullHeaderTime(), 1300);
  EXPECT_EQ(lin.getLinId(), 0xC5);
  EXPECT_EQ(lin.getId(), 0x05);
  EXPECT_EQ(lin.getLength(), 29u);
  const LINTraceMessage none(5, 2, 0, 100, 2000, 650, 50, 1300, 1, nullptr, 4);
  EXPECT_EQ(none.getDataLength(), 0u);
}

TEST(LINTraceMessage, ShortRecordsAreRefused) {
  const Bytes frame28 = buildRecord(MSGID_LIN, 1, linPayload(frame({})));
  ASSERT_EQ(frame28.size(), 28u);
  EXPECT_NE(decode(&LINTraceMessage::create, frame28), nullptr);

  struct ShortCase {
    const char* name;
    Bytes record;
  };
  Bytes frame27 = frame28;
  frame27.pop_back();
  writeUInt16BE(frame27.data(), 25);
  LinFields missing = frame({1, 2});
  missing.count = 3;
  Bytes wakeUp19 = buildRecord(MSGID_LIN, 1, Bytes{0, 0x01, 0, 52, 0});
  const ShortCase cases[] = {
      {"frame of 27 bytes", frame27},
      {"frame whose bytes end before its count", buildRecord(MSGID_LIN, 1, linPayload(missing))},
      {"wake-up without its whole pulse", wakeUp19},
      {"header only", buildRecord(MSGID_LIN, 1, Bytes{})},
  };
  for (const ShortCase& c : cases) {
    const Failure f = failure(&LINTraceMessage::create, c.record);
    EXPECT_EQ(f.code, 3) << c.name;
    EXPECT_EQ(f.text, "Invalid LIN message length") << c.name;
  }
}

TEST(LINTraceMessage, ChannelNameKeyAndShift) {
  LINTraceMessage lin(1, 255, 0, 52, 3000, 0, 0, 0, 0, nullptr, 0);
  lin.setModuleIndex(7);
  EXPECT_EQ(lin.getChannelName(), "LIN #255");
  EXPECT_EQ(lin.getChannelKey(), makeChannelKey(5, 255, 7));
  lin.shiftChannel(1);
  EXPECT_EQ(lin.getChannel(), 0);
  EXPECT_EQ(lin.getChannelName(), "LIN #0");
  EXPECT_EQ(lin.getChannelKey(), (int64_t{7} << 32) | (5 << 8));
  EXPECT_EQ(lineBody(lin).substr(0, 15), "  LIN #1      |");
  lin.shiftChannel(-3);
  EXPECT_EQ(lin.getChannel(), 253);
}

TEST(LINTraceMessage, EqualityIgnoresFlagWordModuleIndexAndSourceName) {
  const Bytes bytes{1, 2, 3};
  const LINTraceMessage base(10, 1, 0, 52, 3000, 700, 60, 1400, 0x21, bytes.data(), 3);
  LINTraceMessage same(base);
  same.setFlagWord(0x1234);
  same.setModuleIndex(3);
  same.setSourceName("other");
  EXPECT_TRUE(base.equals(same));
  EXPECT_TRUE(base.equals(*base.clone()));

  const LINTraceMessage differing[] = {
      LINTraceMessage(11, 1, 0, 52, 3000, 700, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 2, 0, 52, 3000, 700, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 8, 52, 3000, 700, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 53, 3000, 700, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3001, 700, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3000, 701, 60, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3000, 700, 61, 1400, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3000, 700, 60, 1401, 0x21, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3000, 700, 60, 1400, 0x22, bytes.data(), 3),
      LINTraceMessage(10, 1, 0, 52, 3000, 700, 60, 1400, 0x21, bytes.data(), 2),
  };
  for (size_t i = 0; i < std::size(differing); ++i) EXPECT_FALSE(base.equals(differing[i])) << i;
}

TEST(LINTraceMessage, PrintPadsWithTheCallersFillAndRestoresTheStream) {
  const Bytes bytes{0x05, 0xAB};
  const LINTraceMessage lin(1, 0, 0, 52, 3000, 700, 60, 1400, 1, bytes.data(), 2);
  std::ostringstream ss;
  ss << std::hex << std::setfill('*') << std::right;
  lin.print(ss);
  ss << '|' << 255 << std::setw(4) << 1;
  const std::string text = ss.str();
  EXPECT_NE(text.find("  LIN #1******| [status=0**, bitTime=52***, frameTime=3000*"), std::string::npos) << text;
  // The byte dump pads with zeros whatever the caller's fill.
  EXPECT_NE(text.find("len=2] 05 ab|ff***1"), std::string::npos) << text;
}

TEST(LINTraceMessage, WriterRefusesWhatTheRecordCannotHold) {
  LINTraceMessage lin(1, 0, 0, 52, 3000, 700, 60, 1400, 1, nullptr, 0);
  lin.assign(256, 0x5A);  // more than the count byte can say
  Bytes buffer(400, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(lin.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(400, 0xEE));
  lin.pop_back();
  EXPECT_EQ(lin.writeToByteArray(cursor, buffer.size(), false), 26u + 255u);
  EXPECT_EQ(buffer[27], 255);
}

TEST(LINTraceMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_LIN, 1'500'000, linPayload(frame({0x01, 0x02, 0xFE})), 0x0303));
  LinFields wake;
  wake.status = 1;
  wake.breakTime = wake.delimiterTime = wake.headerTime = 0;
  wake.linId = 0;
  expectRecordRoundTrip(buildRecord(MSGID_LIN, 9, linPayload(wake), 0x5555));
}

}  // namespace

}  // namespace LINTraceMessageTest
