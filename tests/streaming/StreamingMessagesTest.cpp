// The streaming set-up record (0x801C) and the time record (0x8006): decoded from bytes written
// from their layout, written back, compared and printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageFactory.h"
#include "simlogger/SimScript.h"
#include "streaming/OnlineStreamingConfigMessage.h"
#include "streaming/StreamingMessageTypes.h"
#include "streaming/TimeMessage.h"

namespace {

using simlogger::parseHex;
using simlogger::toHex;

std::string hexOf(const std::vector<uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

// The text after the time-stamp head of a line.
std::string body(const MessageBase& message) {
  // The epoch text serves only for its length of 26 characters: a stamp of any other time has the
  // same width, so a record stamped 7 is cut at the same place. The two blanks before the record
  // name stay in the result.
  const std::string line = message.toString();
  return line.substr(std::string("1970-01-01 00:00:00.000000").size());
}

class StreamingMessages : public ::testing::Test {
 protected:
  // Runs before each test, since gtest builds a new fixture for each one; without the registration
  // createMessage could not be expected to yield the two streaming types.
  StreamingMessages() { registerStreamingMessageTypes(); }
};

// In each row the length word counts the bytes behind itself: 12 of header, 4 for port and count,
// 3 per entry. Two entries give 12 + 4 + 6 = 22, written 0x0016.
TEST_F(StreamingMessages, SetUpRecordsDecodeByTheirCountAndEntries) {
  const struct {
    const char* name;
    const char* hex;  // from the length word
    uint16_t port;
    std::vector<StreamingChannelEntry> entries;
    const char* text;
  } cases[] = {
      {"no entries", "0010801c00000000000000000000" "2b67" "0000", 0x2b67, {}, "  STREAM CFG  | TCP/IP port: 11111"},
      {"two entries", "0016801c00000000000000000000" "0000" "0002" "010001" "060100", 0,
       {{1, 0, true}, {6, 1, false}},
       "  STREAM CFG  | TCP/IP port: 0, CAN ch #0 enabled, Ethernet ch #1 disabled"},
      // Any byte but 0 enables; a bus type above the table prints as unknown.
      {"odd bytes", "0019801c00000000000000000000" "0000" "0003" "0a0202" "1505ff" "130700", 0,
       {{10, 2, true}, {21, 5, true}, {19, 7, false}},
       "  STREAM CFG  | TCP/IP port: 0, Analog ch #2 enabled, Unknown bus ch #5 enabled, MII ch #7 disabled"},
      // Bytes behind the last entry are not read.
      {"trailing bytes", "0013801c00000000000000000000" "0001" "0001" "0403" "01" "eeee", 1, {{4, 3, true}},
       "  STREAM CFG  | TCP/IP port: 1, FlexRay ch #3 enabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = parseHex(c.hex);
    const std::unique_ptr<MessageBase> message = createMessage(bytes.data(), bytes.size());
    // The cast shows that the registry chose the class from the record ID. A null result has to
    // end the test here, because the checks below dereference the pointer.
    const auto* config = dynamic_cast<const OnlineStreamingConfigMessage*>(message.get());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getPort(), c.port);
    EXPECT_EQ(config->getEntries(), c.entries);
    EXPECT_EQ(body(*config), c.text);
    // The length follows from the entries, not from the buffer: the row with trailing bytes passes
    // 23 bytes in, yet its one entry gives 19.
    EXPECT_EQ(config->getLength(), 16 + 3 * c.entries.size());
  }
}

TEST_F(StreamingMessages, ShortSetUpRecordsAreRefusedWithWhatWasFoundAndNeeded) {
  // 14 bytes up to the time stamp and 3 more: one short of holding both the port and the count
  // word. With the count incomplete, the refusal can only name a minimum, 18.
  const std::vector<uint8_t> seventeen = parseHex("000f801c000000000000000000000000" "00");
  ASSERT_EQ(seventeen.size(), 17u);
  try {
    // Called directly because the exception text is wanted; createMessage would turn the refusal
    // into a message object.
    OnlineStreamingConfigMessage::create(seventeen.data(), seventeen.size());
    FAIL() << "no refusal";
  } catch (const InvalidMessageException& e) {
    EXPECT_STREQ(e.what(), "destination buffer too small, found 17 bytes, expected at least 18 bytes");
  }
  // Two entries announced, one and two thirds there.
  const std::vector<uint8_t> short23 = parseHex("0015801c00000000000000000000" "0000" "0002" "010001" "0601");
  ASSERT_EQ(short23.size(), 23u);
  try {
    OnlineStreamingConfigMessage::create(short23.data(), short23.size());
    FAIL() << "no refusal";
  } catch (const InvalidMessageException& e) {
    // Here the count could be read, so the needed size is exact: 18 + 2 * 3 = 24.
    EXPECT_STREQ(e.what(), "destination buffer too small, found 23 bytes, expected 24 bytes");
  }
  // Through the registry a refused record is kept as an invalid message, not lost.
  const std::unique_ptr<MessageBase> kept = createMessage(short23.data(), short23.size());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->getMessageId(), MSGID_INVALID);
}

TEST_F(StreamingMessages, SetUpRecordsWriteTheirLayoutAndReadBack) {
  // Bus type 0x108 does not fit the one byte it gets in the record, so this entry reads back as 8
  // and the decoded entries are compared with a list of their own.
  const OnlineStreamingConfigMessage written(0, {{1, 0, true}, {3, 5, false}, {0x108, 2, true}});
  std::vector<uint8_t> bytes;
  // The returned size leaves out the sync word and the length word: 25 is reported while 29 bytes
  // are written.
  EXPECT_EQ(written.serialize(bytes, true, false), 16u + 9u);
  // The bus type travels as its low byte, enabled as 1 or 0.
  EXPECT_EQ(hexOf(bytes), "55aa" "0019801c0000" "0000000000000000" "0000" "0003" "010001" "030500" "080201");
  // Decoding starts at the length word, so the two sync bytes are stepped over.
  const std::unique_ptr<MessageBase> read = createMessage(bytes.data() + 2, bytes.size() - 2);
  const auto* config = dynamic_cast<const OnlineStreamingConfigMessage*>(read.get());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->getEntries(), (std::vector<StreamingChannelEntry>{{1, 0, true}, {3, 5, false}, {8, 2, true}}));
  // A clone is equal; another port is not.
  EXPECT_TRUE(config->equals(*config->clone()));
  // Taking over the same entries leaves the port as the only difference.
  EXPECT_FALSE(config->equals(OnlineStreamingConfigMessage(1, config->getEntries())));

