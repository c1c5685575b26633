// The receive side of a streaming port: the buffer wrapper that unpacks container records and
// keeps their activated channels, and the reading thread that fills it from a socket.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "StreamingRecords.h"
#include "common/Mutex.h"
#include "device/base/Channel.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "streaming/StreamingMessageTypes.h"
#include "streaming/TraceMessageBufferReadingThread.h"
#include "streaming/TraceMessageBufferWrapper.h"
#include "support/LoopbackListener.h"

namespace {

using namespace streamtest;
using namespace std::chrono_literals;

// Both ends of a stream socket: the test writes as the logger, the wrapper reads.
struct SocketPair {
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketPair() {
    closeLogger();
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void send(const Bytes& bytes) { ASSERT_EQ(::send(fds[0], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  void closeLogger() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  int reader() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

uint8_t channelOf(const MessageBase& message) { return static_cast<uint8_t>(message.getChannelKey() & 0xFF); }

class BufferWrapper : public ::testing::Test {
 protected:
  BufferWrapper() { registerStreamingMessageTypes(); }

  // Takes out everything the wrapper hands out now.
  static std::vector<std::unique_ptr<MessageBase>> takeAll(TraceMessageBufferWrapper& wrapper) {
    std::vector<std::unique_ptr<MessageBase>> out;
    while (auto message = wrapper.getNextMessage()) out.push_back(std::move(message));
    return out;
  }
};

TEST_F(BufferWrapper, ContainersAreHandedOutOneMessageAtATimeForActivatedChannels) {
  StreamingFilterSet filters;
  for (uint8_t channel : {0, 1}) filters.setChannelActivated(makeChannelKey(BUSID_CAN, channel, 0), true);
  TraceMessageBufferWrapper wrapper(-1, 4096, filters, -1, ChannelStartOffsets());
  const Bytes stream = [] {
    Bytes all = framed(containerRecord({canRecord(0, 1), canRecord(1, 2), canRecord(0, 3)}, {0, 1}));
    // All of this container's messages lie on a channel that is not activated.
    const Bytes quiet = framed(containerRecord({canRecord(5, 4), canRecord(6, 5)}, {5, 6}));
    all.insert(all.end(), quiet.begin(), quiet.end());
    // A plain record is handed out whatever its channel.
    const Bytes plain = framed(canRecord(7, 6));
    all.insert(all.end(), plain.begin(), plain.end());
    return all;
  }();
  ASSERT_EQ(wrapper.append(stream.data(), stream.size()), stream.size());
  std::vector<uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    auto message = wrapper.getNextMessage();
    ASSERT_NE(message, nullptr);
    ids.push_back(static_cast<const CANTraceMessageBase&>(*message).getId());
    // Each keeps its record, with the sync word, for raw listeners.
    EXPECT_EQ(message->getByteArray().size(), 2 + canRecord(0, 1).size());
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
  // The quiet container gives nothing, though a complete record follows; the next call goes on.
  EXPECT_EQ(wrapper.getNextMessage(), nullptr);
  auto plain = wrapper.getNextMessage();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(channelOf(*plain), 7);
  EXPECT_EQ(wrapper.getNextMessage(), nullptr);
}

TEST_F(BufferWrapper, ActivationIsLookedUpInTheJointNumberingAndMessagesLeaveAsTheyCame) {
  ChannelStartOffsets starts;
  starts.setCANOffset(9);
  starts.setEthernetOffset(3);
  StreamingFilterSet filters;
  filters.setChannelActivated(makeChannelKey(BUSID_CAN, 8, 26), true);
  filters.setChannelActivated(makeChannelKey(BUSID_ETHERNET, 3, 26), true);
  TraceMessageBufferWrapper wrapper(-1, 4096, filters, 26, starts);
  const Bytes stream =
      framed(containerRecord({canRecord(0, 1), canRecord(1, 2), ethernetRecord(1, "ab"), ethernetRecord(2, "cd")}, {}));
  wrapper.append(stream.data(), stream.size());
  const auto messages = takeAll(wrapper);
  ASSERT_EQ(messages.size(), 2u);
  // CAN 0 is CAN 8 of the cluster, Ethernet 1 its Ethernet 3: both kept, both unmoved (the
  // data thread moves them), both stamped with the member's mainboard number.
  EXPECT_EQ(messages[0]->getMessageId(), MSGID_CAN_EXT);
  EXPECT_EQ(channelOf(*messages[0]), 0);
  EXPECT_EQ(messages[1]->getMessageId(), MSGID_ETHERNET_RX);
  EXPECT_EQ(channelOf(*messages[1]), 1);
  for (const auto& message : messages) EXPECT_EQ(message->getModuleIndex(), 26u);
}

TEST_F(BufferWrapper, MainboardNumberMinusOneLeavesTheMessagesOwn) {
  StreamingFilterSet filters;
  filters.setChannelActivated(makeChannelKey(BUSID_CAN, 0, 0), true);
  TraceMessageBufferWrapper wrapper(-1, 4096, filters, -1, ChannelStartOffsets());
  const Bytes stream = framed(containerRecord({canRecord(0, 1)}, {}));
  wrapper.append(stream.data(), stream.size());
  const auto messages = takeAll(wrapper);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->getModuleIndex(), 0u);
}

// A container that does not unpack whole gives the messages it can; the bytes of those it lost
// count as lost (the data thread reports them), never more than the record, and the next record
// is read as usual.
TEST_F(BufferWrapper, ABrokenContainerGivesWhatItCanAndCountsTheRestAsLost) {
  StreamingFilterSet filters;
  filters.setChannelActivated(makeChannelKey(BUSID_CAN, 0, 0), true);
  // The packed records begin behind the 29 bytes up to the channel list, the one channel and
  // its two fill bytes; offsets here count from the sync word.
  constexpr size_t kPacked = 2 + 29 + 1 + 2;
  const size_t packedRecord = 2 + canRecord(0, 1).size();
  const auto container = [](size_t count) {
    std::vector<Bytes> records;
    for (size_t i = 0; i < count; ++i) records.push_back(canRecord(0, static_cast<uint32_t>(i + 1)));
    return framed(containerRecord(records, {0}));
  };
  struct Case {
    const char* name;
    Bytes record;
    size_t unpacked;
  };
  std::vector<Case> cases;
  cases.push_back({"its only record lost its sync word", container(1), 0});
  cases.back().record[kPacked] = 0;
  cases.push_back({"a compressed payload that does not decompress", container(1), 0});
  cases.back().record[2 + 17] = 1;
  cases.push_back({"the second of three records lost its sync word", container(3), 1});
  cases.back().record[kPacked + packedRecord] = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceMessageBufferWrapper wrapper(-1, 4096, filters, -1, ChannelStartOffsets());
    wrapper.setErrorOutput(false);
    Bytes stream = c.record;
    const Bytes next = framed(canRecord(0, 0x77));
    stream.insert(stream.end(), next.begin(), next.end());
    ASSERT_EQ(wrapper.append(stream.data(), stream.size()), stream.size());
    std::vector<uint32_t> ids;
    for (int call = 0; call < 4; ++call)
      if (auto message = wrapper.getNextMessage()) ids.push_back(static_cast<const CANTraceMessageBase&>(*message).getId());
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < c.unpacked; ++i) expected.push_back(static_cast<uint32_t>(i + 1));
    expected.push_back(0x77);
    EXPECT_EQ(ids, expected);
    if (c.unpacked == 0) {
      EXPECT_EQ(wrapper.getLostByteCount(), c.record.size());
    } else {
      EXPECT_GT(wrapper.getLostByteCount(), 0u);
      EXPECT_LT(wrapper.getLostByteCount(), c.record.size());
    }
  }
}

// What the reading thread tells: every receive, drops and a closed socket.
class Recorder : public TraceMessageBufferReadingThread::Listener {
 public:
  void onSocketClosed() override {
    const std::lock_guard<std::mutex> lock(mutex);
    ++closed;
    changed.notify_all();
  }
  void onBytesDiscarded(uint64_t count, TraceMessageBufferWrapper&) override {
    const std::lock_guard<std::mutex> lock(mutex);
    discarded.push_back(count);
    changed.notify_all();
  }
  void onBytesReceived() override {
    const std::lock_guard<std::mutex> lock(mutex);
    ++receives;
    changed.notify_all();
  }
  template <typename Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, predicate);
  }

