// The simulated logger's file-transfer server, checked with bare sockets and bytes packed by
// hand: the client tests trust this server to serve exact bytes and to fault only when told.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/core/BigEndian.h"
#include "simlogger/SimLoggerProcess.h"
#include "support/SfpTestContent.h"
#include "support/TempDir.h"

namespace SimSfpTest {
namespace {

using simlogger::SimLoggerProcess;

// Drives the simulated logger over real UDP sockets and compares what comes back with bytes and
// event lines worked out by hand. A test sets the server up with "sfp ..." commands, sends
// requests or control messages through RawSfp, then checks the datagrams received and the lines
// the logger prints. The message ID returned by each send ties the two sides together: answers
// carry it in bytes 3-4 and event lines print it. Where data is still streaming, a test waits for
// a DONE or STALL line or sends a version request (sub-op 64), whose answer marks the end of what
// to read.
constexpr uint8_t kRc = 0x20;
constexpr uint8_t kCc = 0x21;
constexpr uint8_t kSm = 0x50;
constexpr uint8_t kCm = 0x51;
constexpr uint8_t kFa = 0x10;
constexpr uint16_t kAck = 1;

// One received datagram. Offsets count from its first byte: in a CC, bytes 3-4 hold the request's
// ID, 5-8 the file, 9-12 the chunk, 13 the part counter, and data starts at 16; in an SM, 3-4 hold
// the answered ID and 5-6 the status.
struct Datagram {
  std::vector<uint8_t> bytes;
  // The oversize checks rely on this field, since bytes is cut to the receive buffer.
  size_t length = 0;  // as sent, even when longer than bytes
  std::string from;
  uint16_t fromPort = 0;

  // An empty datagram gives 0, which matches none of the op codes above, so op() can be asked
  // first of whatever arrived.
  uint8_t op() const { return bytes.empty() ? 0 : bytes[0]; }
  // Unlike op(), this and the two readers below do no length check: the caller must know that the
  // datagram reaches the last byte read, here byte 2.
  uint16_t id() const { return readUInt16BE(&bytes[1]); }
  uint16_t u16(size_t at) const { return readUInt16BE(&bytes[at]); }
  uint32_t u32(size_t at) const { return readUInt32BE(&bytes[at]); }
};

// A client socket on 127.0.0.1 that sends messages packed from the wire tables and reads
// whatever comes back, oversize datagrams included (their true length is kept).
class RawSfp {
 public:
  explicit RawSfp(uint16_t serverPort) : server_(serverPort) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // 16 MiB, because several tests wait for a DONE line before they read. All of a request's
    // datagrams then sit in this buffer, for instance up to 200 chunks of 4112 bytes (822,400
    // bytes) in the loss test, and the kernel drops what does not fit.
    const int size = 16 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);  // as root: no kernel cap
    // The port stays 0, so the kernel picks a free one and several clients can exist side by side.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // Reads back the port the kernel chose; the expected event lines name it as the sender's port.
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~RawSfp() { ::close(fd_); }
  uint16_t port() const { return port_; }

  // The message goes out as given, without padding or checks, and a send error shows up only as an
  // answer that never comes.
  void sendBytes(const std::vector<uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // Packs a chunk request for chunks start to start + count - 1 and returns its message ID without
  // waiting for the status. The caller must read that status itself, as it arrives ahead of the
  // data.
  uint16_t request(int32_t file, uint32_t start, uint32_t count) {
    std::vector<uint8_t> m(16, 0);
    const uint16_t id = nextId_++;
    m[0] = kRc;
    writeUInt16BE(&m[1], id);
    // A negative ID travels as its two's complement: file -1, the allocation table, becomes
    // 0xFFFFFFFF.
    writeUInt32BE(&m[3], static_cast<uint32_t>(file));
    writeUInt32BE(&m[7], start);
    writeUInt32BE(&m[11], count);
    sendBytes(m);
    return id;
  }
  // Same layout for all sub-ops: the sub-op in bytes 3-4, its value in bytes 5-8 and zeros behind.
  // For an ABORT (sub-op 16) the value is a request ID or the guard word.
  uint16_t control(uint16_t subOp, uint32_t value) {
    std::vector<uint8_t> m(16, 0);
    const uint16_t id = nextId_++;
    m[0] = kCm;
    writeUInt16BE(&m[1], id);
    writeUInt16BE(&m[3], subOp);
    writeUInt32BE(&m[5], value);
    sendBytes(m);
    return id;
  }
  // The client's own answer to a message from the server, such as a file announcement; answered is
  // the ID of that message.
  uint16_t status(uint16_t answered, uint16_t code) {
    std::vector<uint8_t> m(16, 0);
    const uint16_t id = nextId_++;
    m[0] = kSm;
    writeUInt16BE(&m[1], id);
    writeUInt16BE(&m[3], answered);
    writeUInt16BE(&m[5], code);
    sendBytes(m);
    return id;
  }
  // The next datagram, or nothing when none comes within a few seconds.
  std::optional<Datagram> receive(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
    // A timeout and a poll error both end as "nothing", so a caller cannot tell them apart.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    Datagram d;
    // Larger than the biggest datagram the tests expect (4113 bytes), so that one is kept whole.
    d.bytes.resize(8192);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's true length even if it exceeds the buffer. A
    // result of 0 is a real, empty datagram and is passed on; only a negative result is a failure.
    const ssize_t n =
        ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    d.length = static_cast<size_t>(n);
    // Cuts the buffer to what was stored, so that bytes.end() is the end of the data and the tests
    // can copy from byte 16 up to it.
    d.bytes.resize(std::min(d.length, d.bytes.size()));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    d.from = text;
    d.fromPort = ntohs(from.sin_port);
    return d;
  }
  // Datagrams up to and including the first that `last` accepts.
  std::vector<Datagram> receiveUntil(const std::function<bool(const Datagram&)>& last) {
    std::vector<Datagram> all;
    // Also ends when nothing arrives for the default wait, so the last element need not be one
    // that `last` accepts. Callers have to check what they got.
    while (auto d = receive()) {
      all.push_back(*d);
      if (last(*d)) break;
    }
    return all;
  }
  // Gives up at the first wait that brings nothing and then returns fewer than asked, so callers
  // assert the size before indexing. The wait applies to each datagram, not to the whole call.
  std::vector<Datagram> receiveCount(size_t count) {
    std::vector<Datagram> all;
    while (all.size() < count) {
      auto d = receive();
      if (!d) break;
      all.push_back(*d);
    }
    return all;
  }

 private:
  int fd_ = -1;
  uint16_t server_ = 0;
  uint16_t port_ = 0;
  // Shared by requests, control messages and statuses of this socket, so their IDs never collide
  // within a test. Each RawSfp starts at 100 again: two clients do use the same IDs, and the abort
  // test depends on it.
  uint16_t nextId_ = 100;
};

// The order of the conditions matters: the length is checked before bytes 3-4 are read, so this
// can be called on empty and short datagrams too.
bool isStatusFor(const Datagram& d, uint16_t id) { return d.op() == kSm && d.length == 16 && d.u16(3) == id; }

// GoogleTest builds a new fixture for each test, so each has its own logger object, and the files,
// faults and modes set by one test do not reach the next. Within a test they stay in force until a
// command changes them.
class SimSfpTest : public ::testing::Test {
 protected:
  void SetUp() override { sfpPort_ = logger_.startSfp(); }
  // Gives the first matching line, or an empty string if none came. A test that expects several
  // lines with one prefix must ask the logger for a count instead, or it would keep seeing the
  // oldest.
  std::string line(const std::string& prefix) {
    const auto found = logger_.waitForLinesStartingWith(prefix);
    return found.empty() ? std::string() : found[0];
  }

