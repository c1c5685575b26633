// One streaming port against the simulated logger: the set-up record, the time base, the
// records prepared for the forwarder (joint channel numbers, time base and clock offset,
// channel mapping in the record), what is dropped and reported, and the ends of a stream.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "StreamingTestSupport.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "platform/Clock.h"
#include "streaming/DataStreamingThread.h"
#include "streaming/StreamingMessageTypes.h"
#include "support/LogCapture.h"

namespace {

using namespace streamtest;
using namespace std::chrono_literals;

constexpr const char* kAddress = "127.0.0.71";
constexpr uint64_t kFileTime = 1700000000000000;
constexpr int32_t kMainboard = 26;

StreamingChannel channel(int32_t bus, uint8_t loggerIndex, int32_t subKind, const ChannelStartOffsets& starts) {
  StreamingChannel c(Channel(bus, loggerIndex, subKind, "ch"));
  c.setLoggerIndex(loggerIndex);
  const int32_t start = bus == BUSID_CAN ? starts.getCANOffset() : 1;
  c.setIndex(static_cast<uint8_t>(loggerIndex + start - 1));
  c.setMainboardNumber(kMainboard, false);
  c.setEnabled(true);
  return c;
}

class DataThread : public ::testing::Test {
 protected:
  DataThread() {
    registerStreamingMessageTypes();
    // CAN channels start at 9 in the cluster; the logger shows its CAN 0 as CAN 3.
    logger.ipAddress = kAddress;
    logger.mainboardNumber = kMainboard;
    logger.channelStarts.setCANOffset(9);
    logger.channelMapping.addMapping(BUSID_CAN, 0, 3);
    port.port = 11300;
    port.channels.push_back(channel(BUSID_CAN, 0, 0, logger.channelStarts));
    port.channels.push_back(channel(BUSID_CAN, 1, 0, logger.channelStarts));
    port.channels.push_back(channel(BUSID_ETHERNET, 0, 0, logger.channelStarts));
    port.channels.push_back(channel(BUSID_MOST150, 0, MOSTKIND_CTRL, logger.channelStarts));
    filters.setChannelActivated(makeChannelKey(BUSID_CAN, 8, kMainboard), true);
    filters.setChannelActivated(makeChannelKey(BUSID_ETHERNET, 0, kMainboard), true);
    recording = writeRecording(dir, "recording.qdt",
                               {{kFileTime + 1000, canRecord(0, 0x101)},
                                {kFileTime + 2000, canRecord(1, 0x102)},
                                {kFileTime + 3000, ethernetRecord(0, "hello")},
                                {kFileTime + 4000, canRecord(0, 0x103)}},
                               kFileTime);
  }

  std::unique_ptr<DataStreamingThread> makeThread(int32_t mode = 2) {
    return std::make_unique<DataStreamingThread>(logger, port, filters, mode, forwarder, 65536, true);
  }
  void startStreaming(DataStreamingThread& thread) {
    thread.startAndWait();
    ASSERT_TRUE(thread.sendStart());
  }