  std::mutex mutex;
  std::condition_variable changed;
  int closed = 0;
  int receives = 0;
  std::vector<uint64_t> discarded;
};

class ReadingThread : public BufferWrapper {
 protected:
  void startReader(uint64_t bufferSize) {
    wrapper = std::make_unique<TraceMessageBufferWrapper>(sockets.reader(), bufferSize, StreamingFilterSet(), -1,
                                                          ChannelStartOffsets());
    reader = std::make_unique<TraceMessageBufferReadingThread>(socketMutex, bufferMutex, sockets.reader(), *wrapper,
                                                               recorder, "test:11300");
    reader->start();
  }
  ~ReadingThread() override {
    if (reader) {
      reader->stop();
      reader->join();
    }
  }
  // Waits until the unread bytes reach the count. The buffer is looked at without the
  // recorder's lock: the reading thread calls the recorder holding the buffer's.
  bool waitForUnread(uint64_t count) {
    for (int i = 0; i < 10000; ++i) {
      {
        const MutexLocker lock(bufferMutex);
        if (wrapper->size() >= count) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  SocketPair sockets;
  Mutex socketMutex;
  Mutex bufferMutex;
  Recorder recorder;
  std::unique_ptr<TraceMessageBufferWrapper> wrapper;
  std::unique_ptr<TraceMessageBufferReadingThread> reader;
};

TEST_F(ReadingThread, AFullBufferDropsItsUnreadBytesAndQueuedMessagesInOneReport) {
  startReader(1024);
  sockets.send(Bytes(1024, 0));
  ASSERT_TRUE(waitForUnread(1024));
  // Nothing takes the bytes out: the next ones find the buffer full.
  sockets.send(Bytes(1024, 0));
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.discarded.size() == 1; }));
  ASSERT_TRUE(waitForUnread(1024));
  sockets.send(Bytes(100, 0));
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.discarded.size() == 2; }));
  EXPECT_EQ(recorder.discarded, (std::vector<uint64_t>{1024, 1024}));
  ASSERT_TRUE(waitForUnread(100));
  const MutexLocker lock(bufferMutex);
  EXPECT_EQ(wrapper->size(), 100u);
}

