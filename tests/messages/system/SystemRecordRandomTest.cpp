/*
 * Throws pseudo-random payloads at the record factories of the system group and accepts a message,
 * a null in one narrow case, or InvalidMessageException as outcome.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SystemRecordTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessageTypes.h"

namespace SystemRecordRandomTest {

namespace {

using msgtest::Bytes;
using msgtest::DecodeOutcome;

// Random payloads behind a consistent header: every decoder of this group must give a message
// (or null for an identification record of an unknown kind) or InvalidMessageException.
TEST(SystemRecordDecoders, RandomPayloadsNeverEscapeAsOtherFailures) {
  msgtest::registerFactoriesForTest();
  // A fixed seed gives the same mt19937 sequence in every run, so a failing round can be repeated
  // from the printed seed, ID and round.
  const uint32_t seed = 20261216;
  std::mt19937 random(seed);
  struct Target {
    uint16_t id;
    int firstByte;  // -1: random
  };
  const Target targets[] = {
      {MSGID_SYSTEMMESSAGE, SYSMSG_USAGE},   {MSGID_SYSTEMMESSAGE, SYSMSG_FILE},
      {MSGID_SYSTEMMESSAGE, SYSMSG_NG_EVENT}, {MSGID_SYSTEMMESSAGE, -1},
      {MSGID_SHUTDOWN, -1},                   {MSGID_FILETIME, -1},
      {MSGID_ENDOFFILE, -1},                  {MSGID_LOGGER_IDENTIFICATION, 2},
      {MSGID_LOGGER_IDENTIFICATION, -1},
  };
  for (const Target& t : targets) {
    const MessageFactory factory = findMessageFactory(t.id);
    ASSERT_NE(factory, nullptr);
    for (int round = 0; round < 400; ++round) {
      Bytes payload(random() % 120);
      // About seven of eight bytes stay between 0 and 5, so that small lengths and type codes are
      // frequent and decoders get past their first checks; the rest take the full byte range.
      for (uint8_t& b : payload) b = static_cast<uint8_t>(random() % 8 == 0 ? random() : random() % 6);
      if (t.firstByte >= 0 && !payload.empty()) payload[0] = static_cast<uint8_t>(t.firstByte);
      const Bytes record = msgtest::buildRecord(t.id, random(), payload);
      std::string what;
      const DecodeOutcome outcome = msgtest::decodeWithFactory(factory, record.data(), record.size(), &what);
      EXPECT_NE(outcome, DecodeOutcome::OtherException)
          << "seed " << seed << ", ID " << t.id << ", round " << round << ": " << what;
      if (outcome == DecodeOutcome::Null) {
        EXPECT_EQ(t.id, MSGID_LOGGER_IDENTIFICATION);
        // Null is allowed only for a first byte above 3. For an empty payload at() throws, so a
        // null there fails the test too.
        EXPECT_GT(payload.at(0), 3);
      }
    }
  }
}

}  // namespace

}  // namespace SystemRecordRandomTest