  SimLoggerProcess logger_;
  uint16_t sfpPort_ = 0;
};

// Chunk numbers of the data datagrams of one request, until its DONE line.
std::vector<uint32_t> chunkNumbers(const std::vector<Datagram>& got) {
  // Keeps arrival order and repeated numbers, so a comparison with an exact list also catches
  // reordering and duplicates. Statuses and CCs without data are passed over.
  std::vector<uint32_t> numbers;
  for (const Datagram& d : got)
    if (d.op() == kCc && d.length > 16) numbers.push_back(d.u32(9));
  return numbers;
}

TEST_F(SimSfpTest, RequestIsAcknowledgedAndAnOddSizedFileArrivesByteExactWithItsLastChunkPadded) {
  // 12,388 bytes: three full chunks and a fourth with 100 bytes of content and 3,996 of padding.
  const uint64_t size = 3 * 4096 + 100;
  ASSERT_TRUE(logger_.sfp("file 7 " + std::to_string(size) + " 42"));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(7, 0, 4);
  const auto status = client.receive();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->op(), kSm);
  EXPECT_EQ(status->length, 16u);
  EXPECT_EQ(status->u16(3), rc);
  EXPECT_EQ(status->u16(5), kAck);
  const std::vector<Datagram> chunks = client.receiveCount(4);
  ASSERT_EQ(chunks.size(), 4u);
  // Filled with a non-zero value so that the zeros checked at the end must have come from the
  // server, not from the buffer.
  std::vector<uint8_t> file(4 * 4096, 0xCC);
  // Starts with the status's ID; the four chunks add theirs, which makes five if none repeats.
  std::set<uint16_t> ids{status->id()};
  for (uint32_t i = 0; i < 4; ++i) {
    const Datagram& cc = chunks[i];
    ASSERT_EQ(cc.op(), kCc);
    ASSERT_EQ(cc.length, 16u + 4096u);
    EXPECT_EQ(cc.u16(3), rc);
    EXPECT_EQ(cc.u32(5), 7u);
    EXPECT_EQ(cc.u32(9), i);
    EXPECT_EQ(cc.bytes[13], 0);
    EXPECT_EQ(cc.bytes[14] | cc.bytes[15], 0);
    ids.insert(cc.id());
    std::memcpy(&file[i * 4096], &cc.bytes[16], 4096);
  }
  EXPECT_EQ(ids.size(), 5u) << "every message the server sends has its own ID";
  // SIZE_MAX means no mismatch; otherwise the result is the position of the first differing byte.
  // Only the file's own bytes are compared here, the padding has its own check below.
  EXPECT_EQ(testsupport::sfpFirstMismatch(42, 0, file.data(), size), SIZE_MAX);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + size, file.end()), std::vector<uint8_t>(4096 - 100, 0));
  EXPECT_EQ(line("SFP RC "), "SFP RC " + std::to_string(client.port()) + " " + std::to_string(rc) + " 7 0 4");
  EXPECT_EQ(line("SFP DONE "), "SFP DONE " + std::to_string(client.port()) + " " + std::to_string(rc) + " 4 0");
}

TEST_F(SimSfpTest, PartModeSplitsEachChunkAt1472Bytes) {
  ASSERT_TRUE(logger_.sfp("file 3 10000 5"));
  ASSERT_TRUE(logger_.sfp("parts 1472"));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(3, 1, 1);
  ASSERT_TRUE(client.receive());  // the status
  const std::vector<Datagram> parts = client.receiveCount(3);
  ASSERT_EQ(parts.size(), 3u);
  // A chunk's 4096 bytes are 1472 + 1472 + 1152. Chunk 1 of a 10000-byte file is bytes 4096 to
  // 8191, so no padding is involved.
  const size_t sizes[] = {1472, 1472, 1152};
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parts[i].u16(3), rc);
    EXPECT_EQ(parts[i].u32(9), 1u);
    EXPECT_EQ(parts[i].bytes[13], i) << "part counter";
    ASSERT_EQ(parts[i].length, 16 + sizes[i]);
    chunk.insert(chunk.end(), parts[i].bytes.begin() + 16, parts[i].bytes.end());
  }
  // The joined parts are compared from file offset 4096, where chunk 1 begins. A part out of place
  // would show as a mismatch.
  EXPECT_EQ(testsupport::sfpFirstMismatch(5, 4096, chunk.data(), chunk.size()), SIZE_MAX);
}

