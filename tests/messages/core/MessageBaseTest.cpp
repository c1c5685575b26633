/*
 * Checks what MessageBase gives its subclasses: writing a record with or without the marker bytes
 * 0x55 0xAA, the byte array and source name a message carries, its defaults, and printTimestamp.
 * The two flags of serialize and updateByteArray ask for the marker and for appending; without the
 * second one the old bytes are replaced. HeaderOnly shows the bare header, PayloadMessage a record
 * with data of its own. Refused writes return 0 and leave the caller's bytes alone.
 */
#include "messages/core/MessageBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/ByteWriter.h"
#include "MessageTestSupport.h"
#include "PayloadMessage.h"

namespace MessageBaseTest {

namespace {

using msgtest::Bytes;

// A message with a payload of its own, for the base's share of writing and printing.
using msgtest::PayloadMessage;
constexpr uint16_t kPayloadId = 0x2A;

// Smallest concrete message: it adds no payload, so the length of 12 and the other defaults come
// from the base. Comparison is not tested through it, so equals is a constant.
class HeaderOnly : public MessageBase {
 public:
  using MessageBase::MessageBase;
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<HeaderOnly>(*this); }
  bool equals(const MessageBase&) const override { return true; }
  std::ostream& print(std::ostream& os) const override { return printMessageHeader(os, *this); }
};

TEST(MessageBase, HeaderOnlyMessageWritesFourteenOrSixteenBytes) {
  HeaderOnly m(MSGID_MARKER, 1);
  m.setFlagWord(0x0102);
  Bytes bytes;
  // Length 12 counts ID, flag word and time stamp but not the length word, hence 14 bytes in all.
  // For this message serialize returns the bytes written, marker included; for PayloadMessage the
  // tests below expect the value of the length word.
  EXPECT_EQ(m.serialize(bytes, false, false), 14u);
  EXPECT_EQ(bytes, (Bytes{0x00, 0x0C, 0x00, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(m.serialize(bytes, true, false), 16u);
  EXPECT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 0x55);
  EXPECT_EQ(bytes[1], 0xAA);
  EXPECT_EQ(readUInt16BE(bytes.data() + 2), 12);
}

TEST(MessageBase, WriteRefusesTooSmallCapacityAndKeepsCursor) {
  PayloadMessage m(kPayloadId, 7, {1, 2, 3});
  std::vector<uint8_t> buf(32, 0xEE);
  for (bool sync : {false, true}) {
    std::fill(buf.begin(), buf.end(), 0xEE);
    // Three payload bytes make a 17-byte record. One byte of room less must fail before anything
    // is written. On success the cursor moves by all 17 or 19 bytes, although the return value is
    // the length, 15.
    const size_t needed = 17 + (sync ? 2 : 0);
    uint8_t* cursor = buf.data();
    EXPECT_EQ(m.writeToByteArray(cursor, needed - 1, sync), 0u);
    EXPECT_EQ(cursor, buf.data());
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(m.writeToByteArray(cursor, needed, sync), 15u);
    EXPECT_EQ(cursor, buf.data() + needed);
  }
}

TEST(MessageBase, SerializeAppendsOrReplaces) {
  PayloadMessage m(kPayloadId, 0x0102030405060708ull, {0xAA, 0xBB});
  Bytes bytes(10, 0x77);
  EXPECT_EQ(m.serialize(bytes, false, true), 14u);
  ASSERT_EQ(bytes.size(), 26u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10), Bytes(10, 0x77));
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.end()),
            msgtest::buildRecord(0x2A, 0x0102030405060708ull, {0xAA, 0xBB}));
  EXPECT_EQ(m.serialize(bytes, true, false), 14u);
  EXPECT_EQ(bytes, msgtest::buildRecord(0x2A, 0x0102030405060708ull, {0xAA, 0xBB}, 0, true));

  PayloadMessage* raw = &m;
  EXPECT_EQ(raw->updateByteArray(false, false), 14u);
  EXPECT_EQ(m.updateByteArray(false, true), 14u);
  // Each record is 16 bytes; the first update replaced the byte array, the second appended to it.
  EXPECT_EQ(m.getByteArray().size(), 32u);
}

