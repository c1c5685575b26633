// Flow from the logger's ports to a listener that does not keep up: the ports are read on while
// the listener is held, so the logger's sends never block; what the receive buffers cannot hold
// is dropped and reported where the records are missing, and every byte sent is either heard or
// reported.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "StreamingRecords.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "streaming/DataStreamingThread.h"
#include "streaming/MessageForwarderThread.h"
#include "streaming/StreamingMessageTypes.h"

namespace portflow_test {
namespace {

using namespace streamtest;
using namespace std::chrono_literals;

constexpr const char* kAddress = "127.0.0.1";
constexpr int32_t kMainboard = 26;
constexpr uint16_t kSetUp = 0x801C;
constexpr uint16_t kStart = 0x8020;
constexpr uint16_t kTime = 0x8006;

// The record behind the sync word (as framed() does, with the room made first: GCC 12 takes the
// growth of a two-byte vector for a write past its end).
Bytes synced(const Bytes& record) {
  Bytes out;
  out.reserve(record.size() + 2);
  out.push_back(0x55);
  out.push_back(0xAA);
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

class Owner : public ForwarderOwner {
 public:
  void startStopStreamingThread() override {}
  std::string connectionName() override { return kAddress; }
};

// The most bytes the kernel may buffer for one connection on the receiving side.
uint64_t largestReceiveBuffer() {
  std::ifstream sysctl("/proc/sys/net/ipv4/tcp_rmem");
  uint64_t least = 0, initial = 0, most = 0;
  if (sysctl >> least >> initial >> most) return most;
  return 32u << 20;
}

// The records a port streams, each stamped one microsecond after the one before, so that a
// record missing shows as a gap in the time stamps. Each record follows from its time stamp
// alone, so that a record heard can be checked byte for byte. Seed 0, a flood: `small` CAN
// records with eight data bytes, then Ethernet frames of 1400 bytes; another seed picks kind and
// size of each record. Records of port i are on CAN i and Ethernet i.
class Records {
 public:
  Records(uint8_t channel, uint32_t seed, uint64_t small)
      : channel_(channel),
        seed_(seed),
        small_(small),
        can_(synced(canRecord(channel, 0x100 + channel, 0, {1, 2, 3, 4, 5, 6, 7, 8}))),
        ethernet_(synced(ethernetRecord(channel, std::string(1400, 'e')))) {}

  // Framed, sync word included.
  Bytes at(uint64_t time) const {
    if (seed_ == 0) {
      Bytes one = time <= small_ ? can_ : ethernet_;
      writeUInt64BE(one.data() + 8, time);
      return one;
    }
    uint64_t pick = mix(uint64_t{seed_} << 40 ^ time);
    const uint8_t fill = static_cast<uint8_t>(time);
    if (pick % 4 != 0) {
      pick = mix(pick);
      return synced(canRecord(channel_, static_cast<uint32_t>(time & 0x7FF), time, Bytes(pick % 9, fill)));
    }
    pick = mix(pick);
    return synced(ethernetRecord(channel_, std::string(1 + pick % 1400, static_cast<char>(fill)), 0x04, time));
  }
  Bytes next() { return at(++time_); }
  // Records up to about `bytes` long. Written in place, for the floods' sake; each record heard
  // is checked against at(), which the record writers make.
  Bytes next(uint64_t bytes) {
    Bytes out;
    out.reserve(bytes + 2048);
    while (out.size() < bytes) {
      const uint64_t time = ++time_;
      const size_t at = out.size();
      if (seed_ == 0) {
        const Bytes& one = time <= small_ ? can_ : ethernet_;
        out.insert(out.end(), one.begin(), one.end());
        writeUInt64BE(out.data() + at + 8, time);
        continue;
      }
      uint64_t pick = mix(uint64_t{seed_} << 40 ^ time);
      const uint8_t fill = static_cast<uint8_t>(time);
      const bool can = pick % 4 != 0;
      pick = mix(pick);
      // Sync word, length, ID, header word, time stamp; then the CAN or Ethernet payload.
      const size_t data = can ? pick % 9 : 1 + pick % 1400;
      const size_t payload = can ? 8 + data : 2 + data;
      out.resize(at + 16 + payload, fill);
      uint8_t* record = out.data() + at;
      record[0] = 0x55;
      record[1] = 0xAA;
      writeUInt16BE(record + 2, static_cast<uint16_t>(12 + payload));
      writeUInt16BE(record + 4, can ? 0x0B : 0x04);
      writeUInt16BE(record + 6, 0);
      writeUInt64BE(record + 8, time);
      record[16] = channel_;
      if (can) {
        record[17] = record[18] = 0;
        record[19] = static_cast<uint8_t>(data);
        writeUInt32BE(record + 20, static_cast<uint32_t>(time & 0x7FF));
      } else {
        record[17] = 1;
      }
    }
    return out;
  }
  uint64_t lastTime() const { return time_; }

 private:
  // A 64-bit mix (splitmix64's finaliser): kind and size follow from seed and time stamp.
  static uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }

  const uint8_t channel_;
  const uint32_t seed_;
  const uint64_t small_;
  const Bytes can_;
  const Bytes ethernet_;
  uint64_t time_ = 0;
};

// One streaming port of a logger, on a port of its own: answers the set-up with a time record,
// waits for START, then sends what it is given, in order, with blocking sends.
class LoggerPort {
 public:
  LoggerPort() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, kAddress, &address.sin_addr);
    EXPECT_EQ(::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listenFd_, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoggerPort() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    }
    // A send still blocked (the library stopped reading) ends here.
    if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    ::close(listenFd_);
  }

