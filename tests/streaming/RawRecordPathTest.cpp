// Records that only raw listeners take go on undecoded: what a raw listener receives of them
// (bytes, name, channel key, time stamp, order, the reports of dropped bytes) must be what it
// receives when the same stream is decoded because a text listener listens too. One stream of
// every kind of record, well formed, short and damaged, written by the independent trace-file
// writer, runs through a port both ways, with channel starts, a channel mapping, time base and
// clock offset, and identifier filters in force.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "StreamingTestSupport.h"
#include "conversion/text/MessageTextFormatter.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "simlogger/SimScript.h"
#include "streaming/DataStreamingThread.h"
#include "streaming/MessageForwarderThread.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/StreamingMessageTypes.h"
#include "support/LogCapture.h"
#include "support/LoopbackListener.h"

namespace rawrecordpath_test {
namespace {

using namespace streamtest;
using namespace std::chrono_literals;

constexpr uint64_t kFileTime = 1700000000000000;
constexpr uint64_t kTimeBase = 1800000000000000;
constexpr int32_t kMainboard = 26;
// The last record of the stream: once the listener has it, everything before it has come.
constexpr uint32_t kSentinelId = 0x7EE;

std::string hexOf(const uint8_t* data, size_t size) { return simlogger::toHex(data, size); }
std::string hexOf(const Bytes& bytes) { return hexOf(bytes.data(), bytes.size()); }

// A JSON record for the trace-file writer: the record's ID and payload as they are.
std::string raw(uint64_t at, const Bytes& record) {
  return R"({"kind": "raw", "time": )" + std::to_string(kFileTime + at) + R"(, "id": )" +
         std::to_string(record[2] << 8 | record[3]) + R"(, "payload": ")" +
         hexOf(record.data() + 14, record.size() - 14) + R"("})";
}
std::string rawPayload(uint64_t at, uint16_t id, const Bytes& payload) { return raw(at, record(id, 0, payload)); }
std::string can(uint64_t at, int channel, uint32_t id, const std::string& data, bool extended = false,
                bool fd = false) {
  return R"({"kind": "can", "time": )" + std::to_string(kFileTime + at) + R"(, "channel": )" + std::to_string(channel) +
         R"(, "can_id": )" + std::to_string(id) + R"(, "data": ")" + data + R"(", "extended": )" +
         (extended ? "true" : "false") + R"(, "fd": )" + (fd ? "true" : "false") + "}";
}

