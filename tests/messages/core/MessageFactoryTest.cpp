/*
 * Checks the path from record bytes to a message: createMessage finds the factory registered for
 * the record's ID and calls it. When that fails, mode 1 gives an InvalidMessage that keeps the
 * recorded ID, time stamp and payload, and mode 0 gives null; the factory's exception stays
 * inside. Registry and mode outlive a single test, so tests have to undo what they set. The
 * InvalidMessage tests cover how such a message prints, is written under MSGID_INVALID and reads
 * back.
 */
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/core/ByteReader.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/InvalidMessageException.h"
#include "MessageTestSupport.h"

namespace MessageFactoryTest {

namespace {

using msgtest::Bytes;

// IDs that no row of the start-up table uses.
constexpr uint16_t kTestId = 0x2A;
constexpr uint16_t kOtherTestId = 0x7777;

class ProbeMessage : public MessageBase {
 public:
  using MessageBase::MessageBase;
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<ProbeMessage>(*this); }
  bool equals(const MessageBase&) const override { return true; }
  std::ostream& print(std::ostream& os) const override { return printMessageHeader(os, *this); }
};

// Takes ID, time stamp and flag word from the record, so a test can see that these very bytes were
// decoded.
std::unique_ptr<MessageBase> parseProbe(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid ProbeMessage length");
  auto m = std::make_unique<ProbeMessage>(in.recordMessageId(), in.recordTimeStamp());
  m->setFlagWord(in.recordFlagWord());
  return m;
}
// Used only for its address, which differs from that of parseProbe; no test here decodes through
// it.
std::unique_ptr<MessageBase> parseOther(const uint8_t*, size_t) { return nullptr; }
std::unique_ptr<MessageBase> throwEnum(const uint8_t*, size_t) { throw InvalidMessageException(2, "unit_t", 7); }
std::unique_ptr<MessageBase> throwForeign(const uint8_t*, size_t) { throw std::out_of_range("vector::at"); }
std::unique_ptr<MessageBase> throwHuge(const uint8_t*, size_t) { throw std::bad_alloc(); }
// An int is not derived from std::exception, so only a catch-all handler stops it.
std::unique_ptr<MessageBase> throwInt(const uint8_t*, size_t) { throw 42; }

// Leaves the registry and the mode as it found them.
class MessageFactoryTest : public testing::Test {
 protected:
  void SetUp() override { savedMode_ = getInvalidMessageMode(); }
  // Registering null removes an entry. Without this the next test's registration would be refused,
  // since the first factory of an ID stays.
  void TearDown() override {
    registerMessageFactory(kTestId, nullptr);
    registerMessageFactory(kOtherTestId, nullptr);
    setInvalidMessageMode(savedMode_);
  }
  int32_t savedMode_ = 0;
};

TEST_F(MessageFactoryTest, FirstFactoryOfAnIdStays) {
  EXPECT_FALSE(registerMessageFactory(kTestId, nullptr)) << "nothing to remove";
  EXPECT_TRUE(registerMessageFactory(kTestId, &parseProbe));
  EXPECT_FALSE(registerMessageFactory(kTestId, &parseOther));
  EXPECT_EQ(findMessageFactory(kTestId), &parseProbe);
  EXPECT_TRUE(registerMessageFactory(kTestId, nullptr));
  EXPECT_EQ(findMessageFactory(kTestId), nullptr);
  EXPECT_TRUE(registerMessageFactory(kTestId, &parseOther));
}

TEST_F(MessageFactoryTest, DecodesThroughTheFactoryOfTheId) {
  registerMessageFactory(kTestId, &parseProbe);
  const Bytes record = msgtest::buildRecord(kTestId, 123456, {1, 2}, 0x0F0F);
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getMessageId(), kTestId);
  EXPECT_EQ(m->getTimeStamp(), 123456u);
  EXPECT_EQ(m->getFlagWord(), 0x0F0F);
}