  testsupport::TempDir dir;
  std::string recording;
  LoggerEntry logger;
  PortEntry port;
  StreamingFilterSet filters;
  ForwarderRecorder forwarder;
};

TEST_F(DataThread, SetUpNamesEveryChannelOfThePortAndStreamsTheSelectedOnes) {
  // The logger's clock when it opened its streaming ports is the time base.
  const uint64_t before = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  StreamingLogger sim(kAddress);
  ASSERT_TRUE(sim.command("recording " + recording));
  ASSERT_TRUE(sim.command("pace fast"));
  auto thread = makeThread();
  ASSERT_TRUE(thread->init(kAddress));
  EXPECT_EQ(thread->getErrorCode(), 0);
  // Logger numbers; MOST by its kind; enabled exactly where the filters select.
  EXPECT_EQ(sim.waitForLine("STREAM SETUP "), "STREAM SETUP 11300 55aa001c801c00000000000000000000"
                                               "00000004" "010001" "010100" "060001" "080100");
  const uint64_t timeBase = thread->getTimeBase();
  EXPECT_GE(timeBase, before);
  EXPECT_LT(timeBase, before + 60000000);
  thread->setClockOffset(5);
  startStreaming(*thread);
  ASSERT_TRUE(forwarder.waitFor([](auto& f) { return f.messageCount() == 3; })) << forwarder.messageCount();
  const std::lock_guard<std::mutex> lock(forwarder.mutex());
  const auto& messages = forwarder.messages();
  const uint64_t offsets[] = {0, 2000, 3000};
  for (size_t i = 0; i < messages.size(); ++i) {
    const MessageBase& message = *messages[i].message;
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i].port, 11300);
    EXPECT_EQ(messages[i].mainboardNumber, kMainboard);
    // Time base and clock offset on the recorded time, in the message and in its record.
    EXPECT_EQ(message.getTimeStamp(), timeBase + offsets[i] + 5);
    const std::vector<uint8_t>& raw = message.getByteArray();
    ASSERT_GE(raw.size(), 17u);
    EXPECT_EQ(raw[0], 0x55);
    EXPECT_EQ(readUInt64BE(raw.data() + 8), timeBase + offsets[i] + 5);
  }
  // CAN 0 of the logger is CAN 8 of the cluster; its record carries the mapped number.
  EXPECT_EQ(messages[0].message->getChannelKey() & 0xFF, 8);
  EXPECT_EQ(messages[0].message->getByteArray()[16], 3);
  EXPECT_EQ(messages[1].message->getMessageId(), MSGID_ETHERNET_RX);
  EXPECT_EQ(messages[1].message->getByteArray()[16], 0);
  EXPECT_TRUE(forwarder.discards().empty());
}

TEST_F(DataThread, NoTimeBaseWithinThreeSecondsFailsTheSetUp) {
  for (const char* fault : {"notime", "emptytime"}) {
    SCOPED_TRACE(fault);
    StreamingLogger sim(kAddress);
    ASSERT_TRUE(sim.command(std::string("fault ") + fault));
    platform::FastClock fast(100);
    const platform::ScopedClock scoped(fast);
    testsupport::LogCapture log;
    auto thread = makeThread();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread->init(kAddress));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(thread->getErrorCode(), DataStreamingThread::kErrorProtocol);
    EXPECT_TRUE(log.contains("Missing time base response from peer on port 11300"));
  }
}

TEST_F(DataThread, APortThatRefusesFailsWithASocketError) {
  testsupport::LogCapture log;
  auto thread = makeThread();
  EXPECT_FALSE(thread->init(kAddress));
  EXPECT_EQ(thread->getErrorCode(), DataStreamingThread::kErrorSocket);
  EXPECT_TRUE(log.contains("Connection to streaming socket failed 127.0.0.71:11300 "));
}

TEST_F(DataThread, RecordsBeforeTheTimeRecordAreReportedAsDiscarded) {
  StreamingLogger sim(kAddress);
  ASSERT_TRUE(sim.command("recording " + recording));
  ASSERT_TRUE(sim.command("fault early 2"));
  auto thread = makeThread();
  ASSERT_TRUE(thread->init(kAddress));
  startStreaming(*thread);
  ASSERT_TRUE(forwarder.waitFor([](auto& f) { return !f.discards().empty(); }));
  const std::lock_guard<std::mutex> lock(forwarder.mutex());
  // The two enabled records that came too early, with their sync words, ahead of everything.
  EXPECT_EQ(forwarder.discards().front().count, 2 + canRecord(0, 1).size() + 2 + ethernetRecord(0, "hello").size());
  EXPECT_EQ(forwarder.discards().front().timeStamp, 0u);
  EXPECT_EQ(forwarder.discardAfter().front(), 0u);
}

