#include "communication/bus/TraceMessageBuffer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iomanip>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/QDException.h"
#include "messages/system/RouterMessage.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"

using bustest::concat;
using bustest::systemRecord;

namespace {

using Bytes = std::vector<uint8_t>;

// A buffer reading from one end of a socket pair; the test writes into the other end.
class BufferFeed {
 public:
  explicit BufferFeed(uint64_t capacity = 4096) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    buffer = std::make_unique<TraceMessageBuffer>(fds_[0], capacity, nullptr);
    buffer->setName("unit");
  }
  ~BufferFeed() {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  // Writes the bytes and lets the buffer receive until it has all of them (or a read fails).
  int feed(const Bytes& bytes) {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_t got = 0;
    int last = 0;
    while (got < bytes.size()) {
      last = buffer->read();
      if (last <= 0) return last;
      got += static_cast<size_t>(last);
    }
    return static_cast<int>(got);
  }
  void closePeer() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Texts of every message that can be taken now; "!" for a record that threw.
  std::vector<std::string> drain() {
    std::vector<std::string> texts;
    for (;;) {
      try {
        auto message = buffer->getNextMessage();
        if (!message) return texts;
        texts.push_back(bustest::describe(*message));
      } catch (const QDException& e) {
        texts.push_back("!");
        thrown.push_back(e.what());
      }
    }
  }

  std::unique_ptr<TraceMessageBuffer> buffer;
  // Texts of the exceptions drain() met.
  std::vector<std::string> thrown;

 private:
  int fds_[2] = {-1, -1};
};

class TraceMessageBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }
};

// The buffer's own lines in the client log, in order.
std::vector<bustest::LogEntry> reportsIn(bustest::LogCapture& log) {
  std::vector<bustest::LogEntry> entries;
  for (const std::string& line : log.lines()) {
    bustest::LogEntry entry = bustest::parseLogLine(line);
    if (entry.method.rfind("TraceMessageBuffer::", 0) == 0) entries.push_back(std::move(entry));
  }
  return entries;
}

size_t countTexts(const std::vector<bustest::LogEntry>& entries, const std::string& part) {
  size_t n = 0;
  for (const auto& e : entries)
    if (e.text.find(part) != std::string::npos) ++n;
  return n;
}

// All entries as "LEVEL|method|text" lines, for failure messages and whole-report checks.
std::string joined(const std::vector<bustest::LogEntry>& entries) {
  std::string all;
  for (const auto& e : entries) all += e.level + "|" + e.method + "|" + e.text + "\n";
  return all;
}

struct CuttingCase {
  const char* name;
  std::vector<Bytes> chunks;               // received one after the other
  std::vector<std::string> expected;       // texts of all messages, in order
  size_t lostSyncWarnings;                 // "expected a sync marker" reports
  std::vector<std::string> invalidReports; // "invalid data (...)" heads, in order
};