  uint16_t port() const { return port_; }
  // Streamed bytes the connection took so far.
  uint64_t sent() const { return sent_.load(); }
  void send(Bytes bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued_ += bytes.size();
    outbox_.push_back(std::move(bytes));
    changed_.notify_all();
  }
  // Waits until everything given is out; false when the sends have not completed in time.
  bool waitUntilSent(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return sent_.load() == queued_; });
  }

 private:
  void serve() {
    pollfd wait{listenFd_, POLLIN, 0};
    if (::poll(&wait, 1, 10000) != 1) return;
    fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd_ < 0) return;
    // Small on this side: the data the kernel holds sits on the library's side.
    const int sendBuffer = 65536;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // Single records go out at once, not behind a delayed acknowledgement.
    const int noDelay = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (!awaitRecord(kSetUp)) return;
    Bytes value;
    put64(value, 1);
    if (!sendAll(synced(record(kTime, 0, value)), false) || !awaitRecord(kStart)) return;
    for (;;) {
      Bytes bytes;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_ || !outbox_.empty(); });
        if (ended_) return;
        bytes = std::move(outbox_.front());
        outbox_.pop_front();
      }
      const bool out = sendAll(bytes, true);
      const std::lock_guard<std::mutex> lock(mutex_);
      changed_.notify_all();
      if (!out) return;
    }
  }
  // Reads until a record with the ID has come (the set-up or START).
  bool awaitRecord(uint16_t id) {
    Bytes inbox;
    uint8_t scratch[4096];
    for (;;) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 10000) != 1) return false;
      const ssize_t got = ::recv(fd_, scratch, sizeof scratch, 0);
      if (got <= 0) return false;
      inbox.insert(inbox.end(), scratch, scratch + got);
      for (size_t at = 0; at + 6 <= inbox.size(); ++at)
        if (inbox[at] == 0x55 && inbox[at + 1] == 0xAA && readUInt16BE(inbox.data() + at + 4) == id) return true;
    }
  }
  // counted: streamed records, which the library hears or reports (not the time record it reads).
  bool sendAll(const Bytes& bytes, bool counted) {
    for (size_t at = 0; at < bytes.size();) {
      // In pieces, so that sent() shows how far a blocked send came.
      const size_t piece = std::min<size_t>(bytes.size() - at, 65536);
      const ssize_t put = ::send(fd_, bytes.data() + at, piece, MSG_NOSIGNAL);
      if (put <= 0) return false;
      at += static_cast<size_t>(put);
      if (counted) sent_ += static_cast<uint64_t>(put);
    }
    return true;
  }

  int listenFd_ = -1;
  std::atomic<int> fd_{-1};
  uint16_t port_ = 0;
  std::atomic<uint64_t> sent_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Bytes> outbox_;
  uint64_t queued_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

// A latch: closed, the listener's calls wait in it until it opens (at most a minute, which is
// noted).
class Latch {
 public:
  void close() { set(false); }
  void open() { set(true); }
  void passThrough() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) waitedInVain_ = !changed_.wait_for(lock, 60s, [this] { return open_; }) || waitedInVain_;
  }
  bool waitedInVain() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return waitedInVain_;
  }

 private:
  void set(bool open) {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  bool waitedInVain_ = false;
};

