// The padding and the wrapper record: the same layout under two IDs, each its own class.

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "MessageTestCodec.h"
#include "WriterCapacityCheck.h"
#include "messages/core/MessageIds.h"
#include "messages/core/PaddingBytesMessage.h"
#include "messages/core/WrapperMessage.h"

namespace RawPayloadMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'400'000'000'000'500ull;

// Holds what differs between the two classes, so that each test is written once and run for both.
// The make pointer calls the constructor directly, while factory goes through the decoder with its
// length checks.
struct RawKind {
  const char* name;
  uint16_t messageId;
  MessageFactory factory;
  const char* tag;
  const char* lengthError;
  std::unique_ptr<MessageBase> (*make)(uint64_t, const uint8_t*, size_t);
};

const RawKind kKinds[] = {
    {"Padding", MSGID_PADDING, &PaddingBytesMessage::create, "  PADDING     | ", "Invalid padding message length",
     [](uint64_t t, const uint8_t* b, size_t n) -> std::unique_ptr<MessageBase> {
       return std::make_unique<PaddingBytesMessage>(t, b, n);
     }},
    {"Wrapper", MSGID_WRAPPER, &WrapperMessage::create, "  WRAPPER     | ", "Invalid wrapper message length",
     [](uint64_t t, const uint8_t* b, size_t n) -> std::unique_ptr<MessageBase> {
       return std::make_unique<WrapperMessage>(t, b, n);
     }},
};

class RawPayload : public ::testing::TestWithParam<RawKind> {};

struct BytesCase {
  Bytes payload;
  const char* text;  // after the tag
};

TEST_P(RawPayload, FieldsTextAndBytesBack) {
  const RawKind& k = GetParam();
  const BytesCase cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0xAB, 0x0C, 0xFF, 0x10}, "AB 0C FF 10"},
  };
  for (const BytesCase& c : cases) {
    // A flag word other than zero makes its loss visible, both in the getter and in the bytes
    // written back.
    const Bytes record = buildRecord(k.messageId, kTime, c.payload, 0x7E7E);
    const auto message = decode(k.factory, record);
    // The message class is itself a byte vector. If it weren't, this reference cast would throw
    // and fail the test.
    const auto& bytes = dynamic_cast<const std::vector<uint8_t>&>(*message);
    EXPECT_EQ(bytes, c.payload);
    EXPECT_EQ(message->getMessageId(), k.messageId);
    EXPECT_EQ(message->getFlagWord(), 0x7E7E);
    EXPECT_EQ(lineBody(*message), std::string(k.tag) + c.text);
    EXPECT_EQ(written(*message), record);
    expectWritesRecordOrNothing(*message);
    expectRecordRoundTrip(record);
    expectTruncationSafe(record);
  }
}

TEST_P(RawPayload, ShortRecordsAreRefused) {
  const RawKind& k = GetParam();
  const Bytes header = buildRecord(k.messageId, kTime, {});
  // The header takes 14 bytes, so 13 is the longest length refused; a bare header decodes to an
  // empty payload, as the first case of the test above shows.
  for (size_t n = 0; n < 14; ++n) {
    const Failure f = failure(k.factory, Bytes(header.begin(), header.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, k.lengthError) << n;
  }
}

TEST_P(RawPayload, BytesComeFromTheSizeGivenAndTheLengthWordFollowsThem) {
  const RawKind& k = GetParam();
  // A size beyond the length word's extent: every byte up to size is taken.
  RecordFields longer;
  longer.messageId = k.messageId;
  longer.payload = {1, 2, 3, 4, 5, 6};
  // A word of 14 covers the 12 header bytes after it and only 2 of the 6 payload bytes. All six
  // are still taken, so getLength gives 12 + 6 = 18, and writing back puts 18 in the length word.
  longer.lengthWord = 14;
  auto message = decode(k.factory, buildRecord(longer));
  EXPECT_EQ(message->getLength(), 18u);
  EXPECT_EQ(written(*message), buildRecord(k.messageId, 0, {1, 2, 3, 4, 5, 6}));
  // A length word claiming more than the bytes given: the bytes present, nothing read beyond.
  longer.lengthWord = 0xFFFF;
  message = decode(k.factory, buildRecord(longer));
  EXPECT_EQ(message->getLength(), 18u);
  // More bytes than any record can carry would be lost when written back: refused.
  Bytes huge = buildRecord(k.messageId, 0, Bytes(65535 - 12, 0x5A));
  // The 16-bit length word sets the limit: 12 header bytes plus 65523 payload bytes make exactly
  // 65535. One more byte would need 65536, which doesn't fit.
  EXPECT_EQ(decode(k.factory, huge)->getLength(), 65535u);
  huge.push_back(0x5A);
  const Failure f = failure(k.factory, huge);
  EXPECT_EQ(f.code, 3);
  EXPECT_EQ(f.text, k.lengthError);
}

TEST_P(RawPayload, EqualityComparesTheBytesOfTheSameClass) {
  const RawKind& k = GetParam();
  const uint8_t bytes[] = {1, 2, 3};
  const auto message = k.make(1, bytes, 3);
  // The time stamps 1 and 999 differ on purpose: equals leaves them out.
  EXPECT_TRUE(message->equals(*k.make(999, bytes, 3)));
  EXPECT_FALSE(message->equals(*k.make(1, bytes, 2)));
  const uint8_t other[] = {1, 2, 4};
  EXPECT_FALSE(message->equals(*k.make(1, other, 3)));
  // A null pointer is allowed with size 0 and gives the same empty payload as a valid pointer with
  // size 0.
  EXPECT_TRUE(k.make(1, nullptr, 0)->equals(*k.make(2, bytes, 0)));
  // The same bytes under the other class must not compare equal, although the layout is the same.
  for (const RawKind& sibling : kKinds) {
    if (sibling.messageId != k.messageId) {
      EXPECT_FALSE(message->equals(*sibling.make(1, bytes, 3)));
    }
  }
  EXPECT_TRUE(message->clone()->equals(*message));
  EXPECT_EQ(message->getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(message->getChannelKey(), -1);
}

TEST_P(RawPayload, BytesBeyondOneRecordAreNotWritten) {
  const RawKind& k = GetParam();
  // This is 65524 bytes, one more than a record can carry. The constructor takes them, unlike the
  // decoder, so the refusal has to come when writing.
  const Bytes tooMany(65535 - 11, 0x44);
  const auto message = k.make(1, tooMany.data(), tooMany.size());
  Bytes buffer(70000, 0xEE);
  uint8_t* cursor = buffer.data();
  // The buffer has room to spare, so the 0 comes from the length limit and not from the capacity.
  // The cursor must stay put as well.
  EXPECT_EQ(message->writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST_P(RawPayload, PrintLeavesStreamAsItWas) {
  const RawKind& k = GetParam();
  const uint8_t bytes[] = {0xAB};
  const auto message = k.make(1, bytes, 1);
  std::ostringstream ss;
  ss << std::setfill('.') << std::nouppercase;
  message->print(ss);
  // Shows stream state that print left behind: hex would turn 171 into ab, and a fill of 0 would
  // give 0171 instead of .171.
  ss << ' ' << std::setw(4) << 171;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 7), "AB .171");
}

// The kind's name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Records, RawPayload, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace RawPayloadMessageTest