std::vector<CuttingCase> cuttingCases() {
  const Bytes a = systemRecord("alpha");
  const Bytes b = systemRecord("beta");
  const Bytes garbage = {0x01, 0x02, 0x03};
  Bytes split1(a.begin(), a.begin() + 7);
  Bytes split2(a.begin() + 7, a.end());
  return {
      {"two records in one receive", {concat({a, b})}, {"alpha", "beta"}, 0, {}},
      {"record split over two receives", {split1, split2}, {"alpha"}, 0, {}},
      {"split inside the sync word", {Bytes{0x55}, Bytes(a.begin() + 1, a.end())}, {"alpha"}, 0, {}},
      {"fewer than four bytes wait", {Bytes(a.begin(), a.begin() + 3)}, {}, 0, {}},
      {"zero bytes between records are skipped silently", {concat({a, Bytes(5, 0), b})}, {"alpha", "beta"}, 0, {}},
      {"zero bytes before the first record", {concat({Bytes(3, 0), a})}, {"alpha"}, 0, {}},
      {"garbage between records", {concat({a, garbage, b})}, {"alpha", "beta"}, 1,
       {"invalid data (3 bytes): "}},
      {"garbage with zero bytes inside counts them", {concat({a, Bytes{0x07, 0x00, 0x08}, b})}, {"alpha", "beta"},
       1, {"invalid data (3 bytes): "}},
      {"garbage up to the end, record in the next receive",
       {concat({a, Bytes{1, 2, 3, 4, 5}}), concat({Bytes{0x09, 0x09}, b})},
       {"alpha", "beta"},
       1,
       {"invalid data (5 bytes): ", "invalid data (2 bytes): "}},
      {"garbage ending in half a sync word",
       {concat({a, Bytes{1, 2, 3, 4, 0x55}}), Bytes(b.begin() + 1, b.end())},
       {"alpha", "beta"},
       1,
       {"invalid data (4 bytes): "}},
      {"three stray bytes wait as a possible record start", {concat({a, garbage}), b}, {"alpha", "beta"}, 1,
       {"invalid data (3 bytes): "}},
      {"a lone 0x55 is garbage when 0xAA does not follow", {concat({Bytes{0x55, 0x01}, a})}, {"alpha"}, 1,
       {"invalid data (2 bytes): "}},
      {"a record of length 0 throws, the next one comes out", {concat({Bytes{0x55, 0xAA, 0x00, 0x00}, b})},
       {"!", "beta"}, 0, {}},
  };
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const CuttingCase& c, std::ostream* os) { *os << c.name; }

class CuttingTest : public TraceMessageBufferTest, public ::testing::WithParamInterface<CuttingCase> {};

TEST_P(CuttingTest, CutsTheStreamIntoRecords) {
  const CuttingCase& c = GetParam();
  // Undecodable records throw instead of becoming kept invalid messages.
  bustest::ScopedInvalidMessageMode strict(0);
  bustest::LogCapture log;
  bustest::CapturedConsole console;
  BufferFeed feed;
  std::vector<std::string> texts;
  for (const Bytes& chunk : c.chunks) {
    ASSERT_GT(feed.feed(chunk), 0);
    for (const std::string& text : feed.drain()) texts.push_back(text);
  }
  EXPECT_EQ(texts, c.expected);
  const auto reports = reportsIn(log);
  EXPECT_EQ(countTexts(reports, "expected a sync marker"), c.lostSyncWarnings) << joined(reports);
  std::vector<std::string> heads;
  for (const auto& e : reports) {
    if (e.text.rfind("invalid data (", 0) != 0) continue;
    heads.push_back(e.text);
    EXPECT_EQ(e.level, "ERROR");
  }
  EXPECT_EQ(heads, c.invalidReports) << joined(reports);
  // Damaged input is reported in the log only.
  EXPECT_EQ(console.text(), "");
}

// Raw records come out of the same cut as messages, with the same reports: each record runs
// from its length word to its end and decodes to the message the other path gave.
TEST_P(CuttingTest, RawRecordsAreTheRecordsOfTheMessages) {
  const CuttingCase& c = GetParam();
  bustest::ScopedInvalidMessageMode strict(0);
  std::string messageReports;
  {
    bustest::LogCapture log;
    BufferFeed feed;
    for (const Bytes& chunk : c.chunks) {
      ASSERT_GT(feed.feed(chunk), 0);
      feed.drain();
    }
    messageReports = joined(reportsIn(log));
  }
  bustest::LogCapture log;
  BufferFeed feed;
  std::vector<std::string> texts;
  for (const Bytes& chunk : c.chunks) {
    ASSERT_GT(feed.feed(chunk), 0);
    for (std::span<const uint8_t> record = feed.buffer->getNextRecord(); !record.empty();
         record = feed.buffer->getNextRecord()) {
      ASSERT_GE(record.size(), 2u);
      EXPECT_EQ(record.size(), 2u + ((size_t{record[0]} << 8) | record[1]));
      std::unique_ptr<MessageBase> message;
      try {
        message = createMessage(record.data(), record.size());
      } catch (const QDException&) {
      }
      texts.push_back(message ? bustest::describe(*message) : "!");
    }
  }
  EXPECT_EQ(texts, c.expected);
  EXPECT_EQ(joined(reportsIn(log)), messageReports);
}

