#include "messages/inputs/KeyboardMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "MessageTestCodec.h"
#include "WriterCapacityCheck.h"
#include "messages/core/MessageIds.h"
#include "messages/core/PaddingBytesMessage.h"

namespace KeyboardMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'600'000'000'250'000ull;

Bytes keyRecord(uint8_t code, uint8_t state, const Bytes& extra = {}) {
  Bytes payload{code, state};
  payload.insert(payload.end(), extra.begin(), extra.end());
  return buildRecord(MSGID_KEYBOARD, kTime, payload, 0x8001);
}

struct KeyCase {
  const char* name;
  uint8_t code;
  uint8_t state;
  const char* text;
};

class KeyboardDecode : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardDecode, FieldsTextAndBytesBack) {
  const KeyCase& c = GetParam();
  const Bytes record = keyRecord(c.code, c.state);
  const auto message = decode(&KeyboardMessage::create, record);
  const auto& key = dynamic_cast<const KeyboardMessage&>(*message);
  EXPECT_EQ(key.getKeyCode(), c.code);
  EXPECT_EQ(key.getKeyState(), c.state);
  EXPECT_EQ(key.getFlagWord(), 0x8001);
  EXPECT_EQ(key.getTimeStamp(), kTime);
  EXPECT_EQ(lineBody(key), c.text);
  EXPECT_EQ(printed(key), key.toString());
  EXPECT_EQ(written(key), record);
  expectWritesRecordOrNothing(key);
  expectRecordRoundTrip(record);
  expectTruncationSafe(record);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyboardDecode,
    ::testing::Values(KeyCase{"CodeZeroHasNoName", 0, 0, "  KEYBOARD    | code = <unknown: 0x0>, state = released"},
                      KeyCase{"F1Pressed", 1, 1, "  KEYBOARD    | code = F1, state = pressed"},
                      KeyCase{"F10LongPressed", 10, 2, "  KEYBOARD    | code = F10, state = long pressed"},
                      KeyCase{"UpToggled", 11, 3, "  KEYBOARD    | code = UP, state = toggled"},
                      KeyCase{"Accept", 13, 0, "  KEYBOARD    | code = ACCEPT, state = released"},
                      KeyCase{"Trigger", 16, 1, "  KEYBOARD    | code = TRIGGER, state = pressed"},
                      KeyCase{"Stop", 19, 2, "  KEYBOARD    | code = STOP, state = long pressed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardMessage, EveryCodeAndStateName) {
  const char* const codes[] = {"<unknown: 0x0>", "F1",   "F2",     "F3",     "F4",     "F5",     "F6",
                               "F7",             "F8",   "F9",     "F10",    "UP",     "DOWN",   "ACCEPT",
                               "CANCEL",         "STATUS", "TRIGGER", "RECORD", "PLAY", "STOP", "<unknown: 0x14>"};
  for (int32_t code = 0; code <= 20; ++code) {
    std::ostringstream ss;
    ss << static_cast<KeyboardMessage::keyCode_t>(code);
    EXPECT_EQ(ss.str(), codes[code]) << code;
  }
  const char* const states[] = {"released", "pressed", "long pressed", "toggled", "<unknown: 0x4>"};
  for (int32_t state = 0; state <= 4; ++state) {
    std::ostringstream ss;
    ss << static_cast<KeyboardMessage::keyState_t>(state);
    EXPECT_EQ(ss.str(), states[state]) << state;
  }
  std::ostringstream negative;
  negative << static_cast<KeyboardMessage::keyState_t>(-1);
  EXPECT_EQ(negative.str(), "<unknown: 0xffffffff>");
}

TEST(KeyboardMessage, RefusedRecords) {
  const Bytes full = keyRecord(1, 1);
  for (size_t n = 0; n < 16; ++n) {
    const Failure f = failure(&KeyboardMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "KeyboardMessage too short") << n;
  }
  // The length word bounds the record: one claiming only the header is short too.
  Bytes headerOnly = full;
  writeUInt16BE(headerOnly.data(), 12);
  EXPECT_EQ(failure(&KeyboardMessage::create, headerOnly).text, "KeyboardMessage too short");

  const Failure code = failure(&KeyboardMessage::create, keyRecord(20, 0));
  EXPECT_EQ(code.code, 2);
  EXPECT_EQ(code.text, "keyCode_t");
  EXPECT_EQ(code.value, 20);
  const Failure state = failure(&KeyboardMessage::create, keyRecord(19, 4));
  EXPECT_EQ(state.code, 2);
  EXPECT_EQ(state.text, "keyState_t");
  EXPECT_EQ(state.value, 4);
  EXPECT_EQ(failure(&KeyboardMessage::create, keyRecord(0xFF, 0xFF)).text, "keyCode_t");
  // Bytes after the two fields are not part of the key record.
  const auto longer = decode(&KeyboardMessage::create, keyRecord(2, 1, {9, 9}));
  EXPECT_EQ(longer->getLength(), 14u);
}

TEST(KeyboardMessage, EqualityComparesCodeAndStateOnly) {
  const KeyboardMessage key(KeyboardMessage::KEY_PLAY, KeyboardMessage::KEYSTATE_PRESSED, 1);
  EXPECT_TRUE(key.equals(KeyboardMessage(KeyboardMessage::KEY_PLAY, KeyboardMessage::KEYSTATE_PRESSED, 999)));
  EXPECT_FALSE(key.equals(KeyboardMessage(KeyboardMessage::KEY_STOP, KeyboardMessage::KEYSTATE_PRESSED, 1)));
  EXPECT_FALSE(key.equals(KeyboardMessage(KeyboardMessage::KEY_PLAY, KeyboardMessage::KEYSTATE_TOGGLED, 1)));
  const uint8_t bytes[] = {18, 1};
  EXPECT_FALSE(key.equals(PaddingBytesMessage(1, bytes, 2)));
  EXPECT_TRUE(key.clone()->equals(key));
  EXPECT_EQ(key.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(key.getChannelKey(), -1);
}

TEST(KeyboardMessage, ValuesBeyondTheirByteAreNotWritten) {
  // Writing 0x101 would give the record of another key (0x01, F1).
  const KeyboardMessage wide(static_cast<KeyboardMessage::keyCode_t>(0x101), KeyboardMessage::KEYSTATE_PRESSED, 1);
  Bytes buffer(32, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(wide.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(32, 0xEE));
  const KeyboardMessage negative(KeyboardMessage::KEY_F1, static_cast<KeyboardMessage::keyState_t>(-1), 1);
  EXPECT_EQ(negative.writeToByteArray(cursor, buffer.size(), false), 0u);
  // A code the reader refuses but that fits its byte is written as it is.
  const KeyboardMessage unknown(static_cast<KeyboardMessage::keyCode_t>(25), KeyboardMessage::KEYSTATE_PRESSED, 1);
  EXPECT_EQ(unknown.writeToByteArray(cursor, buffer.size(), false), 14u);
  EXPECT_EQ(buffer[14], 25);
  EXPECT_EQ(lineBody(unknown), "  KEYBOARD    | code = <unknown: 0x19>, state = pressed");
}

TEST(KeyboardMessage, PrintLeavesStreamAsItWas) {
  const KeyboardMessage key(KeyboardMessage::KEY_F3, KeyboardMessage::KEYSTATE_PRESSED, kTime);
  std::ostringstream ss;
  ss << std::setfill('#') << std::dec;
  key.print(ss);
  ss << ' ' << std::setw(4) << 42;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 5), " ##42");
}

}  // namespace

}  // namespace KeyboardMessageTest
