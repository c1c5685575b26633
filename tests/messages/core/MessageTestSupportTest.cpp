// The truncation sweep must catch the decoder faults it exists for.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "messages/core/ByteReader.h"
#include "MessageTestSupport.h"

namespace MessageTestSupportTest {

namespace {

// Each sweep test registers its own parser under this ID, which is how the sweep finds the decoder
// to run.
constexpr uint16_t kSweepId = 0x7A7A;

// The least a concrete message needs. Since equals is true for any message, a comparison can't be
// what makes a sweep fail.
class SweepMessage : public MessageBase {
 public:
  using MessageBase::MessageBase;
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<SweepMessage>(*this); }
  bool equals(const MessageBase&) const override { return true; }
  std::ostream& print(std::ostream& os) const override { return printMessageHeader(os, *this); }
};

// Checks every length: passes the sweep.
std::unique_ptr<MessageBase> parseChecked(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, "Invalid SweepMessage length");
  // The value is dropped; the read itself matters, because it refuses a record that ends before
  // four payload bytes.
  in.readUInt32BE();
  return std::make_unique<SweepMessage>(kSweepId, in.recordTimeStamp());
}

// Lets a std::out_of_range out on a short record.
std::unique_ptr<MessageBase> parseForeign(const uint8_t* record, size_t size) {
  const std::vector<uint8_t> bytes(record, record + size);
  // Index 17 is the last byte of the 18-byte sweep record, so any shorter prefix makes at() throw.
  return std::make_unique<SweepMessage>(kSweepId, bytes.at(17));
}

// Gives null instead of reporting the failure.
std::unique_ptr<MessageBase> parseNull(const uint8_t* record, size_t size) {
  if (size < 18) return nullptr;
  return std::make_unique<SweepMessage>(kSweepId, readUInt16BE(record));
}

// The record has a 14-byte header (length, ID, flag word, time stamp) and 4 payload bytes, 18 in
// all. The parsers above rely on that size.
const std::vector<uint8_t>& sweepRecord() {
  static const std::vector<uint8_t> r = msgtest::buildRecord(kSweepId, 77, {1, 2, 3, 4});
  return r;
}

class TruncationSweep : public testing::Test {
 protected:
  // Registering null removes the parser, so the next test starts without one left under the shared
  // ID.
  void TearDown() override { registerMessageFactory(kSweepId, nullptr); }
};

TEST_F(TruncationSweep, PassesACheckingDecoder) {
  registerMessageFactory(kSweepId, &parseChecked);
  msgtest::expectTruncationSafe(sweepRecord());
}

// The failure texts that the sweep reports over a decoder.
std::vector<std::string> sweepFailures() {
  testing::TestPartResultArray results;
  {
    // While this reporter lives, failures on this thread go into results instead of failing the
    // running test. The inner block ends it before the caller's own checks, which must count
    // again.
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                       &results);
    msgtest::expectTruncationSafe(sweepRecord());
  }
  std::vector<std::string> texts;
  for (int i = 0; i < results.size(); ++i) texts.push_back(results.GetTestPartResult(i).message());
  return texts;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

TEST_F(TruncationSweep, CatchesAForeignException) {
  registerMessageFactory(kSweepId, &parseForeign);
  const std::vector<std::string> failures = sweepFailures();
  // parseForeign throws for every prefix from 0 to 17 bytes, so a single failure means the sweep
  // stops at the first one.
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_TRUE(anyContains(failures, "foreign exception at prefix 0"));
}

TEST_F(TruncationSweep, CatchesANullResult) {
  registerMessageFactory(kSweepId, &parseNull);
  const std::vector<std::string> failures = sweepFailures();
  EXPECT_TRUE(anyContains(failures, "returned null at prefix 0"));
  // The ID fills bytes 2 and 3, so 4 bytes is the shortest prefix from which createMessage can
  // find this parser.
  EXPECT_TRUE(anyContains(failures, "createMessage gave null at prefix 4"));
}

TEST(RecordBuilder, WritesHeaderFieldsInOrder) {
  msgtest::RecordFields fields;
  fields.messageId = 0x8025;
  fields.timeStamp = 0x0A0B0C0D0E0F1011ull;
  fields.flagWord = 0x1234;
  fields.payload = {0xFE};
  fields.withSync = true;
  // The length word counts neither the sync bytes nor itself: ID 2, flag word 2, time stamp 8 and
  // payload 1 make 13, or 0x0D.
  EXPECT_EQ(msgtest::buildRecord(fields), (std::vector<uint8_t>{0x55, 0xAA, 0x00, 0x0D, 0x80, 0x25, 0x12, 0x34, 0x0A,
                                                              0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0xFE}));
}

}  // namespace

}  // namespace MessageTestSupportTest
