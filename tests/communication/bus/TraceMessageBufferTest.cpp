#include "communication/bus/TraceMessageBuffer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "messages/QDException.h"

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
      } catch (const QDException&) {
        texts.push_back("!");
      }
    }
  }

  std::unique_ptr<TraceMessageBuffer> buffer;

 private:
  int fds_[2] = {-1, -1};
};

class TraceMessageBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { bustest::registerFactories(); }
};

struct CuttingCase {
  const char* name;
  std::vector<Bytes> chunks;               // received one after the other
  std::vector<std::string> expected;       // texts of all messages, in order
  size_t lostSyncWarnings;                 // "expected a sync marker" reports
  std::vector<std::string> invalidReports; // "[ERROR] invalid data (...)" heads, in order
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
       {"[ERROR] invalid data (3 bytes): "}},
      {"garbage with zero bytes inside counts them", {concat({a, Bytes{0x07, 0x00, 0x08}, b})}, {"alpha", "beta"},
       1, {"[ERROR] invalid data (3 bytes): "}},
      {"garbage up to the end, record in the next receive",
       {concat({a, Bytes{1, 2, 3, 4, 5}}), concat({Bytes{0x09, 0x09}, b})},
       {"alpha", "beta"},
       1,
       {"[ERROR] invalid data (5 bytes): ", "[ERROR] invalid data (2 bytes): "}},
      {"garbage ending in half a sync word",
       {concat({a, Bytes{1, 2, 3, 4, 0x55}}), Bytes(b.begin() + 1, b.end())},
       {"alpha", "beta"},
       1,
       {"[ERROR] invalid data (4 bytes): "}},
      {"three stray bytes wait as a possible record start", {concat({a, garbage}), b}, {"alpha", "beta"}, 1,
       {"[ERROR] invalid data (3 bytes): "}},
      {"a lone 0x55 is garbage when 0xAA does not follow", {concat({Bytes{0x55, 0x01}, a})}, {"alpha"}, 1,
       {"[ERROR] invalid data (2 bytes): "}},
      {"a record of length 0 throws, the next one comes out", {concat({Bytes{0x55, 0xAA, 0x00, 0x00}, b})},
       {"!", "beta"}, 0, {}},
  };
}

class CuttingTest : public TraceMessageBufferTest, public ::testing::WithParamInterface<CuttingCase> {};

TEST_P(CuttingTest, CutsTheStreamIntoRecords) {
  const CuttingCase& c = GetParam();
  // Undecodable records throw instead of becoming kept invalid messages.
  bustest::ScopedInvalidMessageMode strict(0);
  bustest::CapturedStderr errors;
  BufferFeed feed;
  std::vector<std::string> texts;
  for (const Bytes& chunk : c.chunks) {
    ASSERT_GT(feed.feed(chunk), 0);
    for (const std::string& text : feed.drain()) texts.push_back(text);
  }
  EXPECT_EQ(texts, c.expected);
  EXPECT_EQ(errors.count("expected a sync marker"), c.lostSyncWarnings) << errors.text();
  std::vector<std::string> heads;
  std::istringstream lines(errors.text());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[ERROR] invalid data (", 0) == 0) heads.push_back(line);
  EXPECT_EQ(heads, c.invalidReports) << errors.text();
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
  struct Case {
    std::string name;
    std::string expectedLine;
  };
  for (const Case& c : {Case{"unit", "[WARNING] TraceMessageBuffer::TraceMessageBuffer::getNextMessageV1() unit: "
                                     "expected a sync marker, found 0x0102"},
                        Case{"", "[WARNING] TraceMessageBuffer::TraceMessageBuffer::getNextMessageV1() "
                                 "expected a sync marker, found 0x0102"}}) {
    bustest::CapturedStderr errors;
    BufferFeed feed;
    feed.buffer->setName(c.name);
    const Bytes good = systemRecord("ok");
    feed.feed(concat({good, Bytes{0x01, 0x02, 0x03}, good}));
    feed.drain();
    const std::string text = errors.text();
    EXPECT_NE(text.find(c.expectedLine + "\n"), std::string::npos) << text;
    // size in hex: the record of "ok" is 16 + 1 + 2 = 19 = 0x13 bytes
    EXPECT_NE(text.find("[WARNING] last valid message (size=13): \n[WARNING]  55 aa 00 0f 00 80"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[ERROR] invalid data (3 bytes): \n[ERROR]  01 02 03\n"), std::string::npos) << text;
  }
}

TEST_F(TraceMessageBufferTest, GarbageUpToTheEndDumpsAtMost2048BytesAndWarnsOnce) {
  bustest::CapturedStderr errors;
  BufferFeed feed(8192);
  feed.feed(Bytes(3000, 0x11));
  EXPECT_TRUE(feed.drain().empty());
  feed.feed(concat({Bytes(10, 0x22), systemRecord("after")}));
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"after"});
  EXPECT_EQ(errors.count("expected a sync marker"), 1u);
  EXPECT_EQ(errors.count("[ERROR] invalid data (3000 bytes)"), 1u);
  EXPECT_EQ(errors.count("[ERROR] invalid data (10 bytes)"), 1u);
  // The first report's dump stops at 2048 bytes.
  size_t dumped = 0;
  std::istringstream lines(errors.text());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("[ERROR]  11", 0) == 0) dumped += line.size() / 3 - 2;
  EXPECT_EQ(dumped, 2048u);
}