// The stream's records: every kind the port may carry, and the ways a record can be wrong.
std::vector<std::string> streamRecords() {
  Bytes dlt{0, 3, 'E', 'C', 'U', '1', 0x35, 0x00, 0x00, 0x20};
  Bytes mii{0, 8, 0, 0, 0, 1};
  put16(mii, 4);
  mii.insert(mii.end(), {1, 2, 3, 4});
  Bytes flexRayInvalid{18, 2, 0, 3, 0xAA, 0xBB, 0xCC};
  Bytes linWakeUp{0, 1};
  put16(linWakeUp, 100);
  put16(linWakeUp, 200);
  Bytes gps{0, 0, 0, 0, 0x40, 0x49, 0x0F, 0xDB, 0x40, 0x2D, 0xF8, 0x54, 0, 0, 0, 0};
  Bytes analog{0, 1, 0, 2};
  put16(analog, 0);
  put32(analog, 12345);
  return {
      // CAN: standard, extended, FD, in and out of the identifier filter of CAN 1, an error
      // frame; a frame type and a state the decoder refuses, a reserved identifier bit, a data
      // length beyond the record, a record of the header alone.
      can(100, 0, 0x123, "1122"),
      can(200, 1, 0x1ABCDE, "0102030405060708", true),
      can(300, 1, 0x55, "33", true),
      can(400, 0, 0x7FF, "000102030405060708090a0b", false, true),
      rawPayload(500, 0x0B, {0, 1, 0, 0, 0, 0}),
      rawPayload(600, 0x0B, {0, 9, 0, 0, 0, 0, 0, 0}),
      rawPayload(700, 0x0B, {0, 0, 0x30, 0, 0, 0, 0, 0}),
      rawPayload(800, 0x0B, {0, 0, 0, 1, 0x20, 0, 0, 1, 0xAB}),
      rawPayload(900, 0x0B, {0, 0, 0, 8, 0, 0, 1, 0x23, 1, 2}),
      rawPayload(1000, 0x0B, {}),
      // LIN: frames in and out of the filter of LIN 0, a wake-up, a record cut short.
      raw(1100, linRecord(0, 0x3C)),
      raw(1200, linRecord(0, 0x11)),
      raw(1300, linRecord(1, 0x11)),
      rawPayload(1400, 0x06, linWakeUp),
      rawPayload(1500, 0x06, {0, 0, 1}),
      // FlexRay: frames in and out of the frame filter, channel B, undecodable raw data, a kind
      // that does not exist, a frame whose payload words are missing.
      raw(1600, flexRayRecord(0, 7, 1)),
      raw(1700, flexRayRecord(0, 8, 1)),
      raw(1800, flexRayRecord(1, 7, 3)),
      rawPayload(1900, 0x15, flexRayInvalid),
      rawPayload(2000, 0x15, {9, 0, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}),
      rawPayload(2100, 0x15, {16, 0, 0, 0, 0, 0, 7, 4, 0, 0, 1}),
      // Ethernet: received and sent, a port of the FPGA numbering, DLT and MII captures, an
      // empty frame, a capture kind that does not exist.
      raw(2200, ethernetRecord(0, "frame of the first port")),
      raw(2300, ethernetRecord(0, "a sent one", 0x08)),
      raw(2400, ethernetRecord(100, "FPGA port")),
      rawPayload(2500, 0x04, dlt),
      rawPayload(2600, 0x04, mii),
      rawPayload(2700, 0x04, {0, 1}),
      rawPayload(2800, 0x04, {0, 12, 1, 2, 3}),
      // The other kinds, decoded whatever listens: serial, MII, MOST, analog, GPS, a container of
      // CAN frames of two channels, a marker, an ID without a decoder.
      raw(2900, serialRecord(0, "serial line")),
      raw(3000, miiRecord(0, "mii frame")),
      raw(3100, most25Record(1, 0x100, 0x172)),
      rawPayload(3200, 0x19, analog),
      rawPayload(3300, 0x0D, gps),
      R"({"kind": "container", "time": )" + std::to_string(kFileTime + 3400) +
          R"(, "channels": [0, 1], "records": [)" + can(3350, 0, 0x301, "01") + ", " + can(3360, 1, 0x302, "02") +
          ", " + can(3370, 2, 0x303, "03") + "]}",
      R"({"kind": "marker", "time": )" + std::to_string(kFileTime + 3500) + R"(, "number": 4})",
      rawPayload(3600, 0x7777, {1, 2, 3}),
      // Out of time order: the forwarding keeps the order it came in.
      can(50, 0, 0x124, "44"),
      can(3700, 0, kSentinelId, ""),
  };
}

// The records as the trace-file writer writes them, each from its length word on (the file
// time and end records left out).
std::vector<Bytes> writtenRecords(const testsupport::TempDir& dir) {
  std::string list;
  for (const std::string& r : streamRecords()) list += (list.empty() ? "" : ", ") + r;
  testsupport::writeFile(dir.file("stream.json"),
                         R"({"file_time": )" + std::to_string(kFileTime) + R"(, "records": [)" + list + "]}");
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_QDTWRITE_SCRIPT "' '" + dir.file("stream.json") + "' '" +
                                            dir.file("stream.qdt") + "'",
                                   &output),
            0)
      << output;
  const std::string file = testsupport::readFile(dir.file("stream.qdt"));
  std::vector<Bytes> records;
  // The file: 32 bytes of magic text, 4 of version, then records from their length words on.
  for (size_t at = 36; at + 4 <= file.size();) {
    const size_t size = 2 + (static_cast<uint8_t>(file[at]) << 8 | static_cast<uint8_t>(file[at + 1]));
    const uint16_t id = static_cast<uint16_t>(static_cast<uint8_t>(file[at + 2]) << 8 | static_cast<uint8_t>(file[at + 3]));
    if (at + size > file.size()) break;
    if (id != 0x88 && id != 0xFF) records.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                       file.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return records;
}

// The bytes on the connection: each record behind the sync word, with garbage between two of
// them and a record whose length word claims more than it has (the buffer skips what it cannot
// frame, and reports it).
Bytes streamBytes(const std::vector<Bytes>& records) {
  Bytes out;
  for (size_t i = 0; i < records.size(); ++i) {
    const Bytes f = framed(records[i]);
    out.insert(out.end(), f.begin(), f.end());
    if (i == 3) out.insert(out.end(), {0x01, 0x02, 0x55, 0x03});
    if (i == 12) {
      Bytes cut = framed(canRecord(0, 0x222, 500));
      cut[3] = static_cast<uint8_t>(cut[3] + 40);
      out.insert(out.end(), cut.begin(), cut.end());
      out.insert(out.end(), 40, 0x00);
    }
  }
  return out;
}

