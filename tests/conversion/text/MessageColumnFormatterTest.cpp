#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/text/MessageColumnFormatter.h"
#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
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
