#include "messages/system/ShutDownMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "SystemRecordTestSupport.h"
#include "messages/core/InvalidMessageException.h"

namespace ShutDownMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

struct ShutDownCase {
  const char* name;
  Bytes payload;
  int32_t kind;
  bool urgent, qlxLinkUp, thirdFlag;
  std::string line;
};

const ShutDownCase kCases[] = {
    {"RequestUrgentLinkUp", {1, 3}, 1, true, true, false, " SHUTDOWN | SD_REQUEST | urgent | QLX link up"},
    {"Now", {0, 0}, 0, false, false, false, " SHUTDOWN | SD_NOW"},
    {"Cancel", {2, 2}, 2, false, true, false, " SHUTDOWN | SD_CANCEL | QLX link up"},
    {"ThirdFlagNotPrinted", {0, 4}, 0, false, false, true, " SHUTDOWN | SD_NOW"},
    {"UnknownKindPrintsNothing", {7, 0}, 7, false, false, false, " SHUTDOWN | "},
    {"HighFlagBitsKept", {1, 0xFF}, 1, true, true, true, " SHUTDOWN | SD_REQUEST | urgent | QLX link up"},
    // Older records: no flags byte, or no payload at all.
    {"KindOnly", {2}, 2, false, false, false, " SHUTDOWN | SD_CANCEL"},
    {"HeaderOnly", {}, 0, false, false, false, " SHUTDOWN | SD_NOW"},
};

class ShutDownCases : public ::testing::TestWithParam<ShutDownCase> {};

TEST_P(ShutDownCases, DecodesPrintsAndWritesBack) {
  const ShutDownCase& c = GetParam();
  const Bytes record = msgtest::buildRecord(MSGID_SHUTDOWN, 1500000, c.payload, 0x0003);
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  const auto& shutdown = dynamic_cast<const ShutDownMessage&>(*m);
  EXPECT_EQ(shutdown.getKind(), c.kind);
  EXPECT_EQ(shutdown.isUrgent(), c.urgent);
  EXPECT_EQ(shutdown.isQlxLinkUp(), c.qlxLinkUp);
  EXPECT_EQ(shutdown.getThirdFlag(), c.thirdFlag);
  EXPECT_EQ(shutdown.getTimeStamp(), 1500000u);
  EXPECT_EQ(shutdown.getFlagWord(), 0x0003);
  EXPECT_EQ(afterHead(shutdown), c.line);
  EXPECT_EQ(sysrec::written(shutdown), record);  // as it came
  EXPECT_TRUE(shutdown.clone()->equals(shutdown));
  sysrec::expectDecoderSafe(record);
}

INSTANTIATE_TEST_SUITE_P(Records, ShutDownCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShutDownMessage, RecordShorterThanAHeaderIsInvalidLength) {
  Bytes record = msgtest::buildRecord(MSGID_SHUTDOWN, 1, {});
  record.pop_back();
  writeUInt16BE(record.data(), 11);
  try {
    ShutDownMessage::create(record.data(), record.size());
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
  }
}

TEST(ShutDownMessage, EqualityComparesKindAndFlagsNotTime) {
  const ShutDownMessage a(ShutDownMessage::SD_NOW, true, false, false, 1);
  EXPECT_TRUE(a.equals(ShutDownMessage(ShutDownMessage::SD_NOW, true, false, false, 2)));
  EXPECT_FALSE(a.equals(ShutDownMessage(ShutDownMessage::SD_NOW, true, false, true, 1)));
  EXPECT_FALSE(a.equals(ShutDownMessage(ShutDownMessage::SD_REQUEST, true, false, false, 1)));
  EXPECT_FALSE(a.equals(ShutDownMessage(ShutDownMessage::SD_NOW, false, false, false, 1)));
  EXPECT_FALSE(a.equals(ShutDownMessage(ShutDownMessage::SD_NOW, true, true, false, 1)));
  EXPECT_EQ(a.getLength(), 14u);
}

}  // namespace

}  // namespace ShutDownMessageTest