  // An enabled byte of 2 comes back as 1.
  const std::vector<uint8_t> two = parseHex("0013801c00000000000000000000" "0000" "0001" "010002");
  std::vector<uint8_t> again;
  createMessage(two.data(), two.size())->serialize(again, false, false);
  EXPECT_EQ(hexOf(again), "0013801c00000000000000000000" "0000" "0001" "010001");
}

TEST_F(StreamingMessages, WritersThatLackRoomWriteNothing) {
  const OnlineStreamingConfigMessage config(0, {{1, 0, true}});
  const TimeMessage time({42});
  // The casts give both pointers one type, without which the braced list has no element type to
  // deduce.
  for (const MessageBase* message : {static_cast<const MessageBase*>(&config), static_cast<const MessageBase*>(&time)}) {
    // The set-up record has length 19 and needs 19 + 2 + 2 = 23 bytes with length and sync word;
    // it gets 22. The 0xEE fill makes a partial write visible.
    std::vector<uint8_t> room(message->getLength() + 3, 0xEE);  // one byte short with the sync word
    uint8_t* cursor = room.data();
    EXPECT_EQ(message->writeToByteArray(cursor, room.size(), true), 0u);
    // The writer moves the caller's cursor, so a refused write must also leave it where it was.
    EXPECT_EQ(cursor, room.data());
    EXPECT_EQ(room, std::vector<uint8_t>(room.size(), 0xEE));
  }
}

// A time record has no count field: the number of values is the whole 8-byte groups behind the 14
// header bytes. 23 bytes leave 9, which is one value and a byte that is ignored.
TEST_F(StreamingMessages, TimeRecordsTakeTheWholeValuesBehindTheirHeader) {
  const struct {
    const char* name;
    std::string hex;
    std::vector<uint64_t> values;  // empty: refused
  } cases[] = {
      {"three", "0024800600000000000000000001" "000000000000002a" "0000000100000000" "ffffffffffffffff",
       {42, 0x100000000ull, ~0ull}},
      {"none", "000f80060000" "0000000000000000" "000000", {}},
      {"one and a byte", "0015800600000000000000000000" "0000000000000001" "ee", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = parseHex(c.hex);
    if (c.values.empty()) {
      // Three bytes behind the header hold no whole value, and a record without values is refused.
      // As above, create is used to see the exception itself.
      EXPECT_THROW(TimeMessage::create(bytes.data(), bytes.size()), InvalidMessageException);
      continue;
    }
    const std::unique_ptr<MessageBase> message = createMessage(bytes.data(), bytes.size());
    const auto* time = dynamic_cast<const TimeMessage*>(message.get());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getValues(), c.values);
  }
}

TEST_F(StreamingMessages, TimeRecordsPrintEachValueAndCompareByValuesOnly) {
  const TimeMessage short42({42, 0x123456789ull}, 7);
  // Values print as microseconds since 1970: 4886718345 is 4886.718345 s, or 01:21:26.718345. The
  // hex form is padded to 8 digits but not cut to them, and the separator follows the last value
  // too.
  EXPECT_EQ(body(short42),
            "  TIME MSG    | Time = 0x0000002a (42) = 1970-01-01 00:00:00.000042 / "
            "0x123456789 (4886718345) = 1970-01-01 01:21:26.718345 / ");
  // The second argument is the record's own time stamp, 7 against 999, which equality leaves out;
  // in the bytes below it stands ahead of the values.
  EXPECT_TRUE(short42.equals(TimeMessage({42, 0x123456789ull}, 999)));
  EXPECT_FALSE(short42.equals(TimeMessage({42})));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(short42.serialize(bytes, true, false), 12u + 16u);
  EXPECT_EQ(hexOf(bytes), "55aa" "001c8006" "0000" "0000000000000007" "000000000000002a" "0000000123456789");
}

}  // namespace
