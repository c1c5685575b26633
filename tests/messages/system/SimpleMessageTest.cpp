#include "messages/system/SimpleMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "MessageTestSupport.h"

namespace SimpleMessageTest {

namespace {

using msgtest::Bytes;

constexpr uint64_t kT = 1500000;  // 1970-01-01 00:00:01.500000

TEST(SimpleMessage, EveryHeaderOnlyIdDecodesWithFlagWordZeroAndWritesBack) {
  struct Case {
    uint16_t id;
    const char* line;
  };
  const Case cases[] = {
      {MSGID_TIMEJUMP, "1970-01-01 00:00:01.500000  TIME JUMP"},
      {MSGID_DATALOGGINGSTOPPED, "1970-01-01 00:00:01.500000  SYSTEM: DATALOGGING STOPPED"},
      {MSGID_DATALOGGINGSTARTED, "1970-01-01 00:00:01.500000  SYSTEM: DATALOGGING STARTED"},
      {MSGID_STARTUP, "1970-01-01 00:00:01.500000  SYSTEM STARTUP"},
      {MSGID_TRIGGERCLEAR, "1970-01-01 00:00:01.500000  TRIGGER CLEAR"},
      {MSGID_CUSTOMER, "1970-01-01 00:00:01.500000  CUSTOMER RESERVED"},
  };
  msgtest::registerFactoriesForTest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Bytes record = msgtest::buildRecord(c.id, kT, {}, 0x0102);
    std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMessageId(), c.id);
    EXPECT_EQ(m->getTimeStamp(), kT);
    EXPECT_EQ(m->getFlagWord(), 0) << "header-only records never take the flag word over";
    EXPECT_EQ(m->toString(), c.line);
    Bytes back;
    EXPECT_EQ(m->serialize(back, false, false), 14u) << "the base writer counts the header bytes";
    EXPECT_EQ(back, msgtest::buildRecord(c.id, kT, {}, 0));
    msgtest::expectTruncationSafe(record);
    msgtest::expectRecordRoundTrip(msgtest::buildRecord(c.id, kT, {}), false);
  }
}

TEST(SimpleMessage, EqualWhenTheIdIsEqual) {
  SimpleMessage<MSGID_TRIGGERCLEAR> a(1), b(2);
  SimpleMessage<MSGID_STARTUP> c(1);
  EXPECT_TRUE(a.equals(b));
  EXPECT_FALSE(a.equals(c));
  EXPECT_STREQ(a.name(), "TRIGGER CLEAR");
}

TEST(StringMessageBase, TextRecordsRoundTripWithTheirFlagWord) {
  msgtest::registerFactoriesForTest();
  const Bytes record = msgtest::buildRecord(MSGID_CONFIGURATIONDATA, kT, {'a', 'b', 'c'}, 0x0102);
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  auto* s = dynamic_cast<StringMessageBase<MSGID_CONFIGURATIONDATA>*>(m.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getText(), "abc");
  EXPECT_EQ(s->getFlagWord(), 0x0102);
  EXPECT_EQ(s->getLength(), 15u);
  Bytes back;
  EXPECT_EQ(s->serialize(back, false, false), 15u);
  EXPECT_EQ(back, record);
  EXPECT_EQ(s->serialize(back, true, false), 15u);
  EXPECT_EQ(back, msgtest::buildRecord(MSGID_CONFIGURATIONDATA, kT, {'a', 'b', 'c'}, 0x0102, true));
  msgtest::expectTruncationSafe(record);
  msgtest::expectRecordRoundTrip(record);

  const Bytes empty = msgtest::buildRecord(MSGID_TIMEZONE, kT, {}, 0x0304);
  m = createMessage(empty.data(), empty.size());
  auto* tz = dynamic_cast<StringMessageBase<MSGID_TIMEZONE>*>(m.get());
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(tz->getText(), "");
  EXPECT_EQ(tz->getFlagWord(), 0x0304);
  EXPECT_EQ(tz->getLength(), 12u);
  EXPECT_EQ(tz->toString(), "1970-01-01 00:00:01.500000  TIME ZONE  | ");
  msgtest::expectTruncationSafe(msgtest::buildRecord(MSGID_TIMEZONE, kT, {'C', 'E', 'T'}, 0x0304));
}

TEST(StringMessageBase, PrintKeepsBytesToStringShowsDots) {
  const std::string text("a\0b\nc", 5);
  StringMessageBase<MSGID_TIMEZONE> m(kT, text);
  std::ostringstream os;
  os << std::hex << std::setfill('#');
  m.print(os);
  EXPECT_EQ(os.str(), "1970-01-01 00:00:01.500000  TIME ZONE   | " + text);
  EXPECT_EQ(os.fill(), '#');
  EXPECT_EQ(m.toString(), "1970-01-01 00:00:01.500000  TIME ZONE  | a.b.c");

  // A head longer than 40 characters is printed in full.
  m.setSourceName("A-LONG-SOURCE-NAME");
  os.str("");
  m.print(os);
  EXPECT_EQ(os.str(), "A-LONG-SOURCE-NAME: 1970-01-01 00:00:01.500000  TIME ZONE| " + text);
}

TEST(StringMessageBase, EqualOnlyWithTheSameText) {
  StringMessageBase<MSGID_TIMEZONE> a(1, "CET"), b(2, "CET"), c(1, "CEU");
  StringMessageBase<MSGID_CONFIGURATIONDATA> d(1, "CET");
  EXPECT_TRUE(a.equals(b));
  EXPECT_FALSE(a.equals(c));
  EXPECT_FALSE(a.equals(d));
  EXPECT_TRUE(a.equals(*a.clone()));
}

TEST(StringMessageBase, WriteRefusesTooSmallCapacity) {
  StringMessageBase<MSGID_TIMEZONE> m(1, "CET");
  Bytes buf(17, 0xEE);
  uint8_t* cursor = buf.data();
  EXPECT_EQ(m.writeToByteArray(cursor, 16, false), 0u);
  EXPECT_EQ(cursor, buf.data());
  EXPECT_EQ(m.writeToByteArray(cursor, 17, false), 15u);
  EXPECT_EQ(cursor, buf.data() + 17);
}

}  // namespace

}  // namespace SimpleMessageTest
