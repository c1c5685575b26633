#include "messages/system/SystemFileMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/core/InvalidMessageException.h"

namespace SystemFileMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

// A file summary payload with distinct values in every field.
Bytes summaryPayload(uint64_t firstValue) {
  Bytes p{SYSMSG_FILE};
  msgtest::append64(p, firstValue);
  for (uint64_t v : {11ULL, 22ULL, 33ULL, 44ULL, 55ULL}) msgtest::append64(p, v);  // block, sizes, times
  for (int i = 0; i < SystemFileMessage::FILE_TEXT_COUNT; ++i) {
    const std::string text = "t" + std::to_string(i);
    p.push_back(static_cast<uint8_t>(text.size()));
    msgtest::appendText(p, text);
  }
  return p;
}

TEST(SystemFileMessage, DecodesPrintsAndWritesBack) {
  const Bytes record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 3, summaryPayload(0xDEADBEEF), 0x0100);
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  const auto& file = dynamic_cast<const SystemFileMessage&>(*m);
  EXPECT_EQ(file.getSystemMessageType(), SYSMSG_FILE);
  EXPECT_EQ(file.getText(), "");
  EXPECT_EQ(file.getBlock(), 11u);
  EXPECT_EQ(file.getDataFileSize(), 22u);
  EXPECT_EQ(file.getDataSize(), 33u);
  EXPECT_EQ(file.getStartTime(), 44u);
  EXPECT_EQ(file.getEndTime(), 55u);
  EXPECT_EQ(file.getStartGPS(), "t0");
  EXPECT_EQ(file.getModuleName(), "t2");
  EXPECT_EQ(file.getComment(), "t26");
  EXPECT_EQ(file.getFileText(SystemFileMessage::MII_CH), "t25");
  EXPECT_EQ(file.getFlagWord(), 0x0100);
  // The first value is carried unchanged but never printed.
  EXPECT_EQ(sysrec::written(file), record);
  EXPECT_EQ(sysrec::written(*file.clone()), record);
  EXPECT_EQ(afterHead(file),
            "  SYSTEM FILE | [FILE]  LG-Mod-Name:t2 DataFile:t3 DataFileSize(Byte):22 DataSize(Byte):33 StartTime:44 "
            "EndTime:55 StartGPS:t0 EndGPS:t1 Block:11 TimeZone:t4 CfgBUFile:t5 CAN_CANext Ch:t6 MOST25 Ch:t7 "
            "Serial Ch:t8 Ethernet Ch:t9 FlexRay Ch:t10 LIN Ch:t11 Apix Ch:t12 MOST150 Ch:t13 Camera Ch:t14 "
            "Analog Ch:t15 Gpio Ch:t16 Audio Ch:t17 CCPXCP Ch:t18 Diag Ch:t19 GPS Ch:t20 ECL Ch:t21 CLASS Ch:t22 "
            "Complex Filter:t23 TTY Ch:t24 MII Ch:t25 Comment:t26");
  EXPECT_EQ(afterHead(file).find("3735928559"), std::string::npos);
  sysrec::expectDecoderSafe(record);
}

TEST(SystemFileMessage, BuiltSummaryHasNaTextsAndRoundTrips) {
  const SystemFileMessage built(9, "", "", 100, 90, 1000, 2000, 5, "", "");
  EXPECT_EQ(built.getLength(), 157u);
  EXPECT_EQ(built.getFileText(SystemFileMessage::COMMENT), "n/a");
  EXPECT_EQ(built.getStartGPS(), "n/a");
  EXPECT_EQ(built.getModuleName(), "");
  const Bytes record = sysrec::written(built);
  ASSERT_EQ(record.size(), 159u);
  std::unique_ptr<MessageBase> parsed = sysrec::decode(record);
  const auto& file = dynamic_cast<const SystemFileMessage&>(*parsed);
  EXPECT_EQ(file.getDataFileSize(), 100u);
  EXPECT_EQ(file.getBlock(), 5u);
  EXPECT_EQ(sysrec::written(file), record);
}

TEST(SystemFileMessage, AnyTwoSummariesAreEqual) {
  const SystemFileMessage a(1, "m", "f", 1, 2, 3, 4, 5, "tz", "cfg");
  const SystemFileMessage b(2, "n", "g", 6, 7, 8, 9, 10, "", "");
  EXPECT_TRUE(a.equals(b));
}

TEST(SystemFileMessage, TextsRunningPastTheRecordAreInvalidLength) {
  Bytes payload = summaryPayload(0);
  payload.resize(payload.size() - 1);
  const Bytes record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1, payload);
  try {
    SystemMessage::create(record.data(), record.size());
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
    EXPECT_STREQ(e.what(), "Invalid SystemFileMessage length");
  }
}

TEST(SystemFileMessage, WritingRefusesShortBuffersAndLongTexts) {
  SystemFileMessage m(1, "m", "f", 1, 2, 3, 4, 5, "tz", "cfg");
  std::vector<uint8_t> buffer(m.getLength() + 1, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(m.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));

  m.setFileText(SystemFileMessage::COMMENT, std::string(256, 'x'));
  Bytes bytes;
  EXPECT_EQ(m.serialize(bytes, false, false), 0u);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace

}  // namespace SystemFileMessageTest