// Takes record bytes, each call through the latch. Counts, per channel number (the port's), the
// bytes heard (with the sync word, as they were sent) and the last time stamp, and the bytes
// reported.
class HeldListener : public IKRNXStreamingListener {
 public:
  void onMessage(const uint8_t* data, uint32_t length, const char*) override {
    latch.passThrough();
    const uint8_t channel = length > 14 ? data[14] : 0;
    if (channel < heard_.size()) {
      heard_[channel] += length + 2;
      lastTime_[channel] = readUInt64BE(data + 6);
    }
  }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t count, const IChannelList*) override { reported_ += count; }
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t) override {}

  uint64_t heard() const { return heard_[0].load() + heard_[1].load(); }
  uint64_t lastTime(size_t channel) const { return lastTime_[channel].load(); }
  uint64_t reported() const { return reported_.load(); }

  Latch latch;

 private:
  std::array<std::atomic<uint64_t>, 2> heard_{};
  std::array<std::atomic<uint64_t>, 2> lastTime_{};
  std::atomic<uint64_t> reported_{0};
};

// Stands in for the forwarder: each hand-over passes the latch, as the forwarder's waits while
// its queue is full. Keeps the calls in their order: each record handed over (its time stamp)
// and each report (its time stamp and count); checks each record's bytes from the sync word on
// against those sent.
class HeldForwarder : public StreamingThreadListener {
 public:
  struct Call {
    bool report;
    uint64_t timeStamp;
    uint64_t count;
  };
  explicit HeldForwarder(const Records& sent) : sent_(sent) {}

  bool onMessageReceived(ForwardedMessage message) override {
    std::vector<ForwardedMessage> one;
    one.push_back(std::move(message));
    return onMessagesReceived(one);
  }
  bool onMessagesReceived(std::vector<ForwardedMessage>& messages) override {
    latch.passThrough();
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const ForwardedMessage& m : messages) {
      const std::vector<uint8_t>& raw = m.message->getByteArray();
      const uint64_t time = m.message->getTimeStamp();
      const Bytes bytes = raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA ? raw : synced(raw);
      if (bytes != sent_.at(time) && altered_ == 0) altered_ = time;
      heard_ += bytes.size();
      lastTime_ = std::max(lastTime_.load(), time);
      calls_.push_back({false, time, 1});
    }
    messages.clear();
    return true;
  }
  void onThreadError(int32_t, int32_t) override {}
  void onDataDiscarded(uint64_t count, const StreamingChannelList&, uint64_t timeStamp, int32_t, int32_t) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({true, timeStamp, count});
    reported_ += count;
  }

  uint64_t accounted() const { return heard_.load() + reported_.load(); }
  uint64_t reported() const { return reported_.load(); }
  uint64_t lastTime() const { return lastTime_.load(); }
  std::vector<Call> calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The time stamp of the first record handed over other than it was sent; 0 for none.
  uint64_t firstAltered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return altered_;
  }

  Latch latch;

 private:
  const Records& sent_;
  uint64_t altered_ = 0;
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::atomic<uint64_t> heard_{0};
  std::atomic<uint64_t> reported_{0};
  std::atomic<uint64_t> lastTime_{0};
};

StreamingChannel channel(int32_t bus, uint8_t index) {
  StreamingChannel c(Channel(bus, index, 0, "ch"));
  c.setLoggerIndex(index);
  c.setIndex(index);
  c.setMainboardNumber(kMainboard, false);
  c.setEnabled(true);
  return c;
}

// Ports of one logger, port i streaming the records of Records(i, seed) to a data thread that
// takes record bytes alone.
class PortFlow : public ::testing::Test {
 protected:
  PortFlow() {
    registerStreamingMessageTypes();
    logger.ipAddress = kAddress;
    logger.mainboardNumber = kMainboard;
  }
  ~PortFlow() override {
    for (auto& thread : threads) thread->finish();
  }

