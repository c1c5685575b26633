#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "conversion/text/MessageColumnFormatter.h"
#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageIds.h"

namespace columnpass_test {
namespace {

using columncases::Columns;
using msgtest::Bytes;
using msgtest::buildRecord;

std::unique_ptr<MessageBase> decodeRecord(uint16_t id, const Bytes& payload) {
  return linecases::decode(buildRecord(id, linecases::kStamp, payload));
}

// The first three columns of a list: message ID, type name and time stamp.
Columns commonColumns(const Columns& columns) {
  return Columns(columns.begin(), columns.begin() + std::min<std::ptrdiff_t>(3, std::ssize(columns)));
}

TEST(MessageColumnFormatterTest, EveryListStartsWithIdTypeNameAndTime) {
  // A received classic CAN frame of ID 0x123 with one byte on channel 1.
  const auto can = decodeRecord(MSGID_CAN_EXT, Bytes{0, 0, 0, 1, 0, 0, 0x01, 0x23, 0xAB});
  const auto columns = columncases::columnsOf(*can);
  ASSERT_TRUE(columns);
  EXPECT_EQ(commonColumns(*columns),
            (Columns{{"MsgId", "11"}, {"MsgType", "CAN"}, {"TimeStamp", columncases::kStampColumn}}));

  // The time stamp follows the zone: one hour ahead of UTC in March.
  const auto zoned = columncases::columnsOf(*can, linecases::kCentralEuropeRule);
  ASSERT_TRUE(zoned);
  EXPECT_EQ((*zoned)[2], (std::pair<std::string, std::string>{"TimeStamp", "05.03.2021 15:07:09.042199"}));
}

TEST(MessageColumnFormatterTest, IdsWithoutColumnsYieldNoList) {
  // TTY texts, test-tool configuration and end of file (like classic CAN records, containers,
  // meta info and lost messages) have no column formatter.
  for (const uint16_t id : {MSGID_TTY, MSGID_ENDOFFILE, MSGID_TESTTOOLS}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(MessageColumnFormatter::writesOwnTypeColumn(id));
  }
  const auto eof = decodeRecord(MSGID_ENDOFFILE, Bytes{0, 0, 0, 0});
  EXPECT_FALSE(columncases::columnsOf(*eof));
}

// Records that have a text line but no columns, decoded through the factory.
TEST(MessageColumnFormatterTest, RecordsWithALineButNoColumns) {
  Bytes container;
  msgtest::append16(container, 0xFFFF);  // no first message ID
  container.insert(container.end(), {0, 0});  // no messages, not compressed
  msgtest::append64(container, 0);  // last time
  msgtest::append16(container, 0);  // block size
  container.push_back(0);  // no channels
  Bytes tty{0, 0};
  msgtest::append16(tty, 4);
  msgtest::appendText(tty, "boot");
  // A serial trace client on channel 2.
  Bytes testTool{0, 2, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 3};
  msgtest::appendText(testTool, "ser");
  testTool.push_back(1);
  // The time zone entry of the meta info.
  Bytes metaInfo{1, 3};
  msgtest::appendText(metaInfo, "CET");
  Bytes lost{1, 0};
  msgtest::append64(lost, linecases::kStamp - 1000);
  msgtest::append64(lost, linecases::kStamp);
  msgtest::append32(lost, 17);
  columncases::expectColumns({
      {"container", MSGID_CONTAINER, container, std::nullopt},
      {"TTY text", MSGID_TTY, tty, std::nullopt},
      {"test-tool configuration", MSGID_TESTTOOLS, testTool, std::nullopt},
      {"meta info", MSGID_METAINFO, metaInfo, std::nullopt},
      {"lost messages", MSGID_LOST_EXT, lost, std::nullopt},
      {"padding", MSGID_PADDING, Bytes{0, 0xFF}, std::nullopt},
      {"end of file", MSGID_ENDOFFILE, Bytes{0, 0, 0x1A, 0x2B}, std::nullopt},
  });
}

// The classic CAN record (ID 0x01) has no decoder: a frame made in memory stands for it. Its
// columns are not those of the CAN records of ID 0x0B: it has none.
class ClassicCanFrame : public CANTraceMessageBase {
 public:
  ClassicCanFrame()
      : CANTraceMessageBase(MSGID_CAN, linecases::kStamp, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, 0x123, kData) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<ClassicCanFrame>(*this); }
  std::ostream& print(std::ostream& os) const override { return os; }

 private:
  static constexpr uint8_t kData[1] = {0xAB};
};

TEST(MessageColumnFormatterTest, ClassicCanFramesHaveNoColumns) {
  EXPECT_FALSE(columncases::columnsOf(ClassicCanFrame()));
}

TEST(MessageColumnFormatterTest, KindsThatNameThemselvesGetNoTypeColumnFromThePass) {
  for (const uint16_t id : {MSGID_ECL, MSGID_ECU_LOG, MSGID_SYSTEMMESSAGE, MSGID_CONFIGURATIONDATA,
                            MSGID_DATALOGGINGSTOPPED, MSGID_DATALOGGINGSTARTED, MSGID_STARTUP, MSGID_TRIGGERCLEAR,
                            MSGID_TIMEZONE}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(MessageColumnFormatter::writesOwnTypeColumn(id));
  }
  for (const uint16_t id : {MSGID_CAN_EXT, MSGID_MARKER, MSGID_SHUTDOWN, MSGID_BUSLOADEXT, MSGID_INVALID}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(MessageColumnFormatter::writesOwnTypeColumn(id));
  }
}

TEST(MessageColumnFormatterTest, TheMessageIdIsDecimalOfTheUnsignedId) {
  // An undecodable record carries ID 0xFFFF.
  const auto invalid = linecases::decode(Bytes{0x12, 0x34});
  ASSERT_EQ(invalid->getMessageId(), MSGID_INVALID);
  const auto columns = columncases::columnsOf(*invalid);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->front(), (std::pair<std::string, std::string>{"MsgId", "65535"}));
}

}  // namespace
}  // namespace columnpass_test