// One streaming port: answers the set-up with its time record, and after START sends the
// stream and keeps the connection open. On 127.0.0.1, at a port the system picks.
class PortPeer {
 public:
  explicit PortPeer(Bytes stream) : stream_(std::move(stream)) {
    sockaddr_in address{};
    listener_ = testsupport::listenOnLoopback(address);
    EXPECT_GE(listener_, 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PortPeer() {
    done_.store(true);
    thread_.join();
    ::close(listener_);
  }
  int32_t port() const { return port_; }

 private:
  bool waitReadable(int fd) {
    while (!done_.load()) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 20) > 0) return true;
    }
    return false;
  }
  // Reads one framed record (sync word, length word, the rest); false when the peer left.
  bool readRecord(int fd) {
    uint8_t head[4];
    if (!waitReadable(fd) || ::recv(fd, head, 4, MSG_WAITALL) != 4) return false;
    std::vector<uint8_t> rest(static_cast<size_t>(head[2] << 8 | head[3]));
    return rest.empty() || ::recv(fd, rest.data(), rest.size(), MSG_WAITALL) == static_cast<ssize_t>(rest.size());
  }
  void serve() {
    if (!waitReadable(listener_)) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Bytes values;
    put64(values, kTimeBase);
    const Bytes time = framed(record(0x8006, 0, values));
    // The set-up, then START.
    if (readRecord(fd) && ::send(fd, time.data(), time.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(time.size()) &&
        readRecord(fd))
      ::send(fd, stream_.data(), stream_.size(), MSG_NOSIGNAL);
    // Open until the test ends: a closed port would abort the streaming.
    while (!done_.load()) std::this_thread::sleep_for(5ms);
    ::close(fd);
  }

  Bytes stream_;
  int listener_ = -1;
  int32_t port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class Owner : public ForwarderOwner {
 public:
  void startStopStreamingThread() override {}
  std::string connectionName() override { return "127.0.0.1"; }
};

// What a raw listener receives, one line per call: the bytes, the source name, and what the
// forwarder tells about the record during the call (channel key, time stamp).
class RawCapture : public IKRNXStreamingListener {
 public:
  explicit RawCapture(MessageForwarderThread& forwarder) : forwarder_(forwarder) {}
  void onMessage(const uint8_t* data, uint32_t length, const char* source) override {
    const std::string line = hexOf(data, length) + " @" + source + " key " +
                             std::to_string(forwarder_.sourceChannelIdOf(data)) + " time " +
                             std::to_string(forwarder_.timeStampOf(data));
    const std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(line);
    if (length >= 22 && data[2] == 0 && data[3] == 0x0B && data[20] == (kSentinelId >> 8) &&
        data[21] == (kSentinelId & 0xFF))
      sentinel_ = true;
  }
  void onError(StreamingError error) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back("error " + std::to_string(error.code));
  }
  void onDataDiscarded(uint32_t count, const IChannelList*) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back("discarded " + std::to_string(count));
  }
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t mainboardNumber) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back("dropped " + std::to_string(mainboardNumber));
  }
  bool waitForSentinel() {
    for (int i = 0; i < 2000; ++i) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (sentinel_) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::vector<std::string> heard() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  MessageForwarderThread& forwarder_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
  bool sentinel_ = false;
};

class TextLines : public IKRNXStreamingListener {
 public:
  void onMessage(const uint8_t* data, uint32_t length, const char*) override {
    lines.emplace_back(reinterpret_cast<const char*>(data), length);
  }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t, const IChannelList*) override {}
  bool isAsciiListener() override { return true; }
  void onLoggerDropped(int32_t) override {}
  std::vector<std::string> lines;
};

StreamingChannel portChannel(int32_t bus, uint8_t loggerIndex, uint8_t jointIndex) {
  StreamingChannel c(Channel(bus, loggerIndex, 0, "ch"));
  c.setLoggerIndex(loggerIndex);
  c.setIndex(jointIndex);
  c.setMainboardNumber(kMainboard, false);
  c.setEnabled(true);
  return c;
}