TEST(MessageBase, SerializeRefusesLengthAboveSixteenBitsAndKeepsList) {
  // 65536 is one more than the 16-bit length word can hold.
  PayloadMessage m(kPayloadId, 0, {}, 65536);
  Bytes bytes{1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.serialize(bytes, false, true), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Message size too big\n");
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
  // Writing directly is refused too: the length word could not hold it.
  std::vector<uint8_t> buf(70000);
  uint8_t* cursor = buf.data();
  // The buffer has room enough, so the length alone is the reason for the 0.
  EXPECT_EQ(m.writeToByteArray(cursor, buf.size(), false), 0u);
}

TEST(MessageBase, DefaultsOfTheBase) {
  HeaderOnly m(MSGID_TIMEJUMP, 5);
  EXPECT_EQ(m.getLength(), 12u);
  EXPECT_EQ(m.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(m.getChannelKey(), -1);
  EXPECT_EQ(m.getFlagWord(), 0);
  EXPECT_EQ(m.getModuleIndex(), 0u);
  m.shiftChannel(3);
  // -1 means no channel, so a shift by 3 must not turn it into 2.
  EXPECT_EQ(m.getChannelKey(), -1);
  EXPECT_EQ(m.toString(), "1970-01-01 00:00:00.000005");
  m.setModuleIndex(4);
  m.setSourceName("M2");
  const std::unique_ptr<MessageBase> copy = m.clone();
  EXPECT_EQ(copy->getModuleIndex(), 4u);
  EXPECT_EQ(copy->toString(), "M2: 1970-01-01 00:00:00.000005");
}

TEST(MessageBase, CopiesOwnTheirSourceNameAndByteArray) {
  PayloadMessage m(kPayloadId, 9, {0xAA});
  EXPECT_EQ(m.getSourceName(), "");
  EXPECT_TRUE(m.getByteArray().empty());
  m.setSourceName("M1");
  ASSERT_EQ(m.updateByteArray(false, false), 13u);
  const Bytes record = m.getByteArray();

  PayloadMessage copy(m);
  PayloadMessage assigned(kPayloadId, 1, {});
  assigned = m;
  const std::unique_ptr<MessageBase> cloned = m.clone();
  // Changing the original afterwards reaches none of them.
  m.setSourceName("M2");
  ASSERT_EQ(m.updateByteArray(true, true), 13u);
  for (const MessageBase* c : {static_cast<const MessageBase*>(&copy), static_cast<const MessageBase*>(&assigned),
                               static_cast<const MessageBase*>(cloned.get())}) {
    EXPECT_EQ(c->getSourceName(), "M1");
    EXPECT_EQ(c->getByteArray(), record);
  }
  // The second update appended a 15-byte record and two marker bytes, to m alone.
  EXPECT_EQ(m.getByteArray().size(), record.size() + 17);

  // A message without either, assigned over one with both, has neither afterwards.
  assigned = PayloadMessage(kPayloadId, 1, {});
  EXPECT_EQ(assigned.getSourceName(), "");
  EXPECT_TRUE(assigned.getByteArray().empty());
  const PayloadMessage& alias = copy;
  // Assignment to itself through another name must not lose the name and bytes it copies from.
  copy = alias;
  EXPECT_EQ(copy.getSourceName(), "M1");
  EXPECT_EQ(copy.getByteArray(), record);
}

TEST(PrintTimestamp, DecimalsAreCutNotRounded) {
  struct Case {
    uint64_t t;
    int decimals;
    const char* text;
  };
  // Time stamps are microseconds since 1970. 999999 with one decimal gives .9, where rounding
  // would have to carry into the seconds.
  const Case cases[] = {
      {1500000, 6, "1970-01-01 00:00:01.500000"},
      {1500000, 3, "1970-01-01 00:00:01.500"},
      {1500000, 0, "1970-01-01 00:00:01"},
      {999999, 6, "1970-01-01 00:00:00.999999"},
      {999999, 1, "1970-01-01 00:00:00.9"},
      {1797340702123456ull, 6, "2026-12-15 13:18:22.123456"},
      // Seconds are kept in 32 bits: the last second of 2106 and the wrap behind it.
      {4294967295ull * 1000000 + 1, 6, "2106-02-07 06:28:15.000001"},
      {4294967296ull * 1000000, 0, "1970-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    os << std::hex << std::setfill('*');
    // The text must not depend on the caller's base and fill, and both have to be back in place
    // afterwards.
    printTimestamp(os, c.t, true, c.decimals);
    EXPECT_EQ(os.str(), c.text) << c.t << " with " << c.decimals;
    EXPECT_EQ(os.fill(), '*');
    EXPECT_TRUE(os.flags() & std::ios_base::hex);
  }
}

TEST(PrintTimestamp, NumbersIgnoreTheStreamLocale) {
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\1"; }
  };
  std::ostringstream os;
  os.imbue(std::locale(std::locale::classic(), new Grouping));
  printTimestamp(os, 1797340702123456ull, true, 6);
  EXPECT_EQ(os.str(), "2026-12-15 13:18:22.123456");
}

}  // namespace

}  // namespace MessageBaseTest