TEST_F(DataThread, ALoggerThatClosesThePortIsReportedOnce) {
  StreamingLogger sim(kAddress);
  ASSERT_TRUE(sim.command("recording " + recording));
  ASSERT_TRUE(sim.command("pace fast"));
  ASSERT_TRUE(sim.command("fault close 1"));
  auto thread = makeThread();
  ASSERT_TRUE(thread->init(kAddress));
  startStreaming(*thread);
  ASSERT_TRUE(forwarder.waitFor([](auto& f) { return !f.errors().empty(); }));
  thread->finish();
  const std::lock_guard<std::mutex> lock(forwarder.mutex());
  EXPECT_EQ(forwarder.errors(), (std::vector<std::pair<int32_t, int32_t>>{{1, 11300}}));
  EXPECT_EQ(forwarder.messageCount(), 1u);
}

// Bytes the logger sent that no listener will hear are reported, where they were: the rest of a
// record that the end of the connection cut, and a container record that does not unpack.
TEST_F(DataThread, BytesThatCannotBeDeliveredAreReportedAsDiscarded) {
  const Bytes first = framed(canRecord(0, 0x101, 100));
  const Bytes cut = framed(canRecord(0, 0x102, 200));
  // A container whose packed record lost its sync word. The packed records begin behind the
  // 29 bytes up to the channel list, the one channel and its two fill bytes.
  Bytes broken = framed(containerRecord({canRecord(0, 0x103, 300)}, {0}, 300));
  broken[2 + 32] = 0;
  broken[2 + 33] = 0;
  const struct {
    const char* name;
    Bytes sent;
    uint64_t discarded;
  } cases[] = {
      {"a record cut by the end of the connection", [&] {
         Bytes bytes = first;
         bytes.insert(bytes.end(), cut.begin(), cut.begin() + 11);
         return bytes;
       }(), 11},
      {"a container that does not unpack", [&] {
         Bytes bytes = first;
         bytes.insert(bytes.end(), broken.begin(), broken.end());
         return bytes;
       }(), broken.size()},
  };
  // Raw listeners alone take records on the undecoded path, text listeners on the decoding one.
  for (const int32_t mode : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", listener mode " + std::to_string(mode));
      StreamingLogger sim(kAddress);
      ForwarderRecorder recorder;
      auto thread = std::make_unique<DataStreamingThread>(logger, port, filters, mode, recorder, 65536, false);
      ASSERT_TRUE(thread->init(kAddress));
      thread->startAndWait();
      ASSERT_TRUE(thread->sendStart());
      ASSERT_FALSE(sim.waitForLine("STREAM START 11300").empty());
      ASSERT_TRUE(sim.command("send " + simlogger::toHex(c.sent.data(), c.sent.size())));
      ASSERT_TRUE(sim.command("close"));
      ASSERT_TRUE(recorder.waitFor([](auto& f) { return !f.errors().empty(); }));
      thread->finish();
      const std::lock_guard<std::mutex> lock(recorder.mutex());
      ASSERT_EQ(recorder.messageCount(), 1u);
      EXPECT_EQ(recorder.messages()[0].message->getTimeStamp(), 100u);
      ASSERT_EQ(recorder.discards().size(), 1u);
      EXPECT_EQ(recorder.discards()[0].count, c.discarded);
      // Placed behind the record before them, with the port's streamed channels.
      EXPECT_EQ(recorder.discards()[0].timeStamp, 100u);
      EXPECT_EQ(recorder.discards()[0].channels, 2u);
    }
  }
}

TEST_F(DataThread, StopSendsStopAndTheThreadIdlesUntilItEnds) {
  StreamingLogger sim(kAddress);
  ASSERT_TRUE(sim.command("recording " + recording));
  ASSERT_TRUE(sim.command("pace realtime"));
  auto thread = makeThread();
  ASSERT_TRUE(thread->init(kAddress));
  startStreaming(*thread);
  ASSERT_FALSE(sim.waitForLine("STREAM START ").empty());
  thread->finish();
  EXPECT_FALSE(sim.waitForLine("STREAM STOP 11300").empty());
  EXPECT_TRUE(thread->isIdle());
  EXPECT_FALSE(thread->isRunning());
}

}  // namespace
