/*
 * Decodes ping records with and without a name, and checks value, name, printed line and the bytes
 * written back. A decoded ping reproduces its record exactly, even where the fields alone would
 * not, until its name is changed; from then on the fields decide the bytes. Further tests cover
 * refused lengths, the detection form with its sync word, names too long for their length byte,
 * and the rule that a ping equals no other ping.
 */
#include "messages/system/PingMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "SystemRecordTestSupport.h"

namespace PingMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

struct PingCase {
  const char* name;
  Bytes payload;
  uint16_t value;
  std::string pingName;
  std::string line;  // after the time-stamp head
};

// The payload is a big-endian 16-bit value, optionally followed by a length byte and the name.
// Values 0, 1, 2 and 4 have a label; 3 and 65535 print as the bare number. Without a name the
// printed line has no name part, whether the length byte is absent or zero.
const PingCase kPingCases[] = {
    {"NoPayload", {}, 0, "", "  PING        | value = 0 [PING_STANDARD]"},
    // A lone payload byte is too short for the value: the standard ping.
    {"LoneByte", {0x04}, 0, "", "  PING        | value = 0 [PING_STANDARD]"},
    {"Notify", {0x00, 0x04}, 4, "", "  PING        | value = 4 [PING_NOTIFY]"},
    {"Network", {0x00, 0x01}, 1, "", "  PING        | value = 1 [PING_NETWORK]"},
    {"Disable", {0x00, 0x02}, 2, "", "  PING        | value = 2 [PING_DISABLE]"},
    {"UnnamedValue", {0x00, 0x03}, 3, "", "  PING        | value = 3"},
    {"LargeValue", {0xFF, 0xFF}, 65535, "", "  PING        | value = 65535"},
    {"Named", {0x00, 0x01, 3, 'Q', 'L', 'X'}, 1, "QLX", "  PING        | value = 1 [PING_NETWORK], name = QLX"},
    // A ping built with an empty name is written without its length byte; one read is written
    // back as it came.
    {"EmptyNameLength", {0x00, 0x00, 0}, 0, "", "  PING        | value = 0 [PING_STANDARD]"},
    {"BytesBehindTheName", {0x00, 0x00, 1, 'a', 'b'}, 0, "a", "  PING        | value = 0 [PING_STANDARD], name = a"},
};

class PingCases : public ::testing::TestWithParam<PingCase> {};

TEST_P(PingCases, DecodesPrintsAndWritesBack) {
  const PingCase& c = GetParam();
  const Bytes record = msgtest::buildRecord(MSGID_PING, 1700000000000001, c.payload, 0x0A0B);
  const std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  const auto& ping = dynamic_cast<const PingMessage&>(*m);
  EXPECT_EQ(ping.getValue(), c.value);
  EXPECT_EQ(ping.getName(), c.pingName);
  EXPECT_EQ(ping.getTimeStamp(), 1700000000000001u);
  EXPECT_EQ(ping.getFlagWord(), 0x0A0B);
  EXPECT_EQ(afterHead(ping), c.line);
  EXPECT_EQ(ping.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(ping.getChannelKey(), -1);
  // Written back as it came: a lone byte, an empty name's length byte, bytes behind the name.
  EXPECT_EQ(sysrec::written(ping), record);
  // Clones are expected to be unequal because a ping does not even equal itself.
  msgtest::expectRecordRoundTrip(record, true, /*clonesEqual=*/false);
  sysrec::expectDecoderSafe(record);
}

// A name changed after decoding is written from the fields: the record read no longer holds it.
TEST(PingMessage, ChangedNameIsWrittenFromTheFields) {
  const Bytes record = msgtest::buildRecord(MSGID_PING, 7, {0x00, 0x00, 1, 'a', 'b'});
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  auto& ping = dynamic_cast<PingMessage&>(*m);
  // The name read was "a", with a stray 'b' behind it. After the append the length byte must be 2,
  // the name "az", and the stray byte gone.
  ping.append("z");
  EXPECT_EQ(sysrec::written(ping), msgtest::buildRecord(MSGID_PING, 7, {0x00, 0x00, 2, 'a', 'z'}));
}

INSTANTIATE_TEST_SUITE_P(Records, PingCases, ::testing::ValuesIn(kPingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PingMessage, ShortOrHostileRecordsAreInvalidLengths) {
  // The name announces 9 characters while 2 are left in the record.
  const Bytes named = msgtest::buildRecord(MSGID_PING, 0, {0x00, 0x01, 9, 'a', 'b'});  // name claims 9 bytes
  Bytes headerCut = msgtest::buildRecord(MSGID_PING, 0, {});
  // A record without payload is 14 bytes long, so 13 cuts into the header itself.
  headerCut.resize(13);
  Bytes lyingLength = msgtest::buildRecord(MSGID_PING, 0, {0x00, 0x01});
  // The record has 16 bytes and a true length word of 14; 40 would make it reach to byte 42.
  writeUInt16BE(lyingLength.data(), 40);
  for (const Bytes& record : {named, headerCut, lyingLength}) {
    try {
      PingMessage::create(record.data(), record.size());
      ADD_FAILURE() << "no exception for " << record.size() << " bytes";
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), 3);
    }
  }
}