class RawRecordPath : public ::testing::Test {
 protected:
  RawRecordPath() {
    registerStreamingMessageTypes();
    // Every bus moved into the cluster's numbering, and shown under other numbers.
    logger.ipAddress = "127.0.0.1";
    logger.mainboardNumber = kMainboard;
    logger.channelStarts.setCANOffset(9);
    logger.channelStarts.setLINOffset(3);
    logger.channelStarts.setFlexRayOffset(2);
    logger.channelStarts.setEthernetOffset(4);
    logger.channelStarts.setEthernetFPGAEOffset(3);
    logger.channelStarts.setSerialOffset(2);
    logger.channelMapping.addMapping(BUSID_CAN, 0, 3);
    logger.channelMapping.addMapping(BUSID_LIN, 0, 5);
    logger.channelMapping.addMapping(BUSID_FLEXRAY, 1, 6);
    logger.channelMapping.addMapping(BUSID_ETHERNET, 0, 7);
    logger.channelMapping.addMapping(BUSID_SERIAL, 0, 4);
    for (const StreamingChannel& c : {portChannel(BUSID_CAN, 0, 8), portChannel(BUSID_CAN, 1, 9),
                                      portChannel(BUSID_LIN, 0, 2), portChannel(BUSID_FLEXRAY, 0, 1),
                                      portChannel(BUSID_ETHERNET, 0, 3)})
      channels.push_back(c);
    // Identifier filters on CAN 9, LIN 2 and FlexRay 1 of the cluster; the container's CAN 8 and
    // 9 are activated, its CAN 10 is not.
    filters.addCANIdFilter(9, 0x1ABCDE);
    filters.addLINIdFilter(2, 0x3C);
    filters.addFlexRayFrameIdFilter(1, 7, 1, 4);
    filters.setChannelActivated(makeChannelKey(BUSID_CAN, 8, kMainboard), true);
    filters.setChannelActivated(makeChannelKey(BUSID_CAN, 9, kMainboard), true);
    stream = streamBytes(writtenRecords(dir));
  }

  // Streams the bytes through a port and the forwarder to a raw listener, with a text listener
  // beside it or not; what the raw listener heard.
  std::vector<std::string> heardByRawListener(bool withText) {
    PortPeer peer(stream);
    Owner owner;
    MessageForwarderThread forwarder(owner, 0, 1);
    forwarder.setChannelMappings({{kMainboard, logger.channelMapping}}, {{kMainboard, logger.channelStarts}});
    forwarder.setStreamingPorts({{kMainboard, {peer.port()}}});
    RawCapture rawListener(forwarder);
    TextLines text;
    forwarder.addListener(&rawListener);
    if (withText) forwarder.addListener(&text);
    EXPECT_TRUE(forwarder.startAndWait());
    PortEntry port;
    port.port = peer.port();
    port.channels = channels;
    {
      DataStreamingThread thread(logger, port, filters, forwarder.computeListenerMode(), forwarder, 65536, true);
      EXPECT_TRUE(thread.init("127.0.0.1"));
      thread.setClockOffset(-7);
      thread.startAndWait();
      EXPECT_TRUE(thread.sendStart());
      EXPECT_TRUE(rawListener.waitForSentinel());
      thread.finish();
    }
    forwarder.stopAndJoin();
    if (withText) {
      EXPECT_FALSE(text.lines.empty());
    }
    return rawListener.heard();
  }

  testsupport::TempDir dir;
  LoggerEntry logger;
  StreamingChannelList channels;
  StreamingFilterSet filters;
  Bytes stream;
};