INSTANTIATE_TEST_SUITE_P(Table, CuttingTest, ::testing::ValuesIn(cuttingCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(TraceMessageBufferTest, EverySplitPointOfTwoRecordsGivesBothOnce) {
  const Bytes stream = concat({systemRecord("first"), Bytes{0, 0}, systemRecord("second")});
  for (size_t split = 1; split < stream.size(); ++split) {
    BufferFeed feed;
    std::vector<std::string> texts;
    feed.feed(Bytes(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(split)));
    for (const auto& t : feed.drain()) texts.push_back(t);
    feed.feed(Bytes(stream.begin() + static_cast<ptrdiff_t>(split), stream.end()));
    for (const auto& t : feed.drain()) texts.push_back(t);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"})) << "split at " << split;
  }
}

TEST_F(TraceMessageBufferTest, LostSyncWarningNamesTheOwnerAndShowsTheLastGoodRecord) {
  const std::string method = "TraceMessageBuffer::getNextMessageV1";
  for (const std::string name : {"unit", ""}) {
    SCOPED_TRACE("name \"" + name + "\"");
    bustest::LogCapture log;
    bustest::CapturedConsole console;
    BufferFeed feed;
    feed.buffer->setName(name);
    const Bytes good = systemRecord("ok");
    feed.feed(concat({good, Bytes{0x01, 0x02, 0x03}, good}));
    feed.drain();
    // The record of "ok" is 16 + 1 + 2 = 19 = 0x13 bytes; its size is given in hex.
    const std::string expected =
        "WARNING|" + method + "|" + (name.empty() ? "" : name + ": ") + "expected a sync marker, found 0x0102\n" +
        "WARNING|" + method + "|last valid message (size=13): \n" +
        "WARNING|" + method + "| 55 aa 00 0f 00 80 00 00 11 22 33 44 55 66 77 88\n" +
        "WARNING|" + method + "| 00 6f 6b\n" +
        "ERROR|" + method + "|invalid data (3 bytes): \n" +
        "ERROR|" + method + "| 01 02 03\n";
    EXPECT_EQ(joined(reportsIn(log)), expected);
    EXPECT_EQ(console.text(), "");
  }
}

// The last good record shown by a lost-sync warning must be the record as it arrived, even
// when the array bytes it was cut from have since been received over, moved or freed.
TEST_F(TraceMessageBufferTest, LostSyncWarningShowsTheLastGoodRecordAfterItsBytesWereOverwritten) {
  const Bytes good = systemRecord("ok");  // 19 bytes
  const std::string goodDump = " 55 aa 00 0f 00 80 00 00 11 22 33 44 55 66 77 88\n 00 6f 6b\n";
  struct Case {
    const char* name;
    uint64_t capacity;
    std::vector<Bytes> chunks;  // received one after the other, each drained
    bool resizeAfterFirst;      // the owner resets and resizes the buffer after the first chunk
  };
  const Case cases[] = {
      // The record ends the receive: the next receive starts at the front of the array again.
      {"next receive starts over the record", 4096, {good, Bytes(40, 0x01)}, false},
      // Three bytes after the record reach the end of a small array: they are moved to its
      // front, over the record, before the garbage goes on.
      {"unread rest moved over the record", 22, {concat({good, Bytes{0x01, 0x02, 0x03}}), Bytes(10, 0x04)}, false},
      {"array allocated anew", 4096, {good, Bytes(40, 0x01)}, true},
      // Nothing overwritten: the record is shown from the array.
      {"record still in the array", 4096, {concat({good, Bytes(40, 0x01)})}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bustest::LogCapture log;
    BufferFeed feed(c.capacity);
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      ASSERT_GT(feed.feed(c.chunks[i]), 0);
      feed.drain();
      if (i == 0 && c.resizeAfterFirst) {
        feed.buffer->reset();
        ASSERT_TRUE(feed.buffer->setBufferSize(8192));
      }
    }
    std::string warning;
    for (const auto& e : reportsIn(log))
      if (e.level == "WARNING") warning += e.text + "\n";
    EXPECT_NE(warning.find("last valid message (size=13): \n" + goodDump), std::string::npos) << warning;
  }
}

TEST_F(TraceMessageBufferTest, GarbageUpToTheEndDumpsAtMost2048BytesAndWarnsOnce) {
  bustest::LogCapture log;
  bustest::CapturedConsole console;
  BufferFeed feed(8192);
  feed.feed(Bytes(3000, 0x11));
  EXPECT_TRUE(feed.drain().empty());
  feed.feed(concat({Bytes(10, 0x22), systemRecord("after")}));
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"after"});
  const auto reports = reportsIn(log);
  EXPECT_EQ(countTexts(reports, "expected a sync marker"), 1u);
  EXPECT_EQ(countTexts(reports, "invalid data (3000 bytes)"), 1u);
  EXPECT_EQ(countTexts(reports, "invalid data (10 bytes)"), 1u);
  // The first report's dump stops at 2048 bytes, 16 to a line.
  size_t dumped = 0, lines = 0;
  for (const auto& e : reports) {
    if (e.text.rfind(" 11", 0) != 0) continue;
    dumped += e.text.size() / 3;
    ++lines;
  }
  EXPECT_EQ(dumped, 2048u);
  EXPECT_EQ(lines, 128u);
  EXPECT_EQ(console.text(), "");
}