TEST_F(TraceMessageBufferTest, ErrorOutputOffWritesNothing) {
  bustest::CapturedStderr errors;
  BufferFeed feed;
  feed.buffer->setErrorOutput(false);
  feed.feed(concat({Bytes{1, 2, 3}, systemRecord("x")}));
  EXPECT_EQ(feed.drain(), std::vector<std::string>{"x"});
  EXPECT_EQ(errors.text(), "");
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

// The largest records the length word allows, in capacities around the exact fit.
struct SizeCase {
  uint64_t capacity;
  size_t payload;
  bool delivered;
};

TEST_F(TraceMessageBufferTest, LargestRecordsFitTheBusClientsCapacity) {
  const uint64_t largest = TraceMessageBuffer::kLargestRecordSize;
  EXPECT_EQ(largest, 65539u);
  for (const SizeCase& c : {SizeCase{largest, 0xFFFF - 12, true}, SizeCase{largest, 0xFFFF - 13, true},
                            SizeCase{largest - 1, 0xFFFF - 12, false}, SizeCase{65536, 0xFFFF - 12, false}}) {
    const Bytes record = systemRecord(std::string(c.payload - 1, 'x'));
    // Two records: the second one starts wherever the first ended, so it must be moved to the
    // front of the array to complete.
    const Bytes stream = concat({record, record});
    int delivered = 0;
    bool full = false;
    size_t sent = 0;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TraceMessageBuffer buffer(fds[0], c.capacity, nullptr);
    while (sent < stream.size() || buffer.size() > 0) {
      if (sent < stream.size()) {
        const size_t n = std::min<size_t>(4096, stream.size() - sent);
        ASSERT_EQ(::write(fds[1], stream.data() + sent, n), static_cast<ssize_t>(n));
        sent += n;
      }
      const int got = buffer.read();
      if (got == -1) {
        EXPECT_EQ(errno, ENOMEM);
        full = true;
        break;
      }
      ASSERT_GT(got, 0);
      while (auto message = buffer.getNextMessage()) {
        EXPECT_EQ(message->getLength(), 12 + c.payload);
        ++delivered;
      }
      if (sent == stream.size() && buffer.size() == 0) break;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(delivered, c.delivered ? 2 : 0) << "capacity " << c.capacity << " payload " << c.payload;
    EXPECT_EQ(full, !c.delivered);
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
  bustest::CapturedStderr errors;
  TraceMessageBuffer noSocket(-1, nullptr);
  EXPECT_EQ(noSocket.read(), -2);
  EXPECT_NE(errors.text().find("[ERROR] TraceMessageBuffer::read() recv error:" + std::to_string(EBADF)),
            std::string::npos)
      << errors.text();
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

}  // namespace