TEST_F(RawRecordPath, RawListenerHearsWhatTheDecodingPathGivesIt) {
  const testsupport::LogCapture log;
  const std::vector<std::string> undecoded = heardByRawListener(false);
  const std::vector<std::string> decoded = heardByRawListener(true);
  ASSERT_EQ(undecoded.size(), decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(undecoded[i], decoded[i]) << "call " << i;
  // The stream's records came, with what the filters, the container's activation and the
  // decoder let through, and the skipped bytes were reported.
  const auto count = [&](const std::string& part) {
    return std::count_if(decoded.begin(), decoded.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_GE(decoded.size(), 25u);
  EXPECT_GE(count("discarded"), 1);
  // CAN 9 of the cluster passes 0x1ABCDE only; LIN 2 (shown as 5) 0x3C only; FlexRay 1 frame
  // 7 in cycle 1 of every 4 only; of the container, CAN 8 and 9 only.
  EXPECT_EQ(count("@can0090001ABCDE"), 1);
  EXPECT_EQ(count("@can00900000055"), 0);
  EXPECT_EQ(count("@lin005003C"), 1);
  EXPECT_EQ(count("@lin0050011"), 0);
  EXPECT_EQ(count("@flex0010701"), 1);
  EXPECT_EQ(count("@flex0010801"), 0);
  EXPECT_EQ(count("@can009000000302"), 1);
  EXPECT_EQ(count("@can010000000303"), 0);
}

// The records the data thread hands over while raw listeners alone listen: the busiest kinds
// undecoded, whatever the decoder must judge or name decoded; an undecoded record decodes to
// the message the decoding path makes of it (what a text listener that comes meanwhile gets).
TEST_F(RawRecordPath, BusiestKindsGoUndecodedAndDecodeToTheSameMessage) {
  const testsupport::LogCapture log;
  std::vector<std::vector<std::unique_ptr<MessageBase>>> runs;
  for (const int32_t mode : {2, 3}) {
    PortPeer peer(stream);
    PortEntry port;
    port.port = peer.port();
    port.channels = channels;
    ForwarderRecorder recorder;
    DataStreamingThread thread(logger, port, filters, mode, recorder, 65536, true);
    ASSERT_TRUE(thread.init("127.0.0.1"));
    thread.setClockOffset(-7);
    thread.startAndWait();
    ASSERT_TRUE(thread.sendStart());
    ASSERT_TRUE(recorder.waitFor([](ForwarderRecorder& f) {
      const auto& m = f.messages();
      return !m.empty() && m.back().message->getMessageId() == MSGID_CAN_EXT &&
             m.back().message->getByteArray().size() >= 24 && m.back().message->getByteArray()[23] == (kSentinelId & 0xFF) &&
             m.back().message->getByteArray()[22] == (kSentinelId >> 8);
    }));
    thread.finish();
    std::vector<std::unique_ptr<MessageBase>> messages;
    const std::lock_guard<std::mutex> lock(recorder.mutex());
    for (const ForwardedMessage& m : recorder.messages()) messages.push_back(m.message->clone());
    runs.push_back(std::move(messages));
  }
  const auto& undecoded = runs[0];
  const auto& decoded = runs[1];
  ASSERT_EQ(undecoded.size(), decoded.size());
  size_t raw = 0;
  MessageTextFormatter formatter;
  for (size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE(i);
    const uint16_t id = decoded[i]->getMessageId();
    const bool isRaw = typeid(*undecoded[i]) == typeid(RawRecordMessage);
    EXPECT_FALSE(typeid(*decoded[i]) == typeid(RawRecordMessage));
    const std::vector<uint8_t>& bytes = decoded[i]->getByteArray();
    // Plain CAN, LIN, FlexRay frames and raw Ethernet captures; a container's messages are
    // the container's, decoded.
    // (FlexRay: not the logger's undecodable raw data; Ethernet: not an empty frame).
    const bool busiest = id == MSGID_CAN_EXT || id == MSGID_LIN || (id == MSGID_FLEXRAY_EXT && bytes[16] != 18) ||
                         ((id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX) && bytes.size() > 18 &&
                          bytes[17] != ETHPROTO_DLT && bytes[17] != ETHPROTO_MII);
    const bool fromContainer = id == MSGID_CAN_EXT && decoded[i]->getModuleIndex() == static_cast<uint32_t>(kMainboard);
    EXPECT_EQ(isRaw, busiest && !fromContainer) << hexOf(bytes);
    EXPECT_EQ(hexOf(undecoded[i]->getByteArray()), hexOf(bytes));
    EXPECT_EQ(undecoded[i]->getTimeStamp(), decoded[i]->getTimeStamp());
    EXPECT_EQ(undecoded[i]->getChannelKey(), decoded[i]->getChannelKey());
    if (!isRaw) continue;
    ++raw;
    const std::unique_ptr<MessageBase> again = static_cast<const RawRecordMessage&>(*undecoded[i]).decoded();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->equals(*decoded[i]));
    EXPECT_EQ(again->getChannelKey(), decoded[i]->getChannelKey());
    EXPECT_EQ(hexOf(again->getByteArray()), hexOf(bytes));
    EXPECT_EQ(formatter.format(*again), formatter.format(*decoded[i]));
  }
  EXPECT_GE(raw, 12u);
}

}  // namespace
}  // namespace rawrecordpath_test