TEST_F(TraceMessageBufferTest, ErrorOutputOffWritesNothing) {
  bustest::LogCapture log;
  bustest::CapturedConsole console;
  BufferFeed feed;
  feed.buffer->setErrorOutput(false);
  feed.feed(concat({Bytes{1, 2, 3}, systemRecord("x")}));
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"x"});
  TraceMessageBuffer noSocket(-1, nullptr);
  noSocket.setErrorOutput(false);
  EXPECT_EQ(noSocket.read(), -2);
  EXPECT_EQ(joined(reportsIn(log)), "");
  EXPECT_EQ(console.text(), "");
}

TEST_F(TraceMessageBufferTest, UndecodableRecordThrowsWithItsBytesAndIsConsumed) {
  bustest::ScopedInvalidMessageMode strict(0);
  BufferFeed feed;
  feed.feed(concat({Bytes{0x55, 0xAA, 0x00, 0x00}, systemRecord("next")}));
  try {
    feed.buffer->getNextMessage();
    FAIL() << "no exception";
  } catch (const QDException& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("[ERROR] failed to convert bytestream to trace message.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] raw data: 55 aa 00 00"), std::string::npos) << text;
  }
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"next"});
}

TEST_F(TraceMessageBufferTest, WithoutSyncWordEveryPositionIsARecordStart) {
  BufferFeed feed;
  feed.buffer->setUseSyncMarker(false);
  feed.feed(concat({systemRecord("a", false), systemRecord("b", false)}));
  EXPECT_EQ(feed.drain(), (std::vector<std::string>{"a", "b"}));
}

// Records around the array's size: one that fits exactly comes out; a header announcing more
// than the array holds can never complete, so it is taken for lost framing at once, reported,
// and the records behind it come out without waiting for the bytes it announced.
struct SizeCase {
  uint64_t capacity;
  size_t payload;
  bool delivered;
};