TEST_F(ReadingThread, ABufferWhoseWritePositionReachedItsEndIsCompactedNotDropped) {
  startReader(1024);
  // Ten records of 100 bytes and the first 24 bytes of the eleventh: the write position reaches
  // the end of the storage. Half the records are taken out: the buffer is half empty, with whole
  // records and an incomplete one unread at its end.
  const Bytes one = framed(ethernetRecord(0, std::string(82, 0x42)));
  ASSERT_EQ(one.size(), 100u);
  Bytes first;
  for (int i = 0; i < 10; ++i) first.insert(first.end(), one.begin(), one.end());
  first.insert(first.end(), one.begin(), one.begin() + 24);
  sockets.send(first);
  ASSERT_TRUE(waitForUnread(first.size()));
  {
    const MutexLocker lock(bufferMutex);
    for (int i = 0; i < 5; ++i) EXPECT_NE(wrapper->getNextMessage(), nullptr);
    EXPECT_EQ(wrapper->size(), 524u);
  }
  sockets.send(Bytes(one.begin() + 24, one.end()));
  ASSERT_TRUE(waitForUnread(600));
  const MutexLocker lock(bufferMutex);
  EXPECT_TRUE(recorder.discarded.empty());
  const auto last = takeAll(*wrapper);
  ASSERT_EQ(last.size(), 6u);
  EXPECT_EQ(last[0]->getByteArray().size(), 0u) << "keeping of raw bytes is off unless switched on";
}

TEST_F(ReadingThread, AReceiveLongerThanTheRoomAtTheEndGoesInWholeBehindTheCompactedBytes) {
  startReader(1024);
  const Bytes one = framed(ethernetRecord(0, std::string(82, 0x42)));
  ASSERT_EQ(one.size(), 100u);
  Bytes records;
  for (int i = 0; i < 10; ++i) records.insert(records.end(), one.begin(), one.end());
  sockets.send(records);
  ASSERT_TRUE(waitForUnread(1000));
  {
    const MutexLocker lock(bufferMutex);
    for (int i = 0; i < 5; ++i) EXPECT_NE(wrapper->getNextMessage(), nullptr);
  }
  // 24 bytes of room at the end, 500 at the front: two more records fit once the unread bytes
  // are moved, and none of their bytes is lost.
  sockets.send(Bytes(records.begin(), records.begin() + 200));
  ASSERT_TRUE(waitForUnread(700));
  const MutexLocker lock(bufferMutex);
  EXPECT_TRUE(recorder.discarded.empty());
  EXPECT_EQ(wrapper->size(), 700u);
  EXPECT_EQ(takeAll(*wrapper).size(), 7u);
  EXPECT_EQ(wrapper->getSkippedByteCount(), 0u);
}

TEST_F(ReadingThread, APeerThatClosesEndsTheThreadAfterOneReport) {
  startReader(4096);
  sockets.send(framed(canRecord(0, 1)));
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.receives >= 1; }));
  sockets.closeLogger();
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.closed == 1; }));
  reader->join();
  EXPECT_EQ(recorder.closed, 1);
}