// The scripted datagrams of one chunk (chunk 1 of a 10000-byte file): part sizes as
// (counter, data bytes, offset of its bytes in the chunk), copies included, in sending order.
TEST_F(SimSfpTest, ScriptedSplitsCopiesAndLossesOfAChunk) {
  // What one datagram should look like. For a copy, size is 0 because its length is random;
  // counter and from are still checked.
  struct Part {
    uint8_t counter;
    size_t size;
    size_t from;
    bool operator==(const Part&) const = default;
  };
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::vector<Part> parts;  // every datagram sent; a size of 0 marks a copy of a 2048-byte part
  };
  const std::vector<Case> cases = {
      {"split 3", {"parts split 3"}, {{0, 1365, 0}, {1, 1365, 1365}, {2, 1366, 2730}}},
      {"split 5",
       {"parts split 5"},
       {{0, 819, 0}, {1, 819, 819}, {2, 819, 1638}, {3, 819, 2457}, {4, 820, 3276}}},
      {"copies cut short after the parts",
       {"parts split 2", "fault truncate 1 after"},
       {{0, 2048, 0}, {0, 0, 0}, {1, 2048, 2048}, {1, 0, 2048}}},
      {"copies running on before the parts",
       {"parts split 2", "fault overlong 1"},
       {{0, 0, 0}, {0, 2048, 0}, {1, 0, 2048}, {1, 2048, 2048}}},
  };
  // All cases run on one server, so each clears the faults of the case before and sets its own
  // split. A new client per case keeps leftover datagrams of one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(logger_.sfp("fault none"));
    ASSERT_TRUE(logger_.sfp("file 3 10000 5"));
    for (const std::string& command : c.setup) ASSERT_TRUE(logger_.sfp(command)) << command;
    RawSfp client(sfpPort_);
    client.request(3, 1, 1);
    ASSERT_TRUE(client.receive());  // the status
    const std::vector<Datagram> got = client.receiveCount(c.parts.size());
    ASSERT_EQ(got.size(), c.parts.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Part& want = c.parts[i];
      // Data bytes after the 16-byte header.
      const size_t size = got[i].length - 16;
      EXPECT_EQ(got[i].bytes[13], want.counter) << i;
      if (want.size != 0) {
        EXPECT_EQ(size, want.size) << i;
      } else {
        // A copy of a 2048-byte part: its bytes from the part's start, cut short or running on.
        EXPECT_NE(size, 2048u) << i;
        EXPECT_LT(size, 4096u) << i;
      }
      // A copy has to start where its part starts, whatever its length. For the second half of a
      // split in two that is file offset 4096 + 2048 = 6144.
      EXPECT_EQ(testsupport::sfpFirstMismatch(5, 4096 + want.from, &got[i].bytes[16], size), SIZE_MAX) << i;
    }
  }
}

// "lose CHUNK|last N": every datagram of the chunk stays back the first N times it goes out, a
// re-request counting as a time; other chunks are sent.
TEST_F(SimSfpTest, ScriptedLossKeepsAChunkBackForItsFirstSends) {
  // 2 * 4096 + 1 bytes. With padding on, the last chunk still goes out as 4096 bytes, hence in
  // three parts like the others.
  ASSERT_TRUE(logger_.sfp("file 9 8193 4"));  // three chunks, the last of one byte
  ASSERT_TRUE(logger_.sfp("parts 1472"));
  ASSERT_TRUE(logger_.sfp("fault lose last 2"));
  RawSfp client(sfpPort_);
  std::vector<size_t> lastChunkParts;
  // Three requests for the same two chunks: "last 2" holds chunk 2 back in the first and second,
  // and the third gets it.
  for (int send = 0; send < 3; ++send) {
    client.request(9, 1, 2);
    ASSERT_TRUE(client.receive());  // the status
    // DONE lines add up over the test, so round send waits for send + 1 of them. After that the
    // datagrams have been handed out and the short wait below is enough to find the end.
    ASSERT_EQ(logger_.waitForLinesStartingWith("SFP DONE ", send + 1).size(), static_cast<size_t>(send + 1));
    size_t last = 0;
    size_t total = 0;
    while (const auto d = client.receive(std::chrono::milliseconds(200))) {
      ++total;
      if (d->u32(9) == 2) ++last;
    }
    // Three parts of chunk 1 plus whatever came of chunk 2: 3 in the first two rounds, 6 in the
    // third.
    EXPECT_EQ(total, 3 + last) << "send " << send;  // chunk 1's parts always come
    lastChunkParts.push_back(last);
  }
  EXPECT_EQ(lastChunkParts, (std::vector<size_t>{0, 0, 3}));
}

TEST_F(SimSfpTest, RequestsTheServerCannotServeAreRefusedWithTheirStatusAndNoData) {
  ASSERT_TRUE(logger_.sfp("file 4 8192 1"));  // two chunks
  struct Case {
    const char* name;
    const char* setup;  // an sfp subcommand, or empty
    int32_t file;
    uint32_t start, count;
    uint16_t status;
  };
  // The order counts, because the cases share one server. The file has chunks 0 and 1, so start 1
  // with count 2 would need a chunk 2. The one-shot faults are used up by the request of their own
  // case, and the last case needs the NACK before it to have happened.
  const Case cases[] = {
      {"unknown file", "", 99, 0, 1, 32},
      {"chunk past the end", "", 4, 1, 2, 33},
      {"start past the end", "", 4, 2, 1, 33},
      {"local error", "fault localerror", 4, 0, 1, 3},
      {"unknown status", "fault status7", 4, 0, 1, 7},
      {"first request of a file", "fault nack", 4, 0, 1, 2},
      {"repeated request after the NACK", "", 4, 0, 1, kAck},
  };
  RawSfp client(sfpPort_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty setup string means no command for this case.
    if (*c.setup) {
      ASSERT_TRUE(logger_.sfp(c.setup));
    }
    const uint16_t rc = client.request(c.file, c.start, c.count);
    const uint16_t version = client.control(64, 0);
    // The version's answer closes what the request produced: nothing but the status before it.
    const std::vector<Datagram> got = client.receiveUntil([&](const Datagram& d) { return isStatusFor(d, version); });
    ASSERT_FALSE(got.empty());
    ASSERT_TRUE(isStatusFor(got[0], rc));
    EXPECT_EQ(got[0].u16(5), c.status);
    // After an acknowledgement the chunk may arrive before or after the version's answer, so the
    // number of datagrams is checked for refusals only.
    if (c.status != kAck) {
      EXPECT_EQ(got.size(), 2u) << "no data after a refusal";
    }
  }
}

