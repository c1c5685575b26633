#include "messages/buslevel/LostMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "MessageTestCodec.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/core/MessageIds.h"

namespace LostMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'781'529'600'000'000;
// 2026-06-15 13:18:22.123456 and 13:19:23.987654 UTC.
constexpr uint64_t kStart = 1'781'529'502'123'456;
constexpr uint64_t kStop = 1'781'529'563'987'654;

Bytes lostExtPayload(uint8_t bus, uint8_t channel, uint64_t start, uint64_t stop, uint32_t count) {
  Bytes b{bus, channel};
  append64(b, start);
  append64(b, stop);
  append32(b, count);
  return b;
}

Bytes lostPayload(uint16_t busAndKind, uint16_t reserved, uint64_t start, uint64_t stop, uint32_t count) {
  Bytes b;
  append16(b, busAndKind);
  append16(b, reserved);
  append64(b, start);
  append64(b, stop);
  append32(b, count);
  return b;
}

struct LostExtCase {
  const char* name;
  uint8_t bus;
  uint8_t channel;
  uint64_t start;
  uint64_t stop;
  uint32_t count;
  const char* body;
};

class LostExtDecode : public ::testing::TestWithParam<LostExtCase> {};

TEST_P(LostExtDecode, FieldsTextAndBytesBack) {
  const LostExtCase& c = GetParam();
  const Bytes payload = lostExtPayload(c.bus, c.channel, c.start, c.stop, c.count);
  const auto message = decode(&LostExtMessage::create, buildRecord(MSGID_LOST_EXT, kTime, payload, 0x0A0B));
  const auto& lost = dynamic_cast<const LostExtMessage&>(*message);
  EXPECT_EQ(lost.getBus(), c.bus);
  EXPECT_EQ(lost.getChannel(), c.channel);
  EXPECT_EQ(lost.getStartTime(), c.start);
  EXPECT_EQ(lost.getStopTime(), c.stop);
  EXPECT_EQ(lost.getLostCount(), c.count);
  EXPECT_EQ(lost.getTimeStamp(), kTime);
  EXPECT_EQ(lost.getFlagWord(), 0x0A0B);
  EXPECT_EQ(lost.getLength(), 34u);
  EXPECT_EQ(lineBody(lost), c.body);
  EXPECT_EQ(written(lost), buildRecord(MSGID_LOST_EXT, kTime, payload, 0x0A0B));
}

