#include "conversion/text/MessageTextFormatter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"

namespace {

using msgtest::Bytes;
using msgtest::buildRecord;

// 05.03.2021 14:07:09 UTC in microseconds.
constexpr uint64_t kMarch2021 = 1614953229ULL * 1000000ULL;
// 01.07.2021 12:00:00 UTC, inside daylight-saving time in central Europe.
constexpr uint64_t kJuly2021 = 1625140800ULL * 1000000ULL;
const std::string kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

std::unique_ptr<MessageBase> decode(const Bytes& record) {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
  auto message = createMessage(record.data(), record.size());
  if (!message) throw std::runtime_error("record not decoded");
  return message;
}

std::unique_ptr<MessageBase> decodeHeaderOnly(uint16_t messageId, uint64_t timeStamp) {
  return decode(buildRecord(messageId, timeStamp, {}));
}

// A message of any ID that is none of the factory's classes.
class BareMessage : public MessageBase {
 public:
  BareMessage(uint16_t messageId, uint64_t timeStamp) : MessageBase(messageId, timeStamp) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<BareMessage>(*this); }
  bool equals(const MessageBase& other) const override { return other.getMessageId() == getMessageId(); }
  std::ostream& print(std::ostream& os) const override { return os; }
};

std::string timeColumn(uint64_t timeStamp, const std::string& zone, uint8_t decimals, char separator) {
  TextLine out;
  MessageTextFormatter::formatTimeColumn(out, timeStamp, zone, decimals, separator);
  return fmt::to_string(out);
}

struct TimeCase {
  const char* name;
  uint64_t timeStamp;
  const char* zone;
  uint8_t decimals;
  char separator;
  const char* expected;
};

TEST(MessageTextFormatterTest, TimeColumnTable) {
  const TimeCase cases[] = {
      {"epoch", 0, "", 4, '.', "01.01.1970 00:00:00.0000"},
      {"fraction cut with 4 decimals", 999999, "", 4, '.', "01.01.1970 00:00:00.9999"},
      {"fraction with 6 decimals", 999999, "", 6, '.', "01.01.1970 00:00:00.999999"},
      {"worked example", kMarch2021 + 42199, "", 4, '.', "05.03.2021 14:07:09.0421"},
      {"leading zeros of 6 decimals", kMarch2021 + 42, "", 6, '.', "05.03.2021 14:07:09.000042"},
      {"dash separator", kMarch2021 + 123456, "", 6, '-', "05-03-2021 14:07:09.123456"},
      {"one decimal", kMarch2021 + 987654, "", 1, '.', "05.03.2021 14:07:09.9"},
      {"standard time of the zone", kMarch2021, kCentralEurope.c_str(), 4, '.', "05.03.2021 15:07:09.0000"},
      {"daylight-saving time of the zone", kJuly2021, kCentralEurope.c_str(), 4, '.', "01.07.2021 14:00:00.0000"},
      {"seconds wrap at 32 bits", (4294967296ULL + 5) * 1000000ULL + 7000, "", 4, '.', "01.01.1970 00:00:05.0070"},
      {"last second before the wrap", 4294967295ULL * 1000000ULL, "", 4, '.', "07.02.2106 06:28:15.0000"},
      {"zone rule refused", kMarch2021, "not a rule", 4, '.', "[Corrupted time]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeColumn(c.timeStamp, c.zone, c.decimals, c.separator), c.expected) << c.name;
  }
}

TEST(MessageTextFormatterTest, DecimalsAboveSixAreRefusedAndKeepTheSetting) {
  MessageTextFormatter formatter;
  EXPECT_EQ(formatter.getTimeStampDecimals(), 4);
  formatter.setTimeStampDecimals(6);
  EXPECT_THROW(formatter.setTimeStampDecimals(7), std::invalid_argument);
  EXPECT_EQ(formatter.getTimeStampDecimals(), 6);
}

TEST(MessageTextFormatterTest, MacAddressTakesTheLowSixBytesMostSignificantFirst) {
  EXPECT_EQ(MessageTextFormatter::formatMacAddress(0x001122334455ULL), "00:11:22:33:44:55");
  EXPECT_EQ(MessageTextFormatter::formatMacAddress(0xFFFFA0B1C2D3E4F5ULL), "a0:b1:c2:d3:e4:f5");
  EXPECT_EQ(MessageTextFormatter::formatMacAddress(0), "00:00:00:00:00:00");
}

TEST(MessageTextFormatterTest, TextFormatVersion) { EXPECT_EQ(MessageTextFormatter::getTextFormatVersion(), "1.6.2"); }

struct LineCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  const char* expected;
};