TEST_F(SimSfpTest, AllocationTableIsEightMebibytesOfEntriesWithItsTrailerAtTheEnd) {
  ASSERT_TRUE(logger_.sfp("fat 5:2 9:1 1048575:15"));
  RawSfp client(sfpPort_);
  const uint16_t first = client.request(-1, 0, 1);
  auto got = client.receiveCount(2);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(isStatusFor(got[0], first));
  ASSERT_EQ(got[1].length, 16u + 4096u);
  EXPECT_EQ(got[1].u32(5), 0xFFFFFFFFu);
  const uint8_t* data = &got[1].bytes[16];
  // Entries as they lie in the file, low byte first. 5:2 is the word 0x20000005, so 05 00 00 20;
  // 1048575:15 has the largest ID and state that fit, 0xF00FFFFF, so FF FF 0F F0.
  const uint8_t expected[48] = {5, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                9, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                0xFF, 0xFF, 0x0F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(data, data + 48), std::vector<uint8_t>(expected, expected + 48));
  EXPECT_EQ(std::vector<uint8_t>(data + 48, data + 4096), std::vector<uint8_t>(4096 - 48, 0));

  // 8,388,608 bytes: chunk 2047 is the last, its last 32 bytes the trailer.
  const uint16_t last = client.request(-1, 2047, 1);
  got = client.receiveCount(2);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(isStatusFor(got[0], last));
  EXPECT_EQ(got[0].u16(5), kAck);
  std::vector<uint8_t> trailer(32);
  // The default trailer, 0xA0 up to 0xA0 + 31 = 0xBF, as no trailer command was given.
  for (size_t i = 0; i < 32; ++i) trailer[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(std::vector<uint8_t>(got[1].bytes.end() - 32, got[1].bytes.end()), trailer);
  const uint16_t beyond = client.request(-1, 2048, 1);
  const auto refused = client.receive();
  ASSERT_TRUE(refused);
  ASSERT_TRUE(isStatusFor(*refused, beyond));
  EXPECT_EQ(refused->u16(5), 33);
}

TEST_F(SimSfpTest, FileToCopyIsAnnouncedAfterTheAcknowledgementAndTheClientsStatusIsPrinted) {
  // File 12 with 3 as the 8-bit and 77 as the 32-bit value; they come back in bytes 5-8, 9 and
  // 10-13 of the announcement.
  ASSERT_TRUE(logger_.sfp("copy 12 3 77"));
  RawSfp client(sfpPort_);
  const uint16_t cm = client.control(32, 0xFFFFFFFF);
  const auto got = client.receiveCount(2);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(isStatusFor(got[0], cm));
  EXPECT_EQ(got[0].u16(5), kAck);
  const Datagram& fa = got[1];
  ASSERT_EQ(fa.op(), kFa);
  ASSERT_EQ(fa.length, 16u);
  // The announcement carries the control message's ID, which is how a client knows what it
  // answers. It also has an ID of its own, which the client's status below refers to.
  EXPECT_EQ(fa.u16(3), cm);
  EXPECT_EQ(fa.u32(5), 12u);
  EXPECT_EQ(fa.bytes[9], 3);
  EXPECT_EQ(fa.u32(10), 77u);
  const std::string port = std::to_string(client.port());
  EXPECT_EQ(line("SFP FA "), "SFP FA " + port + " " + std::to_string(fa.id()) + " " + std::to_string(cm) + " 12");
  const uint16_t sm = client.status(fa.id(), kAck);
  EXPECT_EQ(line("SFP SM "), "SFP SM " + port + " " + std::to_string(sm) + " " + std::to_string(fa.id()) + " 1");
}

TEST_F(SimSfpTest, ControlMessagesAreAnsweredOrLeftSilentAsTold) {
  RawSfp client(sfpPort_);
  struct Case {
    uint16_t subOp;
    uint32_t value;
    uint16_t status;
  };
  // Sub-op 77 is one the server does not know: it is answered with status 2 rather than ignored.
  for (const Case& c : {Case{64, 0, kAck}, Case{1, 5000, kAck}, Case{2, 35, kAck}, Case{77, 0, 2}}) {
    const uint16_t id = client.control(c.subOp, c.value);
    const auto got = client.receive();
    ASSERT_TRUE(got);
    ASSERT_TRUE(isStatusFor(*got, id)) << c.subOp;
    EXPECT_EQ(got->u16(5), c.status) << c.subOp;
  }
  ASSERT_TRUE(logger_.sfp("fault silent 2"));
  const uint16_t silent = client.control(2, 10);
  // Sent after the message that should stay unanswered. If its answer is the first thing to
  // arrive, the silence is shown without waiting for a timeout.
  const uint16_t version = client.control(64, 0);
  const auto got = client.receive();
  ASSERT_TRUE(got);
  EXPECT_TRUE(isStatusFor(*got, version)) << "the delay was answered";
  EXPECT_EQ(line("SFP SILENT "), "SFP SILENT " + std::to_string(client.port()) + " " + std::to_string(silent));
}

// A logger matches requests by the socket that sent them: an ABORT by request ID or by the
// guard word stops only requests of its own sender.
TEST_F(SimSfpTest, AbortsStopOneRequestByIdOrEveryRequestOfTheSenderByTheGuardWord) {
  ASSERT_TRUE(logger_.sfp("file 1 4096000 9"));
  // A stall after 0 chunks holds all data back, so the three requests cannot finish before the
  // aborts arrive and the stopped counts are exact.
  ASSERT_TRUE(logger_.sfp("fault stall 0"));  // requests stay open without data
  RawSfp download(sfpPort_);
  RawSfp other(sfpPort_);
  const uint16_t a = download.request(1, 0, 100);
  const uint16_t b = download.request(1, 100, 100);
  const uint16_t c = download.request(1, 200, 100);
  // Reads the three statuses, so that the next datagram on this socket is the answer to an abort.
  ASSERT_EQ(download.receiveCount(3).size(), 3u);
  // Another port of the same host names request a: nothing stops.
  const uint16_t foreignById = other.control(16, a);
  auto answer = other.receive();
  ASSERT_TRUE(answer && isStatusFor(*answer, foreignById));
  EXPECT_EQ(answer->u16(5), kAck);
  // The request's own socket: it stops.
  const uint16_t byId = download.control(16, a);
  answer = download.receive();
  ASSERT_TRUE(answer && isStatusFor(*answer, byId));
  // The guard word from another port stops nothing of this client; from its own port, the rest.
  const uint16_t foreignGuard = other.control(16, 0x53465041);
  answer = other.receive();
  ASSERT_TRUE(answer && isStatusFor(*answer, foreignGuard));
  const uint16_t guard = download.control(16, 0x53465041);
  answer = download.receive();
  ASSERT_TRUE(answer && isStatusFor(*answer, guard));
  // Each abort was answered before the next was sent, so the lines come in a fixed order and can
  // be compared by index.
  const auto aborts = logger_.waitForLinesStartingWith("SFP ABORT ", 4);
  ASSERT_EQ(aborts.size(), 4u);
  const std::string otherPort = std::to_string(other.port());
  const std::string ownPort = std::to_string(download.port());
  EXPECT_EQ(aborts[0], "SFP ABORT " + otherPort + " " + std::to_string(foreignById) + " " + std::to_string(a) + " 0");
  EXPECT_EQ(aborts[1], "SFP ABORT " + ownPort + " " + std::to_string(byId) + " " + std::to_string(a) + " 1");
  EXPECT_EQ(aborts[2], "SFP ABORT " + otherPort + " " + std::to_string(foreignGuard) + " guard 0");
  // Two, not three: request a was already stopped by its ID, which leaves b and c for the guard
  // word.
  EXPECT_EQ(aborts[3], "SFP ABORT " + ownPort + " " + std::to_string(guard) + " guard 2");
  (void)b;
  (void)c;
}

TEST_F(SimSfpTest, AStallStopsTheDataAfterNChunksWhileControlIsAnsweredUntilTheFaultsAreCleared) {
  ASSERT_TRUE(logger_.sfp("file 5 40960 4"));  // ten chunks
  ASSERT_TRUE(logger_.sfp("fault stall 3"));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(5, 0, 10);
  // Waits until the stall has begun before asking for the version. Asked earlier, the answer could
  // overtake some of the three chunks and the list would come up short.
  ASSERT_FALSE(line("SFP STALL").empty());
  const uint16_t version = client.control(64, 0);
  auto got = client.receiveUntil([&](const Datagram& d) { return isStatusFor(d, version); });
  EXPECT_EQ(chunkNumbers(got), (std::vector<uint32_t>{0, 1, 2}));
  // Clearing the faults lifts the stall, and the request goes on at chunk 3 instead of starting
  // over. Its DONE line counts 10 because it includes the three sent before.
  ASSERT_TRUE(logger_.sfp("fault none"));
  EXPECT_EQ(line("SFP DONE "), "SFP DONE " + std::to_string(client.port()) + " " + std::to_string(rc) + " 10 0");
  got = client.receiveCount(7);
  EXPECT_EQ(chunkNumbers(got), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(SimSfpTest, SeededLossDropsTheCountedChunksAndRepeatsWithTheSameSeed) {
  ASSERT_TRUE(logger_.sfp("file 2 819200 3"));  // 200 chunks
  ASSERT_TRUE(logger_.sfp("fault loss 0.1"));
  RawSfp client(sfpPort_);
  std::vector<std::vector<uint32_t>> runs;
  for (int run = 0; run < 2; ++run) {
    // Restarts the random sequence before each run. Without it the second run would draw on from
    // where the first stopped and lose other chunks.
    ASSERT_TRUE(logger_.sfp("seed 7"));
    const uint16_t rc = client.request(2, 0, 200);
    // Lines of the first run are still in the list, so run 1 waits for two and the newest,
    // done.back(), is the one to parse.
    const auto done = logger_.waitForLinesStartingWith("SFP DONE ", static_cast<size_t>(run + 1));
    ASSERT_EQ(done.size(), static_cast<size_t>(run + 1));
    unsigned port = 0, id = 0, sent = 0, dropped = 0;
    ASSERT_EQ(std::sscanf(done.back().c_str(), "SFP DONE %u %u %u %u", &port, &id, &sent, &dropped), 4);
    EXPECT_EQ(id, rc);
    EXPECT_EQ(sent + dropped, 200u);
    // About 20 losses are expected from 200 chunks at 0.1. The bounds are wide because the exact
    // number depends on the seed, yet they would catch a loss that is off or far too strong.
    EXPECT_GT(dropped, 5u);
    EXPECT_LT(dropped, 40u);
    // Everything sent has arrived once the version's answer is here.
    const uint16_t version = client.control(64, 0);
    const auto got = client.receiveUntil([&](const Datagram& d) { return isStatusFor(d, version); });
    const std::vector<uint32_t> numbers = chunkNumbers(got);
    EXPECT_EQ(numbers.size(), sent);
    runs.push_back(numbers);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // The totals of both requests.
  ASSERT_TRUE(logger_.sfp("stats"));
  // The totals cover both runs, which the comparison above showed to be equal, hence the factor 2.
  // With 20 chunks lost per run the line would read "360 40".
  EXPECT_EQ(line("SFP STATS "),
            "SFP STATS " + std::to_string(2 * runs[0].size()) + " " + std::to_string(2 * (200 - runs[0].size())));
}

TEST_F(SimSfpTest, AboveAPathLimitOf1500BytesOnlyPartModeGetsThrough) {
  ASSERT_TRUE(logger_.sfp("file 2 8192 3"));
  ASSERT_TRUE(logger_.sfp("fault mtu 1500"));
  RawSfp client(sfpPort_);
  // Whole chunks come first because part mode stays on once set. A whole chunk is 16 + 4096 = 4112
  // bytes and is held back; the largest part is 16 + 1472 = 1488 and passes.
  for (const bool parts : {false, true}) {
    SCOPED_TRACE(parts ? "parts" : "whole chunks");
    if (parts) {
      ASSERT_TRUE(logger_.sfp("parts 1472"));
    }
    const uint16_t rc = client.request(2, 0, 2);
    // Data goes out from the server's next loop turn: the version is asked once all is out.
    ASSERT_EQ(logger_.waitForLinesStartingWith("SFP DONE ", parts ? 2 : 1).size(), parts ? 2u : 1u);
    const uint16_t version = client.control(64, 0);
    const auto got = client.receiveUntil([&](const Datagram& d) { return isStatusFor(d, version); });
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(isStatusFor(got[0], rc));
    size_t data = 0;
    for (const Datagram& d : got) {
      EXPECT_LE(d.length, 1500u);
      if (d.op() == kCc) data += d.length - 16;
    }
    // Two full chunks in part mode, nothing otherwise. The status arrives in both cases, as it is
    // far below the limit.
    EXPECT_EQ(data, parts ? 8192u : 0u);
  }
}

TEST_F(SimSfpTest, ForeignAndOversizeDatagramsComeBeforeTheRealChunkWithWrongData) {
  ASSERT_TRUE(logger_.sfp("file 6 4096 11"));
  // Faults add up: the second command does not replace the first, so both extra datagrams come
  // with the one chunk.
  ASSERT_TRUE(logger_.sfp("fault foreign 1"));
  ASSERT_TRUE(logger_.sfp("fault oversize 1"));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(6, 0, 1);
  const auto got = client.receiveCount(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(isStatusFor(got[0], rc));
  // 16 header bytes and 4097 of data, one more than a chunk holds. Next come the copy from the
  // foreign address and last the real chunk.
  EXPECT_EQ(got[1].length, 4113u);
  EXPECT_EQ(got[1].from, "127.0.0.1");
  EXPECT_EQ(got[2].from, "127.0.0.2");
  EXPECT_EQ(got[2].length, 4112u);
  // Here a mismatch is wanted: the foreign datagram has a proper header and length, and wrong data
  // is what gives it away.
  EXPECT_NE(testsupport::sfpFirstMismatch(11, 0, &got[2].bytes[16], 4096), SIZE_MAX);
  EXPECT_EQ(got[3].from, "127.0.0.1");
  EXPECT_EQ(got[3].fromPort, sfpPort_);
  EXPECT_EQ(testsupport::sfpFirstMismatch(11, 0, &got[3].bytes[16], 4096), SIZE_MAX);
}

TEST_F(SimSfpTest, ForeignPortAndCutCopiesComeBeforeTheRealChunk) {
  ASSERT_TRUE(logger_.sfp("file 6 4096 11"));
  ASSERT_TRUE(logger_.sfp("fault foreignport 1"));
  ASSERT_TRUE(logger_.sfp("fault truncate 1"));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(6, 0, 1);
  // The status, the datagram from another port, the shortened copy and the real chunk, in that
  // order.
  const auto got = client.receiveCount(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(isStatusFor(got[0], rc));
  // From the logger's address, another port: the chunk's header, wrong data.
  EXPECT_EQ(got[1].from, "127.0.0.1");
  EXPECT_NE(got[1].fromPort, sfpPort_);
  EXPECT_EQ(got[1].length, 4112u);
  EXPECT_EQ(got[1].u32(9), 0u);
  EXPECT_NE(testsupport::sfpFirstMismatch(11, 0, &got[1].bytes[16], 4096), SIZE_MAX);
  // A copy cut short: the first bytes of the chunk.
  EXPECT_EQ(got[2].fromPort, sfpPort_);
  // At least one data byte and at least one fewer than the whole chunk. The length is random, so
  // only the range is checked.
  EXPECT_GT(got[2].length, 16u);
  EXPECT_LT(got[2].length, 4112u);
  EXPECT_EQ(got[2].bytes[13], 0);
  EXPECT_EQ(testsupport::sfpFirstMismatch(11, 0, &got[2].bytes[16], got[2].length - 16), SIZE_MAX);
  EXPECT_EQ(got[3].fromPort, sfpPort_);
  EXPECT_EQ(got[3].length, 4112u);
  EXPECT_EQ(testsupport::sfpFirstMismatch(11, 0, &got[3].bytes[16], 4096), SIZE_MAX);
}

TEST_F(SimSfpTest, WithoutPaddingTheLastChunkCarriesOnlyTheBytesLeft) {
  const uint64_t size = 3 * 4096 + 100;
  ASSERT_TRUE(logger_.sfp("file 7 " + std::to_string(size) + " 42"));
  ASSERT_TRUE(logger_.sfp("padding off"));
  RawSfp client(sfpPort_);
  for (const bool parts : {false, true}) {
    SCOPED_TRACE(parts ? "parts" : "whole chunks");
    if (parts) {
      ASSERT_TRUE(logger_.sfp("parts 1472"));
    }
    // Chunks 2 and 3, the second with only 100 bytes left. Whole chunks make two datagrams; in
    // parts it is three for chunk 2 and a single one of 100 bytes for chunk 3.
    const uint16_t rc = client.request(7, 2, 2);
    const auto status = client.receive();
    ASSERT_TRUE(status && isStatusFor(*status, rc));
    const std::vector<Datagram> got = client.receiveCount(parts ? 4 : 2);
    std::vector<uint8_t> bytes;
    for (const Datagram& d : got) bytes.insert(bytes.end(), d.bytes.begin() + 16, d.bytes.end());
    ASSERT_EQ(bytes.size(), 4096u + 100u);
    EXPECT_EQ(got.back().u32(9), 3u);
    EXPECT_EQ(got.back().length, 16u + 100u);
    EXPECT_EQ(testsupport::sfpFirstMismatch(42, 2 * 4096, bytes.data(), bytes.size()), SIZE_MAX);
  }
}

TEST_F(SimSfpTest, FifoServesOneRequestAfterAnotherAndNackAlwaysRefusesEveryOne) {
  ASSERT_TRUE(logger_.sfp("file 8 409600 2"));
  ASSERT_TRUE(logger_.sfp("serve fifo"));
  RawSfp client(sfpPort_);
  // The two requests ask for separate ranges, chunks 0-19 and 50-69 of 100. Each CC is assigned by
  // the request ID it carries.
  const uint16_t a = client.request(8, 0, 20);
  const uint16_t b = client.request(8, 50, 20);
  // Two statuses and 40 chunks. The second status can arrive among the first request's data, so
  // the loop below picks out the CCs.
  const std::vector<Datagram> got = client.receiveCount(42);
  std::vector<uint16_t> owners;
  for (const Datagram& d : got)
    if (d.op() == kCc) owners.push_back(d.u16(3));
  ASSERT_EQ(owners.size(), 40u);
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], i < 20 ? a : b) << i;

  ASSERT_TRUE(logger_.sfp("fault nack always"));
  // Repeated for one file because plain "nack" would refuse its first request and serve the
  // second.
  for (int i = 0; i < 3; ++i) {
    const uint16_t refused = client.request(8, 0, 1);
    const auto answer = client.receive();
    ASSERT_TRUE(answer && isStatusFor(*answer, refused));
    EXPECT_EQ(answer->u16(5), 2);
  }
}

// A stall of limited length: the requests that come during it are queued, and all of them
// stream out once it is over.
TEST_F(SimSfpTest, AStallOfLimitedLengthQueuesRequestsAndThenStreamsThem) {
  ASSERT_TRUE(logger_.sfp("file 5 40960 4"));  // ten chunks
  ASSERT_TRUE(logger_.sfp("fault stall 3 100"));
  RawSfp client(sfpPort_);
  const uint16_t first = client.request(5, 0, 10);
  ASSERT_FALSE(line("SFP STALL").empty());
  // Sent once the stall has begun, so the request arrives with no data flowing and has to wait its
  // turn.
  const uint16_t second = client.request(5, 0, 10);
  ASSERT_FALSE(line("SFP RESUME").empty());
  const auto done = logger_.waitForLinesStartingWith("SFP DONE ", 2);
  ASSERT_EQ(done.size(), 2u);
  const std::string port = std::to_string(client.port());
  // The first request finishes first even though the two take turns: it had three chunks out
  // before the stall, so it needs 7 more against 10.
  EXPECT_EQ(done[0], "SFP DONE " + port + " " + std::to_string(first) + " 10 0");
  EXPECT_EQ(done[1], "SFP DONE " + port + " " + std::to_string(second) + " 10 0");
  const std::vector<Datagram> got = client.receiveCount(22);
  EXPECT_EQ(chunkNumbers(got).size(), 20u);
}

TEST_F(SimSfpTest, TwoRequestsAreServedInterleavedAndPacedWhileControlIsAnswered) {
  ASSERT_TRUE(logger_.sfp("file 8 409600 2"));
  // One datagram per 2 ms: the stream cannot be faster than that.
  ASSERT_TRUE(logger_.sfp("delayunit 1000000"));
  RawSfp client(sfpPort_);
  // A delay of 2 units of 1,000,000 ns each, so 2 ms between datagrams. Its status is read before
  // the clock starts.
  const uint16_t delay = client.control(2, 2);
  ASSERT_TRUE(client.receive());
  const auto start = std::chrono::steady_clock::now();
  const uint16_t a = client.request(8, 0, 20);
  const uint16_t b = client.request(8, 50, 20);
  std::vector<Datagram> got = client.receiveCount(3);  // two statuses and the first chunk
  const uint16_t version = client.control(64, 0);
  bool versionAnswered = false;
  size_t chunksAfterVersion = 0;
  while (auto d = client.receive()) {
    // Chunks count only once the version's answer has been seen. If control waited for the stream
    // to end, none would follow it.
    if (isStatusFor(*d, version)) versionAnswered = true;
    else if (versionAnswered && d->op() == kCc) ++chunksAfterVersion;
    got.push_back(*d);
    if (chunkNumbers(got).size() == 40) break;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(versionAnswered);
  EXPECT_GT(chunksAfterVersion, 0u) << "control is answered in the middle of the stream";
  // 40 chunks have 39 gaps of 2 ms, so at least 78 ms. There is no upper bound, since a busy
  // machine may take longer.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2 * 39));
  // Round-robin: the requests take turns.
  std::vector<uint16_t> owners;
  for (const Datagram& d : got)
    if (d.op() == kCc) owners.push_back(d.u16(3));
  ASSERT_EQ(owners.size(), 40u);
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], i % 2 == 0 ? a : b) << i;
  (void)delay;
}

TEST(SfpTestContent, HashIsTheSameHoweverTheBytesAreCutAndTellsAMovedByte) {
  std::vector<uint8_t> file(100003);
  testsupport::sfpFillContent(5, 0, file.data(), file.size());
  // A piece from an odd offset is the same as that part of the whole.
  std::vector<uint8_t> piece(4099);
  testsupport::sfpFillContent(5, 12345, piece.data(), piece.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 12345, file.begin() + 12345 + 4099), piece);
  testsupport::SfpContentHash whole;
  whole.update(file.data(), file.size());
  EXPECT_EQ(whole.digest(), testsupport::sfpContentHash(5, file.size()));
  for (const size_t cut : {1, 7, 31, 33, 4096}) {
    testsupport::SfpContentHash pieces;
    // The last piece is usually shorter: with cuts of 4096, the file of 100,003 bytes ends in a
    // piece of 1,699, and std::min keeps the read inside the buffer.
    for (size_t at = 0; at < file.size(); at += cut) pieces.update(file.data() + at, std::min(cut, file.size() - at));
    EXPECT_EQ(pieces.digest(), whole.digest()) << cut;
  }
  // Swapping neighbours leaves the byte values and the length as they were, so a hash that merely
  // summed the bytes would not notice.
  std::swap(file[5000], file[5001]);
  testsupport::SfpContentHash swapped;
  swapped.update(file.data(), file.size());
  EXPECT_NE(swapped.digest(), whole.digest());
  EXPECT_EQ(testsupport::sfpFirstMismatch(5, 0, file.data(), file.size()), 5000u);
  EXPECT_NE(testsupport::sfpContentHash(6, file.size()), whole.digest()) << "another seed";
  EXPECT_NE(testsupport::sfpContentHash(5, file.size() - 1), whole.digest()) << "one byte less";
}

TEST_F(SimSfpTest, ARealFileIsServedAsItIs) {
  testsupport::TempDir dir;
  std::string content;
  // The cast keeps the low 8 bits of i * 7, which runs through all 256 byte values, zero included.
  // A server that treated the content as text would be caught.
  for (int i = 0; i < 5000; ++i) content += static_cast<char>(i * 7);
  testsupport::writeFile(dir.file("block.bin"), content);
  ASSERT_TRUE(logger_.sfp("path 21 " + dir.file("block.bin")));
  RawSfp client(sfpPort_);
  const uint16_t rc = client.request(21, 0, 2);
  const auto got = client.receiveCount(3);
  ASSERT_EQ(got.size(), 3u);
  ASSERT_TRUE(isStatusFor(got[0], rc));
  std::string served(got[1].bytes.begin() + 16, got[1].bytes.end());
  served.append(got[2].bytes.begin() + 16, got[2].bytes.end());
  // 5000 bytes fill one chunk and 904 bytes of the next; the remaining 3,192 are padding.
  EXPECT_EQ(served, content + std::string(2 * 4096 - 5000, '\0'));
  // A file that cannot be found makes the command itself fail.
  EXPECT_FALSE(logger_.sfp("path 22 " + dir.file("missing.bin")));
}

// What one request of 20 chunks brings under a fault that adds datagrams besides the chunks:
// every chunk still arrives with the right data, and the additions are what the fault says.
TEST_F(SimSfpTest, FaultsThatAddDatagramsLeaveTheChunksIntact) {
  struct Case {
    const char* fault;
    // Picks out the datagrams a fault adds, given the file of the current case. Duplicates and
    // reordered chunks look like ordinary ones, so those cases return false and are checked by
    // count and order.
    std::function<bool(const Datagram&, int32_t file)> isAddition;
  };
  const Case cases[] = {
      {"duplicate", [](const Datagram&, int32_t) { return false; }},
      {"stale", [](const Datagram& d, int32_t file) { return d.op() == kCc && d.u32(5) != static_cast<uint32_t>(file); }},
      {"empty", [](const Datagram& d, int32_t) { return d.length == 0; }},
      {"short", [](const Datagram& d, int32_t) { return d.length >= 1 && d.length <= 15; }},
      {"unknown", [](const Datagram& d, int32_t) { return d.length == 16 && d.op() == 0x33; }},
      {"reorder", [](const Datagram&, int32_t) { return false; }},
  };
  RawSfp client(sfpPort_);
  int32_t file = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A new file for each case, with its number as the seed, so data from one case would not match
    // the content expected in another.
    ++file;
    ASSERT_TRUE(logger_.sfp("file " + std::to_string(file) + " 81920 " + std::to_string(file)));
    // Clears the previous case's fault, as faults would otherwise pile up. With an argument of 1
    // the new one hits each chunk datagram.
    ASSERT_TRUE(logger_.sfp("fault none"));
    ASSERT_TRUE(logger_.sfp(std::string("fault ") + c.fault + " 1"));
    // The number of DONE lines so far; this case's request adds exactly one.
    const size_t before = logger_.linesStartingWith("SFP DONE ").size();
    const uint16_t rc = client.request(file, 0, 20);
    ASSERT_EQ(logger_.waitForLinesStartingWith("SFP DONE ", before + 1).size(), before + 1);
    const uint16_t version = client.control(64, 0);
    const auto got = client.receiveUntil([&](const Datagram& d) { return isStatusFor(d, version); });
    std::map<uint32_t, int> copies;
    size_t additions = 0;
    std::vector<uint32_t> order;
    for (const Datagram& d : got) {
      // Comes before the fields are read, because empty and short datagrams do not reach bytes
      // 9-12.
      if (c.isAddition(d, file)) {
        ++additions;
        continue;
      }
      if (d.op() != kCc || d.length != 4112) continue;
      if (d.u16(3) != rc) continue;  // a stale chunk under an earlier request's ID
      ++copies[d.u32(9)];
      order.push_back(d.u32(9));
      EXPECT_EQ(testsupport::sfpFirstMismatch(static_cast<uint64_t>(file), d.u32(9) * 4096ull, &d.bytes[16], 4096),
                SIZE_MAX);
    }
    ASSERT_EQ(copies.size(), 20u);
    const bool duplicated = std::string(c.fault) == "duplicate";
    for (const auto& [chunk, count] : copies) EXPECT_EQ(count, duplicated ? 2 : 1) << chunk;
    if (std::string(c.fault) == "reorder") {
      // The shuffle must leave some chunk out of order, while the counts above show that none was
      // lost or repeated.
      EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
    } else if (!duplicated) {
      // 10 and not 20 because of "stale": it alternates between a CC for another file and one
      // under an earlier request's ID, and only the first kind counts as an addition. For 20
      // chunks that makes 10.
      EXPECT_GE(additions, 10u);
    }
  }
}

}  // namespace
}  // namespace SimSfpTest