TEST_F(TraceMessageBufferTest, AHeaderLongerThanTheArrayIsLostFramingNotAWait) {
  for (const SizeCase& c : {SizeCase{65536, 65536 - 16, true}, SizeCase{65536, 65536 - 15, false},
                            SizeCase{65536, 0xFFFF - 12, false}, SizeCase{65539, 0xFFFF - 12, true},
                            SizeCase{1024, 1024 - 15, false}}) {
    const Bytes record = systemRecord(std::string(c.payload - 1, 'x'));
    // Only the header of a record that cannot fit goes out: the bytes it announces never come.
    const Bytes first = c.delivered ? record : Bytes(record.begin(), record.begin() + 16);
    const Bytes stream = concat({first, systemRecord("behind")});
    bustest::LogCapture log;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TraceMessageBuffer buffer(fds[0], c.capacity, nullptr);
    // The whole stream fits the socket pair's buffer; the buffer takes it in as it has room.
    ASSERT_EQ(::write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    std::vector<std::string> texts;
    size_t taken = 0;
    bool failed = false;
    while (taken < stream.size()) {
      const int got = buffer.read();
      if (got <= 0) {
        failed = true;
        break;
      }
      taken += static_cast<size_t>(got);
      while (auto message = buffer.getNextMessage()) texts.push_back(bustest::describe(*message));
    }
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string where = "capacity " + std::to_string(c.capacity) + " payload " + std::to_string(c.payload);
    EXPECT_FALSE(failed) << where;
    ASSERT_FALSE(texts.empty()) << where;
    EXPECT_EQ(texts.back(), "behind") << where;
    EXPECT_EQ(texts.size(), c.delivered ? 2u : 1u) << where;
    const auto entries = reportsIn(log);
    EXPECT_EQ(countTexts(entries, "framing lost"), c.delivered ? 0u : 1u) << where << "\n" << joined(entries);
    EXPECT_EQ(countTexts(entries, "invalid data (16 bytes)"), c.delivered ? 0u : 1u) << where << "\n" << joined(entries);
  }
}

TEST_F(TraceMessageBufferTest, HalfASyncWordAtTheEndOfTheArrayDoesNotLookLikeAClosedPeer) {
  // Garbage fills the array up to its last byte, which is the first half of the next sync
  // word: the next receive must find room instead of receiving zero bytes.
  BufferFeed feed(1024);
  const Bytes record = systemRecord("whole");
  Bytes first(1023, 0x01);
  first.push_back(0x55);
  bustest::CapturedStderr errors;
  ASSERT_EQ(feed.feed(first), 1024);
  EXPECT_TRUE(feed.drain().empty());
  EXPECT_GT(feed.feed(Bytes(record.begin() + 1, record.end())), 0);
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"whole"});
}

TEST_F(TraceMessageBufferTest, ReadReportsClosedPeerAndSocketErrors) {
  BufferFeed feed;
  feed.closePeer();
  EXPECT_EQ(feed.buffer->read(), 0);
  bustest::LogCapture log;
  bustest::CapturedConsole console;
  TraceMessageBuffer noSocket(-1, nullptr);
  EXPECT_EQ(noSocket.read(), -2);
  EXPECT_EQ(joined(reportsIn(log)), "ERROR|TraceMessageBuffer::read|recv error:" + std::to_string(EBADF) + "\n");
  EXPECT_EQ(console.text(), "");
}

TEST_F(TraceMessageBufferTest, SetBufferSizeOnlyWhileEmpty) {
  BufferFeed feed;
  EXPECT_TRUE(feed.buffer->setBufferSize(100));
  EXPECT_EQ(feed.buffer->getBufferSize(), 1024u);
  feed.feed(Bytes{0x55});
  EXPECT_FALSE(feed.buffer->setBufferSize(8192));
  EXPECT_EQ(feed.buffer->getBufferSize(), 1024u);
  feed.buffer->reset();
  EXPECT_EQ(feed.buffer->size(), 0u);
  EXPECT_TRUE(feed.buffer->setBufferSize(8192));
}

// ---- the free end handed to a receiving thread

// A framed record of `whole` bytes, sync word included, its bytes after the length word
// counting up from `first`.
Bytes numberedRecord(size_t whole, uint8_t first) {
  Bytes out{0x55, 0xAA, static_cast<uint8_t>((whole - 4) >> 8), static_cast<uint8_t>(whole - 4)};
  for (size_t i = 4; i < whole; ++i) out.push_back(static_cast<uint8_t>(first + i));
  return out;
}

struct RoomCase {
  const char* name;
  size_t records;        // records of 100 bytes appended
  size_t tail;           // bytes of one more record appended behind them
  size_t taken;          // records taken out before the room is asked for
  size_t room;           // bytes of room handed out
  size_t unreadBefore;   // unread bytes right before the room
};