// What an undecodable record becomes, by reason, in mode 1.
TEST_F(MessageFactoryTest, UndecodableRecordsBecomeInvalidMessagesInModeOne) {
  // With every record type's factory in place, whichever test ran first.
  registerAllMessageFactories();
  registerMessageFactory(kTestId, &throwEnum);
  registerMessageFactory(kOtherTestId, &throwForeign);
  struct Case {
    const char* name;
    Bytes record;
    int32_t code;
    uint16_t recordedId;
    uint64_t timeStamp;
    size_t payload;
  };
  // Code 1 is an ID without a factory, 2 a refused enum value, 3 a record too short or a foreign
  // exception. Three bytes do not reach the end of the ID, so 0 is recorded; four bytes give the
  // ID but no time stamp. The bare MSGID_INVALID record ends where its recorded ID should follow,
  // so it counts as too short.
  const Case cases[] = {
      {"three bytes", {0x00, 0x0C, 0x00}, 3, 0, 0, 0},
      {"ID only", {0x00, 0x0C, 0x12, 0x34}, 1, 0x1234, 0, 0},
      {"unknown ID", msgtest::buildRecord(0x7001, 99, {1, 2, 3, 4, 5, 6}), 1, 0x7001, 99, 6},
      // A kept undecodable record must carry the ID it came with.
      {"invalid ID itself without its ID", msgtest::buildRecord(MSGID_INVALID, 5, {}), 3, 0xFFFF, 5, 0},
      {"enum refused", msgtest::buildRecord(kTestId, 8, {7}), 2, kTestId, 8, 1},
      {"foreign exception", msgtest::buildRecord(kOtherTestId, 9, {}), 3, kOtherTestId, 9, 0},
  };
  setInvalidMessageMode(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MessageBase> m;
    ASSERT_NO_THROW(m = createMessage(c.record.data(), c.record.size()));
    auto* inv = dynamic_cast<InvalidMessage*>(m.get());
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->getMessageId(), MSGID_INVALID);
    EXPECT_EQ(inv->getErrorCode(), c.code);
    EXPECT_EQ(inv->getRecordedMessageId(), c.recordedId);
    EXPECT_EQ(inv->getTimeStamp(), c.timeStamp);
    EXPECT_EQ(inv->getPayload().size(), c.payload);
    // 12 header bytes after the length word, 2 for the recorded ID, then the payload: six payload
    // bytes give 20.
    EXPECT_EQ(inv->getLength(), 14 + c.payload);
    EXPECT_EQ(inv->getFlagWord(), 0);
  }
  setInvalidMessageMode(0);
  for (const Case& c : cases) {
    std::unique_ptr<MessageBase> m;
    ASSERT_NO_THROW(m = createMessage(c.record.data(), c.record.size())) << c.name;
    EXPECT_EQ(m, nullptr) << c.name;
  }
}

TEST_F(MessageFactoryTest, NoForeignExceptionLeavesCreateMessage) {
  const Bytes record = msgtest::buildRecord(kTestId, 1, {});
  for (MessageFactory f : {&throwForeign, &throwHuge, &throwInt}) {
    // The old entry has to go first, or the second and third factory would be refused and
    // throwForeign tested three times.
    registerMessageFactory(kTestId, nullptr);
    registerMessageFactory(kTestId, f);
    for (int32_t mode : {0, 1}) {
      setInvalidMessageMode(mode);
      std::unique_ptr<MessageBase> m;
      EXPECT_NO_THROW(m = createMessage(record.data(), record.size()));
      EXPECT_EQ(m != nullptr, mode == 1);
    }
  }
}

TEST_F(MessageFactoryTest, InvalidEnumIsShownByName) {
  registerMessageFactory(kTestId, &throwEnum);
  setInvalidMessageMode(1);
  const Bytes record = msgtest::buildRecord(kTestId, 1500000, {0x01, 0xAB, 0x0C});
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  auto* inv = dynamic_cast<InvalidMessage*>(m.get());
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->getInvalidEnumValue(), 7);
  EXPECT_EQ(inv->getInvalidEnumTypeName(), "unit_t");
  // The enum value prints as two hex digits, and n counts the payload bytes that follow.
  EXPECT_EQ(inv->toString(),
            "1970-01-01 00:00:01.500000  Invalid Message: Id=0x2a, Invalid enum value 'unit_t'=0x07, n=3 01 ab 0c");
}

TEST(InvalidMessage, PrintsByErrorCode) {
  const Bytes record = msgtest::buildRecord(0x2A, 0, {1, 2, 3});
  InvalidMessage m(record.data(), record.size());
  std::ostringstream os;
  // These settings must neither show in the message's text nor be lost: the ID stays lower case,
  // and the second 77 proves that the stream is back to decimal, as hex would give 4D.
  os << std::uppercase << std::setfill('#') << 77;
  m.print(os);
  os << 77;
  EXPECT_EQ(os.str(), "771970-01-01 00:00:00.000000  Invalid Message: Id=0x2a, n=3 01 02 03" "77");
  // Until a code is set the text names no reason; code 3 adds one.
  m.setErrorCode(3);
  EXPECT_EQ(m.toString(), "1970-01-01 00:00:00.000000  Invalid Message: Id=0x2a, Invalid message length, n=3 01 02 03");
  // With no record at all nothing may be read, and ID, time stamp and count are 0.
  InvalidMessage empty(nullptr, 0);
  EXPECT_EQ(empty.toString(), "1970-01-01 00:00:00.000000  Invalid Message: Id=0x00, n=0 ");
}