TEST_F(BufferWrapper, AResetConnectionEndsTheReadingThreadAfterOneReport) {
  // A TCP connection over loopback that the peer resets: every receive fails from then on.
  sockaddr_in address{};
  const int listener = testsupport::listenOnLoopback(address);
  ASSERT_GE(listener, 0);
  const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  Mutex socketMutex;
  Mutex bufferMutex;
  Recorder recorder;
  TraceMessageBufferWrapper wrapper(reader, 4096, StreamingFilterSet(), -1, ChannelStartOffsets());
  wrapper.setErrorOutput(false);
  TraceMessageBufferReadingThread thread(socketMutex, bufferMutex, reader, wrapper, recorder, "test:11300");
  thread.start();
  const linger reset{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peer);
  ASSERT_TRUE(recorder.waitFor([&] { return recorder.closed == 1; }));
  thread.join();
  EXPECT_EQ(recorder.closed, 1);
  ::close(reader);
  ::close(listener);
}

TEST_F(ReadingThread, AStopWakesTheThreadWhileTheSocketIsQuiet) {
  startReader(4096);
  const auto begin = std::chrono::steady_clock::now();
  reader->stop();
  reader->join();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_EQ(recorder.closed, 0);
}

// The reading thread receives into the buffer's free end while the test, as the data thread,
// takes records out under the buffer mutex. Every record carries its number: those taken out
// must come in order, once each, whole; with a buffer that overflows, every byte sent is a
// record taken out, a byte reported discarded or a byte skipped as the cut rest of a record.
struct StreamCase {
  const char* name;
  uint64_t bufferSize;
  bool slowTaker;  // the taker pauses now and then, so that the buffer fills
};

class ReadingThreadStream : public ReadingThread, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ReadingThreadStream, RecordsComeInOrderOnceAndEveryByteIsAccountedFor) {
  const StreamCase& c = GetParam();
  startReader(c.bufferSize);
  constexpr uint32_t kCount = 20000;
  // No byte pair 0x55 0xAA inside a record (numbers below 0x55AA, data bytes below 0x55): after a
  // drop the search for the next record finds only real sync words.
  Bytes stream;
  for (uint32_t i = 0; i < kCount; ++i) {
    // Lengths from 18 to 80 bytes behind the length word, so that records straddle every
    // receive boundary.
    const Bytes data(static_cast<size_t>(i % 63), static_cast<uint8_t>(i % 0x50));
    const Bytes one = framed(canRecord(0, i, 1000 + i, data));
    stream.insert(stream.end(), one.begin(), one.end());
  }
  std::thread sender([&] {
    for (size_t at = 0; at < stream.size();) {
      const size_t part = std::min<size_t>(4096 + at % 3000, stream.size() - at);
      const ssize_t sent = ::send(sockets.fds[0], stream.data() + at, part, MSG_NOSIGNAL);
      if (sent <= 0) break;
      at += static_cast<size_t>(sent);
    }
  });
  const auto discarded = [&] {
    const std::lock_guard<std::mutex> lock(recorder.mutex);
    uint64_t sum = 0;
    for (uint64_t count : recorder.discarded) sum += count;
    return sum;
  };
  uint64_t takenBytes = 0;
  int64_t lastNumber = -1;
  bool ordered = true;
  bool whole = true;
  uint64_t accounted = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (uint32_t pass = 0; accounted < stream.size() && std::chrono::steady_clock::now() < end; ++pass) {
    {
      const MutexLocker lock(bufferMutex);
      for (std::span<const uint8_t> record = wrapper->getNextRecord(); !record.empty();
           record = wrapper->getNextRecord()) {
        // From the length word: length, ID, header word, time stamp, then channel, type, state, n
        // and the identifier.
        constexpr size_t kPayload = 2 + 2 + 2 + 8;
        const uint32_t number = readUInt32BE(record.data() + kPayload + 4);
        const size_t dataBytes = record[kPayload + 3];
        whole = whole && dataBytes == number % 63 && record.size() == kPayload + 8 + dataBytes &&
                (dataBytes == 0 || record.back() == number % 0x50);
        ordered = ordered && static_cast<int64_t>(number) > lastNumber;
        lastNumber = number;
        takenBytes += record.size() + 2;
      }
      accounted = takenBytes + wrapper->getSkippedByteCount() + discarded() + wrapper->size();
    }
    if (c.slowTaker && pass % 4 == 0) std::this_thread::sleep_for(1ms);
    std::this_thread::yield();
  }
  sender.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(whole);
  EXPECT_EQ(accounted, stream.size());
  const MutexLocker lock(bufferMutex);
  EXPECT_EQ(wrapper->size(), 0u);
  if (!c.slowTaker) {
    EXPECT_EQ(lastNumber + 1, static_cast<int64_t>(kCount));
    EXPECT_TRUE(recorder.discarded.empty());
    EXPECT_EQ(takenBytes, stream.size());
  } else {
    EXPECT_FALSE(recorder.discarded.empty()) << "the buffer never filled: the case shows nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingThreadStream,
                         ::testing::Values(StreamCase{"BufferHoldsTheStream", 4u << 20, false},
                                           StreamCase{"BufferOverflows", 4096, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