class RoomAtEndTest : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomAtEndTest, IsTheFreeEndBehindTheUnreadBytesMovedOnlyWhenTheyReachTheArrayEnd) {
  const RoomCase& c = GetParam();
  TraceMessageBuffer buffer(-1, 1024, nullptr);
  Bytes stream;
  for (size_t i = 0; i < c.records; ++i) {
    const Bytes one = numberedRecord(100, static_cast<uint8_t>(i));
    stream.insert(stream.end(), one.begin(), one.end());
  }
  const Bytes last = numberedRecord(100, 0xA0);
  stream.insert(stream.end(), last.begin(), last.begin() + static_cast<std::ptrdiff_t>(c.tail));
  ASSERT_EQ(buffer.append(stream.data(), stream.size()), stream.size());
  for (size_t i = 0; i < c.taken; ++i) ASSERT_FALSE(buffer.getNextRecord().empty());
  const std::span<uint8_t> room = buffer.roomAtEnd();
  EXPECT_EQ(room.size(), c.room);
  EXPECT_EQ(buffer.size(), c.unreadBefore);
  if (!room.empty()) {
    EXPECT_EQ(room.data(), buffer.unreadBytes().data() + buffer.unreadBytes().size());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RoomAtEndTest,
                         ::testing::Values(RoomCase{"Empty", 0, 0, 0, 1024, 0},
                                           RoomCase{"AllTakenOut", 10, 0, 10, 1024, 0},
                                           RoomCase{"EndStillFree", 10, 0, 5, 24, 500},
                                           RoomCase{"EndReachedBehindTakenRecords", 10, 24, 5, 500, 524},
                                           RoomCase{"FullOfUnreadBytes", 10, 24, 0, 0, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceMessageBufferTest, BytesWrittenIntoTheRoomWhileRecordsAreTakenOutCompleteTheRecordInFront) {
  // A receiving thread fills the room without the owner's lock while the owner takes records out
  // before it, up to an incomplete one: the unread bytes must stay where they are, so that the
  // rest of that record lands right behind its first part.
  TraceMessageBuffer buffer(-1, 1024, nullptr);
  Bytes stream;
  for (uint8_t i = 0; i < 5; ++i) {
    const Bytes one = numberedRecord(100, i);
    stream.insert(stream.end(), one.begin(), one.end());
  }
  const Bytes cut = numberedRecord(300, 0xC0);
  stream.insert(stream.end(), cut.begin(), cut.begin() + 150);
  ASSERT_EQ(buffer.append(stream.data(), stream.size()), stream.size());
  const std::span<uint8_t> room = buffer.roomAtEnd();
  ASSERT_EQ(room.size(), 1024u - 650u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer.getNextRecord().size(), 98u);
  EXPECT_TRUE(buffer.getNextRecord().empty()) << "incomplete";
  std::copy(cut.begin() + 150, cut.end(), room.begin());
  buffer.receivedInto(150);
  const std::span<const uint8_t> whole = buffer.getNextRecord();
  EXPECT_EQ(Bytes(whole.begin(), whole.end()), Bytes(cut.begin() + 2, cut.end()));
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.getSkippedByteCount(), 0u);
}

// ---- secrets in reports

// A payload that stands out in a dump: no three of its bytes in a row occur in the records
// around it.
const std::string kSentinel = "sEnTiNeL-pw-0x5EC2E7-end";

using Id = QDPMessageBase::qdpMsgID_t;

Bytes serialized(const MessageBase& message) {
  Bytes bytes;
  message.serialize(bytes, true, false);
  return bytes;
}

std::unique_ptr<MessageBase> request(Id id) {
  return std::make_unique<QDPMessageRequest>(id, reinterpret_cast<const uint8_t*>(kSentinel.data()), kSentinel.size());
}

std::unique_ptr<MessageBase> answer(Id requestId) {
  return std::make_unique<QDPMessageResponse>(requestId, 0, reinterpret_cast<const uint8_t*>(kSentinel.data()),
                                              kSentinel.size());
}

Bytes enveloped(std::unique_ptr<MessageBase> inner) { return serialized(RouterMessage("src", "dst", std::move(inner), 0)); }

// The envelope's inner record claims more bytes than the envelope holds: it cannot be decoded.
Bytes brokenEnvelope(std::unique_ptr<MessageBase> inner) {
  Bytes bytes = enveloped(std::move(inner));
  const size_t innerLength = 16 + 1 + 3 + 1 + 3;  // sync, header, both names with their lengths
  bytes[innerLength + 1] = static_cast<uint8_t>(bytes[innerLength + 1] + 10);
  return bytes;
}

// A sync word that lost a bit: the record becomes part of a stretch of garbage.
Bytes damagedSync(Bytes record) {
  record[1] = 0xAB;
  return record;
}

// Every two-digit hex token of the texts, in order: the bytes that dumps show.
Bytes hexBytesIn(const std::vector<std::string>& texts) {
  Bytes bytes;
  for (const std::string& text : texts) {
    std::istringstream words(text);
    for (std::string word; words >> word;)
      if (word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
          std::isxdigit(static_cast<unsigned char>(word[1])))
        bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// Whether the texts show any three bytes of the sentinel in a row, in hex or as text.
bool showsSentinel(const std::vector<std::string>& texts) {
  for (const std::string& text : texts)
    if (text.find(kSentinel.substr(0, 3)) != std::string::npos) return true;
  const Bytes shown = hexBytesIn(texts);
  for (size_t i = 0; i + 3 <= kSentinel.size(); ++i) {
    const Bytes window(kSentinel.begin() + static_cast<ptrdiff_t>(i), kSentinel.begin() + static_cast<ptrdiff_t>(i) + 3);
    if (std::search(shown.begin(), shown.end(), window.begin(), window.end()) != shown.end()) return true;
  }
  return false;
}

struct SecretCase {
  const char* name;
  Bytes stream;
  bool carriesSecret;
};

std::vector<SecretCase> secretCases() {
  const Bytes good = systemRecord("ok");
  const Bytes garbage = {0x01, 0x02, 0x03};
  // Each secret record is followed by garbage, so that a report shows it as the last good
  // record; a request also fails to decode here (no request factory is registered), so its
  // bytes go into an exception text as well.
  return {
      {"password file sent", concat({serialized(*request(QDPMessageBase::QDPID_SET_PWFILE)), garbage, good}), true},
      {"WLAN credentials sent", concat({serialized(*request(QDPMessageBase::QDPID_SETUP_WLAN)), garbage, good}), true},
      {"seed sent", concat({serialized(*request(QDPMessageBase::QDPID_GET_KEY_FOR_SEED)), garbage, good}), true},
      {"password file answered", concat({serialized(*answer(QDPMessageBase::QDPID_GET_PWFILE)), garbage, good}), true},
      {"password path answered", concat({serialized(*answer(QDPMessageBase::QDPID_SET_PWFILE)), garbage, good}), true},
      {"key answered", concat({serialized(*answer(QDPMessageBase::QDPID_GET_KEY_FOR_SEED)), garbage, good}), true},
      {"password file in an envelope", concat({enveloped(request(QDPMessageBase::QDPID_SET_PWFILE)), garbage, good}),
       true},
      {"key answer in an envelope", concat({enveloped(answer(QDPMessageBase::QDPID_GET_KEY_FOR_SEED)), garbage, good}),
       true},
      {"password file in an envelope that cannot be decoded",
       concat({brokenEnvelope(request(QDPMessageBase::QDPID_SET_PWFILE)), garbage, good}), true},
      {"password file with a damaged sync word",
       concat({good, damagedSync(serialized(*request(QDPMessageBase::QDPID_SET_PWFILE))), good}), true},
      {"key answer with a damaged sync word",
       concat({good, damagedSync(serialized(*answer(QDPMessageBase::QDPID_GET_KEY_FOR_SEED))), good}), true},
      // Records without secrets are shown in full.
      {"status request", concat({serialized(*request(QDPMessageBase::QDPID_GET_LOGGERSTATUS)), garbage, good}), false},
      {"status answer in an envelope",
       concat({enveloped(answer(QDPMessageBase::QDPID_GET_LOGGERSTATUS)), garbage, good}), false},
      {"status request with a damaged sync word",
       concat({good, damagedSync(serialized(*request(QDPMessageBase::QDPID_GET_LOGGERSTATUS))), good}), false},
  };
}

TEST_F(TraceMessageBufferTest, ReportsNeverShowTheBytesOfASecret) {
  bustest::ScopedInvalidMessageMode strict(0);
  for (const SecretCase& c : secretCases()) {
    SCOPED_TRACE(c.name);
    bustest::LogCapture log;
    bustest::CapturedConsole console;
    BufferFeed feed;
    ASSERT_GT(feed.feed(c.stream), 0);
    const std::vector<std::string> texts = feed.drain();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "ok");

    // Whatever was written anywhere: log, exception texts and the standard streams.
    std::vector<std::string> written = feed.thrown;
    for (const auto& e : reportsIn(log)) written.push_back(e.text);
    written.push_back(console.text());
    EXPECT_EQ(countTexts(reportsIn(log), "expected a sync marker"), 1u) << joined(reportsIn(log));
    EXPECT_EQ(showsSentinel(written), !c.carriesSecret) << joined(reportsIn(log)) << ::testing::PrintToString(feed.thrown);
    if (c.carriesSecret) {
      // What was left out is said, and the record's header still shows what it was.
      std::string all;
      for (const std::string& text : written) all += text + "\n";
      EXPECT_NE(all.find("<hidden>"), std::string::npos) << all;
      const Bytes shown = hexBytesIn(written);
      const Bytes protocolId = {0xF0};
      EXPECT_NE(std::search(shown.begin(), shown.end(), protocolId.begin(), protocolId.end()), shown.end()) << all;
    }
    EXPECT_EQ(console.text(), "");
  }
}

TEST_F(TraceMessageBufferTest, DebugLinesGoToTheLogWithSecretsHidden) {
  bustest::ScopedInvalidMessageMode strict(0);
  bustest::LogCapture log;
  bustest::CapturedConsole console;
  BufferFeed feed(1024);
  feed.buffer->setDebugOutput(true);
  // The array fills up with a record and the start of a password file: the unread part is
  // moved to the front, and the state dumps around the move show it.
  const Bytes secret = serialized(*request(QDPMessageBase::QDPID_SET_PWFILE));
  constexpr size_t kHead = 20;  // header, identifier and three payload bytes
  const std::string fill(1024 - kHead - 17, 'f');
  const Bytes filler = systemRecord(fill);
  ASSERT_EQ(filler.size() + kHead, 1024u);
  ASSERT_EQ(feed.feed(concat({filler, Bytes(secret.begin(), secret.begin() + kHead)})), 1024);
  EXPECT_EQ(feed.drain(), std::vector<std::string>{fill});
  ASSERT_GT(feed.feed(Bytes(secret.begin() + kHead, secret.end())), 0);
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"!"});

  const auto reports = reportsIn(log);
  for (const auto& e : reports) EXPECT_EQ(e.level, "DEBUG") << e.text;
  EXPECT_EQ(countTexts(reports, "read() 1024 Bytes"), 1u) << joined(reports);
  EXPECT_EQ(countTexts(reports, "reorganizeBuffer (1)"), 1u) << joined(reports);
  EXPECT_EQ(countTexts(reports, "reorganizeBuffer (2)"), 1u) << joined(reports);
  EXPECT_EQ(countTexts(reports, "name = unit"), 2u) << joined(reports);
  EXPECT_EQ(countTexts(reports, "bufferSize = 1024"), 2u) << joined(reports);
  std::vector<std::string> written = feed.thrown;
  for (const auto& e : reports) written.push_back(e.text);
  written.push_back(console.text());
  EXPECT_FALSE(showsSentinel(written)) << joined(reports);
  EXPECT_EQ(console.text(), "");
}

}  // namespace