INSTANTIATE_TEST_SUITE_P(
    Spans, LostExtDecode,
    ::testing::Values(
        LostExtCase{"ChannelCountedFromOne", 1, 0, kStart, kStop, 42,
                    "  LOST MSGS   | [CAN] [1] Start time: 2026-06-15 13:18:22.123456 Stop time: 2026-06-15 "
                    "13:19:23.987654 Lost messages: 42"},
        LostExtCase{"UnknownBusCode", 21, 255, 0, 1, 0xFFFFFFFF,
                    "  LOST MSGS   | [Unknown bus] [256] Start time: 1970-01-01 00:00:00.000000 Stop time: 1970-01-01 "
                    "00:00:00.000001 Lost messages: 4294967295"},
        LostExtCase{"Most150", 8, 3, kStart, kStart, 0,
                    "  LOST MSGS   | [MOST150] [4] Start time: 2026-06-15 13:18:22.123456 Stop time: 2026-06-15 "
                    "13:18:22.123456 Lost messages: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LostCase {
  const char* name;
  uint16_t busAndKind;
  uint16_t reserved;
  int32_t bus;
  int32_t kind;
  uint32_t count;
  const char* body;
};

class LostDecode : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostDecode, FieldsTextAndBytesBack) {
  const LostCase& c = GetParam();
  const auto message = decode(&LostMessage::create,
                              buildRecord(MSGID_LOST, kTime, lostPayload(c.busAndKind, c.reserved, kStart, kStop, c.count),
                                          0x0C0D));
  const auto& lost = dynamic_cast<const LostMessage&>(*message);
  EXPECT_EQ(lost.getMostBus(), c.bus);
  EXPECT_EQ(lost.getMessageKind(), c.kind);
  EXPECT_EQ(lost.getStartTime(), kStart);
  EXPECT_EQ(lost.getStopTime(), kStop);
  EXPECT_EQ(lost.getFailedCount(), c.count);
  EXPECT_EQ(lost.getFlagWord(), 0x0C0D);
  EXPECT_EQ(lost.getLength(), 36u);
  EXPECT_EQ(lineBody(lost), c.body);
  // The reserved word goes back as it came.
  EXPECT_EQ(written(lost),
            buildRecord(MSGID_LOST, kTime, lostPayload(c.busAndKind, c.reserved, kStart, kStop, c.count), 0x0C0D));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LostDecode,
    ::testing::Values(
        LostCase{"Most50Mdp", 0x0102, 0xABCD, 1, 2, 7,
                 "  LOST SEND   | [MOST50] [MDP] Start time: 2026-06-15 13:18:22.1234 Stop time: 2026-06-15 "
                 "13:19:23.9876 Number of failed Send-Msg: 7"},
        LostCase{"Most150Ctrl", 0x0000, 0, 0, 0, 1,
                 "  LOST SEND   | [MOST150] [CTRL] Start time: 2026-06-15 13:18:22.1234 Stop time: 2026-06-15 "
                 "13:19:23.9876 Number of failed Send-Msg: 1"},
        LostCase{"Most25NetAndMep", 0x0201, 0, 2, 1, 0,
                 "  LOST SEND   | [MOST25] [NET] Start time: 2026-06-15 13:18:22.1234 Stop time: 2026-06-15 "
                 "13:19:23.9876 Number of failed Send-Msg: 0"},
        LostCase{"FlexRay", 0x1010, 0, 16, 16, 4000000000u,
                 "  LOST SEND   | [FLEX] [FLEX] Start time: 2026-06-15 13:18:22.1234 Stop time: 2026-06-15 "
                 "13:19:23.9876 Number of failed Send-Msg: 4000000000"},
        LostCase{"CodesWithoutName", 0x0504, 0, 5, 4, 3,
                 "  LOST SEND   | [<unknown: 0x5>] [<unknown: 0x4>] Start time: 2026-06-15 13:18:22.1234 Stop time: "
                 "2026-06-15 13:19:23.9876 Number of failed Send-Msg: 3"},
        LostCase{"MepOfMost150", 0x0003, 0, 0, 3, 9,
                 "  LOST SEND   | [MOST150] [MEP] Start time: 2026-06-15 13:18:22.1234 Stop time: 2026-06-15 "
                 "13:19:23.9876 Number of failed Send-Msg: 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LostMessages, ShortRecordsAreRefused) {
  struct Case {
    MessageFactory factory;
    Bytes whole;
    const char* text;
  };
  const Case cases[] = {
      {&LostExtMessage::create, buildRecord(MSGID_LOST_EXT, kTime, lostExtPayload(1, 0, kStart, kStop, 1)),
       "LostExtMessage too short"},
      {&LostMessage::create, buildRecord(MSGID_LOST, kTime, lostPayload(0x0102, 0, kStart, kStop, 1)),
       "LostMessage too short"},
  };
  for (const Case& c : cases) {
    // Cut records, and records whose length word agrees with their cut bytes.
    for (size_t n = 0; n < c.whole.size(); ++n) {
      Bytes cut(c.whole.begin(), c.whole.begin() + n);
      Failure f = failure(c.factory, cut);
      EXPECT_EQ(f.code, 3) << c.text << " " << n;
      EXPECT_EQ(f.text, c.text) << n;
      if (n >= 2) {
        writeUInt16BE(cut.data(), static_cast<uint16_t>(n - 2));
        f = failure(c.factory, cut);
        EXPECT_EQ(f.code, 3) << c.text << " " << n;
      }
    }
  }
}

TEST(LostMessages, TruncationSweepAndRoundTrips) {
  const Bytes records[] = {
      buildRecord(MSGID_LOST_EXT, kTime, lostExtPayload(1, 0, kStart, kStop, 42), 0x1111),
      buildRecord(MSGID_LOST_EXT, kTime, lostExtPayload(200, 7, 0, ~uint64_t{0}, 0), 0x2222),
      buildRecord(MSGID_LOST, kTime, lostPayload(0x0102, 0, kStart, kStop, 7), 0x3333),
      buildRecord(MSGID_LOST, kTime, lostPayload(0xFFFF, 0, kStop, kStart, 0), 0x4444),
  };
  for (const Bytes& record : records) {
    expectTruncationSafe(record);
    expectRecordRoundTrip(record);
  }
}

TEST(LostMessages, EqualityIgnoresTheHeaderTimeStamp) {
  const LostExtMessage ext(kTime, 1, 0, kStart, kStop, 42);
  EXPECT_TRUE(ext.equals(LostExtMessage(kTime + 99, 1, 0, kStart, kStop, 42)));
  EXPECT_TRUE(ext.equals(*ext.clone()));
  EXPECT_FALSE(ext.equals(LostExtMessage(kTime, 2, 0, kStart, kStop, 42)));
  EXPECT_FALSE(ext.equals(LostExtMessage(kTime, 1, 1, kStart, kStop, 42)));
  EXPECT_FALSE(ext.equals(LostExtMessage(kTime, 1, 0, kStart + 1, kStop, 42)));
  EXPECT_FALSE(ext.equals(LostExtMessage(kTime, 1, 0, kStart, kStop + 1, 42)));
  EXPECT_FALSE(ext.equals(LostExtMessage(kTime, 1, 0, kStart, kStop, 43)));

  const LostMessage failed(kTime, 1, 2, kStart, kStop, 7);
  EXPECT_TRUE(failed.equals(*failed.clone()));
  EXPECT_TRUE(failed.equals(LostMessage(kTime + 99, 1, 2, kStart, kStop, 7)));
  EXPECT_FALSE(failed.equals(LostMessage(kTime, 0, 2, kStart, kStop, 7)));
  EXPECT_FALSE(failed.equals(LostMessage(kTime, 1, 3, kStart, kStop, 7)));
  EXPECT_FALSE(failed.equals(LostMessage(kTime, 1, 2, kStart, kStop, 8)));
  EXPECT_FALSE(failed.equals(LostMessage(kTime, 1, 2, kStart + 1, kStop, 7)));
  EXPECT_FALSE(failed.equals(ext));
  EXPECT_FALSE(ext.equals(failed));
}

TEST(LostMessages, NoChannelOfTheirOwn) {
  LostExtMessage ext(kTime, 1, 3, kStart, kStop, 42);
  ext.shiftChannel(2);
  EXPECT_EQ(ext.getChannel(), 3);
  EXPECT_EQ(ext.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(ext.getChannelKey(), -1);
  const LostMessage failed(kTime, 1, 2, kStart, kStop, 7);
  EXPECT_EQ(failed.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(failed.getChannelKey(), -1);
}

}  // namespace

}  // namespace LostMessageTest