  void addPorts(uint8_t count, uint32_t seed, uint64_t small = 0) {
    for (uint8_t i = 0; i < count; ++i) {
      ports.push_back(std::make_unique<LoggerPort>());
      records.emplace_back(i, seed, small);
      filters.setChannelActivated(makeChannelKey(BUSID_CAN, i, kMainboard), true);
      filters.setChannelActivated(makeChannelKey(BUSID_ETHERNET, i, kMainboard), true);
    }
  }
  std::set<int32_t> portNumbers() const {
    std::set<int32_t> numbers;
    for (const auto& port : ports) numbers.insert(port->port());
    return numbers;
  }
  void startThreads(StreamingThreadListener& forwarder, uint64_t bufferSize = 65536) {
    for (size_t i = 0; i < ports.size(); ++i) {
      PortEntry port;
      port.port = ports[i]->port();
      port.channels.push_back(channel(BUSID_CAN, static_cast<uint8_t>(i)));
      port.channels.push_back(channel(BUSID_ETHERNET, static_cast<uint8_t>(i)));
      threads.push_back(std::make_unique<DataStreamingThread>(logger, port, filters, 2, forwarder, bufferSize, false));
    }
    for (auto& thread : threads) {
      ASSERT_TRUE(thread->init(kAddress));
      thread->startAndWait();
      ASSERT_TRUE(thread->sendStart());
    }
  }
  // Each port sends `bytes` while the listener is held: the sends must complete all the same
  // (a guard against the hang they were in, not a measure of time).
  void expectSentWhileHeld(uint64_t bytes) {
    for (size_t i = 0; i < ports.size(); ++i)
      for (uint64_t left = bytes; left > 0;) {
        const Bytes chunk = records[i].next(std::min<uint64_t>(left, 1u << 20));
        left -= std::min<uint64_t>(left, chunk.size());
        ports[i]->send(chunk);
      }
    for (size_t i = 0; i < ports.size(); ++i)
      EXPECT_TRUE(ports[i]->waitUntilSent(30s)) << "port " << i << ": the logger's sends blocked while the listener "
                                                << "was held, " << ports[i]->sent() << " bytes sent";
  }
  // Each port sends a record a millisecond until lastHeard(port) is one of them: by then every
  // drop before it has been reported. Then waits until every record given is sent and heard and
  // reported bytes make those sent (accounted()), stops the ports and returns the bytes sent.
  uint64_t endPorts(const std::function<uint64_t(size_t)>& lastHeard, const std::function<uint64_t()>& accounted) {
    for (size_t i = 0; i < ports.size(); ++i) {
      const uint64_t before = records[i].lastTime();
      for (int wait = 0; wait < 10000 && lastHeard(i) <= before; ++wait) {
        ports[i]->send(records[i].next());
        std::this_thread::sleep_for(1ms);
      }
      EXPECT_GT(lastHeard(i), before) << "port " << i << " heard nothing after the records sent while held";
      // Records given to the port after the one heard may still be on their way: the bytes sent
      // are counted once all of them are out.
      EXPECT_TRUE(ports[i]->waitUntilSent(30s)) << "port " << i << ": the last records were not sent";
    }
    uint64_t sent = 0;
    for (int wait = 0; wait < 2000; ++wait) {
      sent = 0;
      for (const auto& port : ports) sent += port->sent();
      if (accounted() == sent) break;
      std::this_thread::sleep_for(5ms);
    }
    for (auto& thread : threads) thread->finish();
    return sent;
  }
  // What the forwarder was handed: every record as it was sent, in time order; a report wherever
  // records are missing and nowhere else, behind the record before the gap, before the record
  // after it.
  static void expectEveryGapReported(HeldForwarder& forwarder) {
    EXPECT_EQ(forwarder.firstAltered(), 0u) << "a record handed over differs from the one sent";
    const std::vector<HeldForwarder::Call> calls = forwarder.calls();
    uint64_t lastRecord = 0;
    bool reportSince = false;
    size_t reports = 0;
    for (const HeldForwarder::Call& call : calls) {
      if (call.report) {
        ++reports;
        EXPECT_EQ(call.timeStamp, lastRecord) << "report " << reports << " is not behind the record before it";
        reportSince = true;
      } else {
        EXPECT_GT(call.timeStamp, lastRecord) << "the record stamped " << call.timeStamp << " comes late";
        if (call.timeStamp != lastRecord + 1) {
          EXPECT_TRUE(reportSince) << "records " << lastRecord + 1 << " to " << call.timeStamp - 1
                                   << " are missing without a report";
        } else {
          EXPECT_FALSE(reportSince) << "a report between records " << lastRecord << " and " << call.timeStamp;
        }
        lastRecord = call.timeStamp;
        reportSince = false;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }

  LoggerEntry logger;
  StreamingFilterSet filters;
  std::vector<std::unique_ptr<LoggerPort>> ports;
  std::vector<Records> records;
  std::vector<std::unique_ptr<DataStreamingThread>> threads;
};

// Each port sends far more than its connection's buffers and the receive buffer hold together.
const uint64_t kFlood = largestReceiveBuffer() + (16u << 20);

TEST_F(PortFlow, TheLoggersSendsCompleteWhileTheListenerIsHeldAndEveryByteIsHeardOrReported) {
  // Two ports, so that the records pass the forwarder's queue: the listener holds the forwarder,
  // the queue fills, and the data threads wait for room. Small records alone: the data threads
  // take a share of them only (the rest is dropped), and that share must fill the queue.
  addPorts(2, 0, std::numeric_limits<uint64_t>::max());
  Owner owner;
  HeldListener listener;
  MessageForwarderThread forwarder(owner, 0, 1);
  forwarder.setStreamingPorts({{kMainboard, portNumbers()}});
  forwarder.setTimeZone(false, "UTC0");
  forwarder.addListener(&listener);
  ASSERT_TRUE(forwarder.startAndWait());
  startThreads(forwarder);
  listener.latch.close();
  expectSentWhileHeld(kFlood);
  listener.latch.open();
  const uint64_t sent = endPorts([&](size_t i) { return listener.lastTime(i); },
                                 [&] { return listener.heard() + listener.reported(); });
  forwarder.stopAndJoin();
  EXPECT_FALSE(listener.latch.waitedInVain());
  EXPECT_GT(listener.reported(), 0u);
  EXPECT_EQ(listener.heard() + listener.reported(), sent)
      << "heard " << listener.heard() << ", reported " << listener.reported();
}

TEST_F(PortFlow, ADropWhileTheHandOverWaitsIsReportedBehindTheRecordsTakenBeforeIt) {
  // The first hand-over waits: small records for a start, then large ones.
  addPorts(1, 0, 100000);
  HeldForwarder forwarder(records[0]);
  startThreads(forwarder);
  forwarder.latch.close();
  expectSentWhileHeld(kFlood);
  forwarder.latch.open();
  const uint64_t sent = endPorts([&](size_t) { return forwarder.lastTime(); }, [&] { return forwarder.accounted(); });
  EXPECT_FALSE(forwarder.latch.waitedInVain());
  EXPECT_GT(forwarder.reported(), 0u);
  EXPECT_EQ(forwarder.accounted(), sent);
  expectEveryGapReported(forwarder);
}

// Random schedules: per seed a receive buffer of 4 to 16 KiB and records of mixed kinds and
// sizes, sent in rounds of up to three buffers' worth (once, on the first seed, more than the
// connection's buffers hold), the hand-over held for some rounds and free in others (the seed
// is in the trace).
TEST_F(PortFlow, RandomHoldsAndBurstsLoseNothingUnreported) {
  constexpr uint32_t kSeeds = 40;
  constexpr int kRounds = 25;
  for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const uint64_t bufferSize = uint64_t{4096} << (random() % 3);
    ports.clear();
    records.clear();
    threads.clear();
    addPorts(1, seed);
    HeldForwarder forwarder(records[0]);
    startThreads(forwarder, bufferSize);
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
      const bool flood = seed == 1 && round == 0;
      const bool held = flood || random() % 2 == 0;
      const uint64_t bytes = flood ? kFlood : bufferSize * (1 + random() % 12) / 4;
      if (held) forwarder.latch.close();
      for (uint64_t left = bytes; left > 0;) {
        const Bytes chunk = records[0].next(std::min<uint64_t>(left, 1u << 20));
        left -= std::min<uint64_t>(left, chunk.size());
        ports[0]->send(chunk);
      }
      EXPECT_TRUE(ports[0]->waitUntilSent(30s)) << "round " << round << ": the logger's sends blocked, "
                                                << ports[0]->sent() << " bytes sent";
      forwarder.latch.open();
    }
    const uint64_t sent = endPorts([&](size_t) { return forwarder.lastTime(); }, [&] { return forwarder.accounted(); });
    threads.clear();
    EXPECT_FALSE(forwarder.latch.waitedInVain());
    EXPECT_EQ(forwarder.accounted(), sent);
    expectEveryGapReported(forwarder);
  }
}

}  // namespace
}  // namespace portflow_test