TEST(InvalidMessage, OverlongRecordKeepsFirstPayloadBytesAndFlagsOverflow) {
  // Of these 69986 payload bytes 65536 are kept. The size argument must count here, since no
  // 16-bit length word could describe that many.
  Bytes record = msgtest::buildRecord(0x2A, 3, Bytes(70000 - 14, 0x5A));
  InvalidMessage m(record.data(), record.size());
  EXPECT_TRUE(m.isOverflow());
  EXPECT_EQ(m.getPayload().size(), 65536u);
  const std::string text = m.toString();
  EXPECT_EQ(text.substr(text.size() - 14), " *** OVERRFLOW");
  // Its length exceeds the length word's range: it cannot be written.
  Bytes out;
  testing::internal::CaptureStderr();
  // The length would be 14 + 65536 = 65550, above the limit of 65535.
  EXPECT_EQ(m.serialize(out, false, false), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Message size too big\n");

  // Exactly at the limit all 65536 payload bytes fit and nothing is cut.
  InvalidMessage atLimit(record.data(), InvalidMessage::kMaxRecordBytes);
  EXPECT_FALSE(atLimit.isOverflow());
  EXPECT_EQ(atLimit.getPayload().size(), 65536u);
}

TEST(InvalidMessage, WritesExactlyItsLengthAndNeverEqualsItself) {
  const Bytes record = msgtest::buildRecord(0x2A, 0x0102, {9, 8, 7}, 0x4444);
  InvalidMessage m(record.data(), record.size());
  // Undecodable records are never taken for equal, not even a message with itself or its clone.
  EXPECT_FALSE(m.equals(m));
  std::unique_ptr<MessageBase> copy = m.clone();
  EXPECT_FALSE(m.equals(*copy));
  Bytes out;
  ASSERT_EQ(m.serialize(out, false, false), 17u);
  ASSERT_EQ(out.size(), 19u);
  EXPECT_EQ(readUInt16BE(out.data()), 17);
  EXPECT_EQ(readUInt16BE(out.data() + 2), 0xFFFF);
  EXPECT_EQ(readUInt16BE(out.data() + 4), 0) << "made by us: flag word 0";
  EXPECT_EQ(readUInt64BE(out.data() + 6), 0x0102u);
  // The recorded ID 0x002A goes in front of the payload, because the header's ID field now says
  // 0xFFFF.
  EXPECT_EQ(Bytes(out.begin() + 14, out.end()), (Bytes{0x00, 0x2A, 9, 8, 7}));
}

// A kept record written by the message reads back as the message it was written from, however
// often it is written and read: converters pass such records through unchanged.
TEST(InvalidMessage, WrittenRecordReadsBackAsItCame) {
  // With this factory in place a record under MSGID_INVALID is unpacked to the ID it carries, not
  // handled as an unknown one.
  registerMessageFactory(MSGID_INVALID, &InvalidMessage::create);
  setInvalidMessageMode(1);
  const Bytes record = msgtest::buildRecord(0x2A, 0x0102, {9, 8, 7}, 0x4444);
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  Bytes first;
  ASSERT_EQ(m->serialize(first, false, false), 17u);
  // If reading wrapped the record again, each round would put another ID in front of the payload
  // and grow it by two bytes, from 19 to 21.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<MessageBase> back = createMessage(first.data(), first.size());
    auto* inv = dynamic_cast<InvalidMessage*>(back.get());
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(inv->getRecordedMessageId(), 0x2A);
    EXPECT_EQ(inv->getTimeStamp(), 0x0102u);
    EXPECT_EQ(inv->getPayload(), (Bytes{9, 8, 7}));
    Bytes again;
    ASSERT_EQ(back->serialize(again, false, false), 17u);
    EXPECT_EQ(again, first);
    first = again;
  }
  // Too short to hold the recorded ID: kept like any undecodable record.
  const Bytes bare = msgtest::buildRecord(MSGID_INVALID, 5, {});
  std::unique_ptr<MessageBase> kept = createMessage(bare.data(), bare.size());
  auto* inv = dynamic_cast<InvalidMessage*>(kept.get());
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->getErrorCode(), 3);
  // No recorded ID follows the header, so the record's own ID 0xFFFF takes its place.
  EXPECT_EQ(inv->getRecordedMessageId(), MSGID_INVALID);
  // This test has no fixture and cleans up itself. A later test that needs the MSGID_INVALID
  // factory has to register it again.
  registerMessageFactory(MSGID_INVALID, nullptr);
  setInvalidMessageMode(0);
}

}  // namespace

}  // namespace MessageFactoryTest