// Caption and not-supported lines keep 4 decimals whatever the formatter's setting; the zone
// applies to them.
TEST(MessageTextFormatterTest, CaptionAndNotSupportedLines) {
  const uint64_t t = kMarch2021 + 123456;
  const LineCase cases[] = {
      {"logging stopped", decodeHeaderOnly(MSGID_DATALOGGINGSTOPPED, t),
       "05.03.2021 15:07:09.1234  SYSTEM: DATALOGGING STOPPED"},
      {"logging started", decodeHeaderOnly(MSGID_DATALOGGINGSTARTED, t),
       "05.03.2021 15:07:09.1234  SYSTEM: DATALOGGING STARTED"},
      {"start-up", decodeHeaderOnly(MSGID_STARTUP, t), "05.03.2021 15:07:09.1234  SYSTEM STARTUP"},
      {"trigger clear", decodeHeaderOnly(MSGID_TRIGGERCLEAR, t), "05.03.2021 15:07:09.1234  TRIGGER CLEAR"},
      {"time jump", decodeHeaderOnly(MSGID_TIMEJUMP, t),
       "05.03.2021 15:07:09.1234  Not supported message type, ID=0x82"},
      {"wrapper", decode(buildRecord(MSGID_WRAPPER, t, {0x00, 0x00})),
       "05.03.2021 15:07:09.1234  Not supported message type, ID=0xfd"},
      {"customer", decodeHeaderOnly(MSGID_CUSTOMER, t),
       "05.03.2021 15:07:09.1234  Not supported message type, ID=0x100"},
      {"online record", std::make_shared<BareMessage>(MSGID_GETVERSION, t),
       "05.03.2021 15:07:09.1234  Not supported message type, ID=0x8003"},
      {"caption ID on a class of another kind", std::make_shared<BareMessage>(MSGID_STARTUP, t),
       "05.03.2021 15:07:09.1234  Not supported message type, ID=0x85"},
  };
  MessageTextFormatter formatter;
  formatter.setFormatterTimeZone(kCentralEurope);
  formatter.setTimeStampDecimals(6);
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

TEST(MessageTextFormatterTest, LinesAppendToTheCallersBuffer) {
  MessageTextFormatter formatter;
  TextLine out;
  fmt::format_to(std::back_inserter(out), "> ");
  formatter.format(*decodeHeaderOnly(MSGID_STARTUP, 0), out);
  EXPECT_EQ(fmt::to_string(out), "> 01.01.1970 00:00:00.0000  SYSTEM STARTUP");
}

// Every ID, decoded from a header-only record (most such records are undecodable and come out
// as invalid-record messages) or made as a bare message: the time column sits where the layout
// puts it, two blanks follow, and no line holds a line end or a NUL.
TEST(MessageTextFormatterTest, EveryLineStartsWithTheTimeColumnAndHoldsNoLineEnd) {
  MessageTextFormatter formatter;
  const uint64_t t = kMarch2021 + 9;
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    const auto decoded = decodeHeaderOnly(static_cast<uint16_t>(id), t);
    const BareMessage bare(static_cast<uint16_t>(id), t);
    for (const MessageBase* message : {static_cast<const MessageBase*>(decoded.get()), static_cast<const MessageBase*>(&bare)}) {
      const std::string line = formatter.format(*message);
      ASSERT_GE(line.size(), 26U) << std::hex << id;
      EXPECT_EQ(line.substr(0, 26), "05.03.2021 14:07:09.0000  ") << std::hex << id;
      EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << std::hex << id;
    }
  }
}

}  // namespace