TEST(PingMessage, DetectionPingIsEighteenBytesWithSyncWord) {
  PingMessage ping(PingMessage::PING_STANDARD, 0);
  // The return value is the length word, not the number of bytes produced: the array holds 2 sync
  // bytes, the 2 bytes of the length word and the 14 it counts, 18 in all.
  EXPECT_EQ(ping.updateByteArray(true, false), 14u);
  const Bytes expected{0x55, 0xAA, 0x00, 0x0E, 0x80, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ping.getByteArray(), expected);
}

TEST(PingMessage, NameLengthDecidesTheLengthWord) {
  // 12 header bytes behind the length word plus the 2 of the value; an empty name adds not even a
  // length byte. With "abc" it becomes 14 + 1 + 3 = 18, and with 255 characters 270.
  EXPECT_EQ(PingMessage(4, 0).getLength(), 14u);
  const std::string name = "abc";
  const PingMessage named(4, reinterpret_cast<const uint8_t*>(name.data()),
                          reinterpret_cast<const uint8_t*>(name.data() + name.size()), 0);
  EXPECT_EQ(named.getLength(), 18u);
  EXPECT_EQ(sysrec::written(named), msgtest::buildRecord(MSGID_PING, 0, {0x00, 0x04, 3, 'a', 'b', 'c'}));

  const std::string longest(255, 'x');
  const PingMessage fits(0, reinterpret_cast<const uint8_t*>(longest.data()),
                         reinterpret_cast<const uint8_t*>(longest.data() + longest.size()), 0);
  EXPECT_EQ(sysrec::written(fits).size(), 2u + 270);
}

TEST(PingMessage, NameLongerThanItsLengthByteIsNotWritten) {
  const std::string name(256, 'x');
  const PingMessage ping(0, reinterpret_cast<const uint8_t*>(name.data()),
                         reinterpret_cast<const uint8_t*>(name.data() + name.size()), 0);
  // 256 is the first size a one-byte length cannot express. The buffer has room to spare, so the
  // refusal comes from the name and must leave buffer and cursor untouched.
  std::vector<uint8_t> buffer(ping.getLength() + 4, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(ping.writeToByteArray(cursor, buffer.size(), true), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0xEE));
}

TEST(PingMessage, NoPingEqualsAnother) {
  const PingMessage ping(1, 5);
  EXPECT_FALSE(ping.equals(*ping.clone()));
  EXPECT_FALSE(ping.equals(ping));
  const auto copy = ping.clone();
  // With equality ruled out, the copy is compared through its value and its printed text.
  EXPECT_EQ(dynamic_cast<const PingMessage&>(*copy).getValue(), 1);
  EXPECT_EQ(copy->toString(), ping.toString());
}

TEST(PingMessage, PrintRestoresTheStream) {
  std::ostringstream os;
  os << std::hex << std::setfill('*');
  // In a stream left in hex, 12 would appear as c, so the decimal text shows that print sets its
  // own base.
  PingMessage(12, 0).print(os);
  EXPECT_NE(os.str().find("value = 12"), std::string::npos) << os.str();
  EXPECT_TRUE(os.flags() & std::ios_base::hex);
  EXPECT_EQ(os.fill(), '*');
}

}  // namespace

}  // namespace PingMessageTest
