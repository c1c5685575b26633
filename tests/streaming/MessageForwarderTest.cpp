// The forwarder between the data threads and the listeners: time order across ports, the hold
// for silent ports, discard reports in their place, the two forms of a record, the abort, and
// listeners that change while they are called; the source-channel names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "StreamingRecords.h"
#include "common/ChannelMapping.h"
#include "conversion/text/MessageTextFormatter.h"
#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/SimpleMessage.h"
#include "platform/Clock.h"
#include "streaming/MessageForwarderThread.h"
#include "streaming/SourceChannelNames.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

using namespace streamtest;
using namespace std::chrono_literals;

class Owner : public ForwarderOwner {
 public:
  void startStopStreamingThread() override { ++stops; }
  std::string connectionName() override { return "127.0.0.9"; }
  std::atomic<int> stops{0};
};

// Hears everything, as text lines or record bytes; can act from inside its calls.
class Listener : public IKRNXStreamingListener {
 public:
  explicit Listener(bool ascii, std::string name = "L") : ascii_(ascii), name_(std::move(name)) {}

  void onMessage(const uint8_t* data, uint32_t length, const char* source) override {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(name_ + " " + std::string(reinterpret_cast<const char*>(data), length).substr(0, ascii_ ? 64 : 0) +
                     (ascii_ ? "" : hexOf(data, length)) + " @" + source);
    lastData = data;
    if (onCall) onCall(data);
  }
  void onError(StreamingError error) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      events.push_back(name_ + " error " + std::to_string(error.code) + " " + error.text);
    }
    if (onErrorCall) onErrorCall();
  }
  void onDataDiscarded(uint32_t count, const IChannelList* channels) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      events.push_back(name_ + " discarded " + std::to_string(count));
      discardedChannels.push_back(channelListGetSize_SL(channels));
    }
    if (onDiscardCall) onDiscardCall();
  }
  bool isAsciiListener() override {
    if (onKindCall) onKindCall();
    return ascii_;
  }
  void onLoggerDropped(int32_t mainboardNumber) override {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(name_ + " dropped " + std::to_string(mainboardNumber));
  }

  std::vector<std::string> take() {
    const std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(events, {});
  }
  bool waitForCount(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (events.size() >= n) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  static std::string hexOf(const uint8_t* data, uint32_t length) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint32_t i = 0; i < length; ++i) {
      hex += digits[data[i] >> 4];
      hex += digits[data[i] & 15];
    }
    return hex;
  }

  std::mutex mutex;
  std::vector<std::string> events;
  const uint8_t* lastData = nullptr;
  std::function<void(const uint8_t*)> onCall;
  std::function<void()> onErrorCall;
  std::function<void()> onDiscardCall;
  std::function<void()> onKindCall;
  // The size of each report's channel list.
  std::vector<uint64_t> discardedChannels;

 private:
  bool ascii_;
  std::string name_;
};

// A record of the port, as a data thread hands it over: with its record bytes from the port.
ForwardedMessage forwarded(int32_t port, uint64_t time, uint32_t id, bool withBytes = true) {
  const Bytes bytes = canRecord(0, id, time);
  ForwardedMessage f;
  f.port = port;
  f.message = decode(bytes);
  if (withBytes) f.message->mutableByteArray() = framed(bytes);
  f.mainboardNumber = 26;
  f.arrivalMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock().now().time_since_epoch()).count());
  return f;
}

class Forwarder : public ::testing::Test {
 protected:
  Forwarder() { registerStreamingMessageTypes(); }
  ~Forwarder() override {
    if (forwarder) forwarder->stopAndJoin();
  }
  void start(uint64_t delayMs, std::map<int32_t, std::set<int32_t>> ports = {{26, {1, 2}}}) {
    forwarder = std::make_unique<MessageForwarderThread>(owner, delayMs, 1);
    forwarder->setStreamingPorts(ports);
    forwarder->setTimeZone(false, "UTC0");
    for (Listener* l : listeners) forwarder->addListener(l);
    ASSERT_TRUE(forwarder->startAndWait());
  }

  Owner owner;
  std::vector<Listener*> listeners;
  std::unique_ptr<MessageForwarderThread> forwarder;
};

std::string rawLine(uint64_t time, uint32_t id) {
  const Bytes bytes = canRecord(0, id, time);
  return "L " + Listener::hexOf(bytes.data(), static_cast<uint32_t>(bytes.size())) + " @can0000" +
         [&] {
           char text[16];
           std::snprintf(text, sizeof text, "%08X", id);
           return std::string(text);
         }();
}

TEST_F(Forwarder, ARecordWaitsForTheOtherPortsUpToTheDelay) {
  Listener raw(false);
  listeners = {&raw};
  start(300);
  // Port 1 comes first with the later time stamp; port 2 follows within the delay.
  forwarder->onMessageReceived(forwarded(1, 30, 0x30));
  std::this_thread::sleep_for(20ms);
  forwarder->onMessageReceived(forwarded(2, 20, 0x20));
  ASSERT_TRUE(raw.waitForCount(2));
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(20, 0x20), rawLine(30, 0x30)}));
  // A port that stays silent holds the other one up by the delay only.
  const auto begin = std::chrono::steady_clock::now();
  forwarder->onMessageReceived(forwarded(1, 40, 0x40));
  ASSERT_TRUE(raw.waitForCount(1));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 250ms);
}

TEST_F(Forwarder, WithoutDelayRecordsGoOutAsTheyCome) {
  Listener raw(false);
  listeners = {&raw};
  start(0);
  forwarder->onMessageReceived(forwarded(1, 30, 0x30));
  ASSERT_TRUE(raw.waitForCount(1));
  forwarder->onMessageReceived(forwarded(2, 20, 0x20));
  ASSERT_TRUE(raw.waitForCount(2));
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(30, 0x30), rawLine(20, 0x20)}));
}

TEST_F(Forwarder, ARecordStampedEarlierThanThoseQueuedHoldsThemNoLongerThanTheDelay) {
  // A record that has waited the delay goes out, with the records before it in time, although
  // one that came later heads the queue: a CAN record stamped 0, or an invalid record (a length
  // word below 12), which is stamped 0 as well.
  Bytes shortRecord = canRecord(0, 0x7, 0);
  shortRecord[0] = 0;
  shortRecord[1] = 5;
  const struct {
    const char* name;
    Bytes earlier;
  } cases[] = {{"CAN record stamped 0", canRecord(0, 0x7, 0)}, {"length word 5", shortRecord}};
  Listener raw(false);
  listeners = {&raw};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Port 2 stays silent, so records wait for it up to the delay.
    start(60000);
    std::vector<ForwardedMessage> both;
    both.push_back(forwarded(1, 5000, 0x50));
    both.back().arrivalMs -= 61000;
    ForwardedMessage early;
    early.port = 1;
    early.mainboardNumber = 26;
    early.message = decode(c.earlier);
    ASSERT_NE(early.message, nullptr);
    ASSERT_EQ(early.message->getTimeStamp(), 0u);
    early.arrivalMs = forwarded(1, 0, 0).arrivalMs;
    both.push_back(std::move(early));
    // Queued together, so that the forwarder finds the later one at the head.
    ASSERT_TRUE(forwarder->onMessagesReceived(both));
    EXPECT_TRUE(raw.waitForCount(2));
    forwarder->stopAndJoin();
    const std::vector<std::string> events = raw.take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], rawLine(5000, 0x50));
  }
}

TEST_F(Forwarder, ARecordStampedFarAheadOfItsPortGoesOutAloneOnceItHasWaitedTheDelay) {
  // A record stamped 1,000,000 s ahead of its port's previous one, among records that wait for
  // a port that is silent, or for the lagging port's next record: it leaves alone once it has
  // waited the delay, without taking the others with it; before that, it does not stand for
  // its port.
  constexpr uint64_t kFar = 1000000000000;
  struct Record {
    int32_t port;
    uint64_t time;
    uint32_t id;
    bool waited;  // came a minute ago, more than the delay
  };
  const std::string lost = "L discarded " + std::to_string(2 + canRecord(0, 0).size());
  const std::string twoLost = "L discarded " + std::to_string(2 * (2 + canRecord(0, 0).size()));
  const struct {
    const char* name;
    std::vector<Record> first;   // queued together
    std::vector<Record> second;  // queued once the first record has been heard
    std::vector<std::string> expected;
  } cases[] = {
      {"its wait has ended, port 2 silent",
       {{1, 1000, 0x1, true}, {1, 1000 + kFar, 0xF, true}, {1, 2000, 0x2, false}, {1, 3000, 0x3, false}},
       {},
       {rawLine(1000, 0x1), rawLine(1000 + kFar, 0xF), twoLost}},
      {"waiting, it does not stand for its port",
       {{2, 10, 0x1, false}, {2, 10 + kFar, 0xF, false}, {1, 20, 0x2, false}},
       {{2, 15, 0x3, false}},
       {rawLine(10, 0x1), rawLine(15, 0x3), lost, lost}},
  };
  Listener raw(false);
  listeners = {&raw};
  const auto queue = [&](const std::vector<Record>& records) {
    std::vector<ForwardedMessage> batch;
    for (const Record& r : records) {
      batch.push_back(forwarded(r.port, r.time, r.id));
      if (r.waited) batch.back().arrivalMs -= 61000;
    }
    ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(60000);
    queue(c.first);
    const size_t heard = c.expected.size() - (c.second.empty() ? 1 : 2);
    if (!c.second.empty()) {
      ASSERT_TRUE(raw.waitForCount(1));
      queue(c.second);
    }
    EXPECT_TRUE(raw.waitForCount(heard));
    // What still waits is dropped and reported.
    forwarder->stopAndJoin();
    EXPECT_EQ(raw.take(), c.expected);
  }
}

// A port's drop report comes before the port's records that followed the drop, also before one
// that goes out of turn (stamped ahead of its port: after a drop the records that follow have
// waited less than those before). Port 2 is silent, so nothing goes in turn meanwhile.
TEST_F(Forwarder, APortsDropReportComesBeforeItsRecordThatGoesOutOfTurn) {
  constexpr uint64_t kFar = 1000000000000;
  Listener raw(false);
  listeners = {&raw};
  start(60000);
  const auto queue = [&](std::vector<ForwardedMessage> batch) {
    for (ForwardedMessage& f : batch) f.arrivalMs -= 61000;
    ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  };
  std::vector<ForwardedMessage> before;
  before.push_back(forwarded(1, 1000, 0x1));
  queue(std::move(before));
  ASSERT_TRUE(raw.waitForCount(1));
  forwarder->onDataDiscarded(500, StreamingChannelList(), 1000, 26, 1);
  std::vector<ForwardedMessage> after;
  after.push_back(forwarded(1, 1000 + kFar, 0xF));
  after.push_back(forwarded(1, 2000, 0x2));
  after.back().arrivalMs += 61000;  // waits for port 2
  queue(std::move(after));
  EXPECT_TRUE(raw.waitForCount(3));
  forwarder->stopAndJoin();
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(1000, 0x1), "L discarded 500", rawLine(1000 + kFar, 0xF),
                                                  "L discarded " + std::to_string(2 + canRecord(0, 0).size())}));
}

TEST_F(Forwarder, QueuedRecordsGoOutInTimeOrderOnceTheyHaveWaitedTheDelay) {
  Listener raw(false);
  listeners = {&raw};
  start(200);
  forwarder->onMessageReceived(forwarded(1, 50, 0x50));
  forwarder->onMessageReceived(forwarded(1, 10, 0x10));
  forwarder->onMessageReceived(forwarded(1, 10, 0x11));
  ASSERT_TRUE(raw.waitForCount(3));
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(10, 0x10), rawLine(10, 0x11), rawLine(50, 0x50)}));
}

TEST_F(Forwarder, AStopReportsWhatIsStillQueuedInsteadOfDeliveringIt) {
  Listener raw(false);
  listeners = {&raw};
  // Port 3 stays silent: the others' records wait for it.
  start(60000, {{26, {1, 2, 3}}});
  const auto channels = [](uint8_t count) {
    StreamingChannelList list;
    for (uint8_t i = 0; i < count; ++i) list.push_back(StreamingChannel(Channel(BUSID_CAN, i, 0, "ch")));
    return list;
  };
  const StreamingChannelList one = channels(1);
  const StreamingChannelList two = channels(2);
  forwarder->onPortChannels(26, 1, one);
  forwarder->onPortChannels(26, 2, two);
  forwarder->onMessageReceived(forwarded(2, 30, 0x30));
  forwarder->onMessageReceived(forwarded(1, 50, 0x50));
  forwarder->onMessageReceived(forwarded(1, 10, 0x10, false));
  forwarder->stopAndJoin();
  // Per port, in received bytes (sync word included, also for the record that came without its
  // bytes), in the time order of each port's first record.
  const uint64_t recordBytes = 2 + canRecord(0, 0).size();
  EXPECT_EQ(raw.take(), (std::vector<std::string>{"L discarded " + std::to_string(2 * recordBytes),
                                                  "L discarded " + std::to_string(recordBytes)}));
  EXPECT_EQ(raw.discardedChannels, (std::vector<uint64_t>{1, 2}));
  // What comes after the stop is not queued.
  EXPECT_FALSE(forwarder->onMessageReceived(forwarded(1, 60, 0x60)));
}

TEST_F(Forwarder, AStopEndsADeliveryAfterTheListenerCallUnderWay) {
  Listener slow(false, "S");
  listeners = {&slow};
  start(0);
  std::atomic<bool> called{false};
  slow.onCall = [&](const uint8_t*) {
    called = true;
    std::this_thread::sleep_for(10ms);
  };
  // Released together: 200 calls of 10 ms in one step.
  constexpr size_t kRecords = 200;
  std::vector<ForwardedMessage> batch;
  for (uint32_t i = 0; i < kRecords; ++i) batch.push_back(forwarded(1, 100 + i, i));
  ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  for (int i = 0; i < 1000 && !called; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(called);
  forwarder->stopAndJoin();
  // The records not heard are reported, each with its bytes.
  size_t heard = 0;
  uint64_t reported = 0;
  for (const std::string& event : slow.take()) {
    if (event.rfind("S discarded ", 0) == 0)
      reported += std::stoull(event.substr(12));
    else
      ++heard;
  }
  EXPECT_LT(heard, kRecords / 2);
  EXPECT_EQ(reported, (kRecords - heard) * (2 + canRecord(0, 0).size()));
  const std::lock_guard<std::mutex> lock(slow.mutex);
  slow.onCall = nullptr;
}

TEST_F(Forwarder, DiscardReportsTakeTheirPlaceInTimeAndNoneIsLost) {
  Listener raw(false);
  listeners = {&raw};
  start(60000, {{26, {1}}});
  forwarder->onMessageReceived(forwarded(1, 100, 0x1));
  ASSERT_TRUE(raw.waitForCount(1));
  // Two drops of the port after the record of time 100, before the next one.
  const StreamingChannelList channels;
  forwarder->onDataDiscarded(500, channels, 100, 26, 1);
  forwarder->onDataDiscarded(70, channels, 100, 26, 1);
  forwarder->onMessageReceived(forwarded(1, 100, 0x2));
  forwarder->onMessageReceived(forwarded(1, 101, 0x3));
  ASSERT_TRUE(raw.waitForCount(5));
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(100, 0x1), rawLine(100, 0x2), "L discarded 500",
                                                  "L discarded 70", rawLine(101, 0x3)}));
  // A report with no later record waits, and goes out when streaming stops.
  forwarder->onDataDiscarded(9, channels, 101, 26, 1);
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(raw.take().empty());
  forwarder->stopAndJoin();
  EXPECT_EQ(raw.take(), (std::vector<std::string>{"L discarded 9"}));
}

TEST_F(Forwarder, APortStreamingAloneDeliversItsBatchItselfInTimeOrderBehindTheReportsDue) {
  Listener raw(false);
  listeners = {&raw};
  start(60000, {{26, {1}}});
  std::thread::id heardOn;
  raw.onCall = [&](const uint8_t*) { heardOn = std::this_thread::get_id(); };
  const StreamingChannelList channels;
  forwarder->onDataDiscarded(40, channels, 15, 26, 1);
  std::vector<ForwardedMessage> batch;
  for (const uint64_t time : {30, 10, 20}) batch.push_back(forwarded(1, time, static_cast<uint32_t>(time)));
  // Done when the call returns, on the caller's thread.
  ASSERT_TRUE(forwarder->deliverOnCaller(batch));
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(heardOn, std::this_thread::get_id());
  EXPECT_EQ(raw.take(),
            (std::vector<std::string>{rawLine(10, 10), "L discarded 40", rawLine(20, 20), rawLine(30, 30)}));
}

TEST_F(Forwarder, ABatchIsHandedOverWhenAnotherPortStreams) {
  Listener raw(false);
  listeners = {&raw};
  start(300);
  std::vector<ForwardedMessage> batch;
  batch.push_back(forwarded(1, 10, 0x10));
  // Port 2 may still send an earlier record: the batch must wait in the queue.
  EXPECT_FALSE(forwarder->deliverOnCaller(batch));
  ASSERT_EQ(batch.size(), 1u);
  ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  forwarder->onMessageReceived(forwarded(2, 5, 0x5));
  ASSERT_TRUE(raw.waitForCount(2));
  EXPECT_EQ(raw.take(), (std::vector<std::string>{rawLine(5, 0x5), rawLine(10, 0x10)}));
}

TEST_F(Forwarder, EachListenerGetsItsFormInRegistrationOrder) {
  Listener text(true, "T");
  Listener raw(false, "R");
  listeners = {&text, &raw};
  start(0);
  forwarder->onMessageReceived(forwarded(1, 1000000, 0x123));
  // Without bytes from the port the record is written for raw listeners, without sync word.
  forwarder->onMessageReceived(forwarded(1, 2000000, 0x124, false));
  ASSERT_TRUE(raw.waitForCount(2));
  const std::vector<std::string> textEvents = text.take();
  ASSERT_EQ(textEvents.size(), 2u);
  EXPECT_EQ(textEvents[0].substr(0, 27), "T 01.01.1970 00:00:01.0000 ");
  EXPECT_NE(textEvents[0].find("@can000000000123"), std::string::npos);
  const Bytes second = canRecord(0, 0x124, 2000000);
  EXPECT_EQ(raw.take()[1], "R " + Listener::hexOf(second.data(), uint32_t(second.size())) + " @can000000000124");
  EXPECT_EQ(forwarder->computeListenerMode(), 3);
}

// A recorded text's line ends would start a line without a time column: each becomes "." in the
// line a text listener gets, wherever it stands (the first bytes, across a 16-byte boundary, in
// the last bytes of a line whose length is no multiple of 16), and nothing else changes.
TEST_F(Forwarder, LineEndsOfARecordedTextReachATextListenerAsDots) {
  Listener text(true, "T");
  std::vector<std::string> lines;
  text.onCall = [&](const uint8_t* data) { lines.emplace_back(reinterpret_cast<const char*>(data)); };
  listeners = {&text};
  start(0);
  const std::string texts[] = {
      "\r\n[Logger] name=one",
      std::string(13, 'a') + "\n\r" + std::string(30, 'b') + "\r",
      "[Section]\r\nkey=value\r\nother=\n",
      std::string(47, 'c') + "\n",
      "\n\n\n\r\r\r",
      "no line end at all, and longer than one block of sixteen",
  };
  MessageTextFormatter reference;
  reference.setFormatterTimeZone("UTC0");
  std::vector<std::string> expected;
  uint64_t time = 1000000;
  for (const std::string& recorded : texts) {
    time += 1000;
    const StringMessageBase<MSGID_CONFIGURATIONDATA> message(time, recorded);
    std::string line = reference.format(message);
    ASSERT_NE(line.find(recorded.substr(0, 4)), std::string::npos) << "the line holds the recorded text";
    std::replace(line.begin(), line.end(), '\r', '.');
    std::replace(line.begin(), line.end(), '\n', '.');
    expected.push_back(line);
    ForwardedMessage f;
    f.port = 1;
    f.message = std::make_unique<StringMessageBase<MSGID_CONFIGURATIONDATA>>(message);
    f.mainboardNumber = 26;
    forwarder->onMessageReceived(std::move(f));
  }
  ASSERT_TRUE(text.waitForCount(std::size(texts)));
  EXPECT_EQ(lines, expected);
}

// Line ends planted in every byte field that a kind's line can show as text, for the kinds whose
// lines copy a recorded text and for bus records whose bytes are line ends: no line a text listener
// gets holds one, and each is the formatter's line with its line ends as ".".
TEST_F(Forwarder, NoRecordedLineEndOfAnyKindReachesATextListener) {
  struct Case {
    const char* name;
    Bytes record;
    bool copiesText;  // the formatter's line holds the planted line ends
  };
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  const auto joined = [](Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Bytes ecuName = text("\r\nE\n");
  const std::string serialText = "ab\r\ncd";
  Bytes serialDlt{0, 3, 0};
  put16(serialDlt, static_cast<uint16_t>(ecuName.size() + serialText.size()));
  serialDlt = joined(joined(serialDlt, ecuName), text(serialText));
  const std::string zone = "CET-1\r\nCEST";
  const Case cases[] = {
      {"configuration text", record(MSGID_CONFIGURATIONDATA, 1000, text("[Section]\r\nkey=\nvalue\r")), true},
      {"GPS sentence", record(MSGID_GPS, 1000, text("$GPRMC,1\r2\n3,\r\r\r\n")), true},
      {"serial DLT ECU name", record(MSGID_SERIAL, 1000, serialDlt), true},
      {"Ethernet DLT ECU name", record(MSGID_ETHERNET_RX, 1000, joined({0, 3}, joined(ecuName, text("\r\n\r\n")))),
       true},
      {"meta info time zone",
       record(MSGID_METAINFO, 1000, joined({1, static_cast<uint8_t>(zone.size())}, text(zone))), true},
      {"serial text", serialRecord(0, "\r\n\r\n"), false},
      {"CAN bytes", canRecord(0, 0x0D0A, 1000, {0x0D, 0x0A, 0x0D}), false},
      {"Ethernet frame", ethernetRecord(0, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"), false},
      {"Ethernet spy frame", miiRecord(0, "\n\r\n\r"), false},
  };
  Listener listener(true, "T");
  std::vector<std::string> lines;
  listener.onCall = [&](const uint8_t* data) { lines.emplace_back(reinterpret_cast<const char*>(data)); };
  listeners = {&listener};
  start(0);
  MessageTextFormatter reference;
  reference.setFormatterTimeZone("UTC0");
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForwardedMessage f;
    f.port = 1;
    f.message = decode(c.record);
    ASSERT_NE(f.message, nullptr);
    ASSERT_EQ(f.message->getMessageId(), static_cast<uint16_t>(c.record[3] | c.record[2] << 8));
    std::string line = reference.format(*f.message);
    ASSERT_EQ(line.find_first_of("\r\n") != std::string::npos, c.copiesText) << testing::PrintToString(line);
    std::replace(line.begin(), line.end(), '\r', '.');
    std::replace(line.begin(), line.end(), '\n', '.');
    expected.push_back(line);
    f.mainboardNumber = 26;
    forwarder->onMessageReceived(std::move(f));
  }
  ASSERT_TRUE(listener.waitForCount(std::size(cases)));
  EXPECT_EQ(lines, expected);
}

TEST_F(Forwarder, AClosedPortAbortsOnceWithError72AndAsksForTheStop) {
  Listener a(false, "A");
  Listener b(true, "B");
  listeners = {&a, &b};
  start(0);
  forwarder->onThreadError(2, 1);
  EXPECT_TRUE(forwarder->isRunning());
  forwarder->onThreadError(1, 1);
  forwarder->onThreadError(1, 2);
  forwarder->join();
  const std::string text = std::string("Streaming was aborted by the data logger.\nMay be caused by too much data traffic or\n") +
                           "if the logger configuration was changed\nwhile streaming was active.";
  EXPECT_EQ(a.take(), (std::vector<std::string>{"A error 72 " + text}));
  EXPECT_EQ(b.take(), (std::vector<std::string>{"B error 72 " + text}));
  EXPECT_EQ(owner.stops.load(), 1);
  // Records offered now are dropped: the forwarder does not run.
  EXPECT_FALSE(forwarder->onMessageReceived(forwarded(1, 1, 1)));
}

TEST_F(Forwarder, AListenerMayRemoveAListenerFromInsideItsErrorCall) {
  Listener a(false, "A");
  Listener b(false, "B");
  listeners = {&a, &b};
  start(0);
  // The abort's error comes on the data thread that saw its port close, which holds the
  // delivery mutex for it: the removal made there must not wait for that thread itself.
  std::atomic<bool> removed{false};
  Listener remover(false, "R");
  remover.onErrorCall = [&] {
    forwarder->removeListener(&b);
    removed = true;
  };
  forwarder->addListener(&remover);
  std::thread port([&] { forwarder->onThreadError(1, 1); });
  for (int i = 0; i < 500 && !removed; ++i) std::this_thread::sleep_for(10ms);
  if (!removed) {
    std::fprintf(stderr, "deadlock: the removal inside onError waits for its own thread\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  port.join();
  forwarder->join();
  EXPECT_EQ(a.take().size(), 1u);
  EXPECT_EQ(remover.take().size(), 1u);
  forwarder->removeListener(&remover);
}

TEST_F(Forwarder, ListenerChangesInsideACallCountFromTheNextRecord) {
  Listener first(false, "A");
  Listener changed(false, "X");
  listeners = {&first};
  start(0);
  std::vector<uint64_t> heard;
  changed.onCall = [&](const uint8_t* data) { heard.push_back(forwarder->timeStampOf(data)); };
  // The first listener adds the other in its call for record 100 and removes it in its call
  // for record 200: it hears 101 to 200, also where all 300 go out in one step.
  first.onCall = [&](const uint8_t* data) {
    const uint64_t time = forwarder->timeStampOf(data);
    if (time == 100) forwarder->addListener(&changed);
    if (time == 200) forwarder->removeListener(&changed);
  };
  std::vector<ForwardedMessage> batch;
  for (uint32_t i = 1; i <= 300; ++i) batch.push_back(forwarded(1, i, i));
  ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  ASSERT_TRUE(first.waitForCount(300));
  forwarder->stopAndJoin();
  std::vector<uint64_t> expected;
  for (uint64_t time = 101; time <= 200; ++time) expected.push_back(time);
  EXPECT_EQ(heard, expected);
}

TEST_F(Forwarder, AListenerRemovedInsideAReportOrAKindQueryHearsNoLaterRecord) {
  // A, then B, records 100 to 102 in one step. A removes B inside the discard report that comes
  // before record 101, or inside the kind query asked as the list is read again for record 101
  // (A added C in its call for record 100). B still hears the report under way, and no record
  // after record 100.
  for (const bool inReport : {true, false}) {
    SCOPED_TRACE(inReport ? "inside a report" : "inside a kind query");
    Listener a(false, "A");
    Listener b(false, "B");
    Listener c(false, "C");
    listeners = {&a, &b};
    start(0, {{26, {1}}});
    std::atomic<bool> armed{inReport};
    (inReport ? a.onDiscardCall : a.onKindCall) = [&] {
      if (armed.exchange(false)) forwarder->removeListener(&b);
    };
    if (inReport) {
      forwarder->onDataDiscarded(500, StreamingChannelList(), 100, 26, 1);
    } else {
      a.onCall = [&](const uint8_t* data) {
        if (forwarder->timeStampOf(data) != 100) return;
        forwarder->addListener(&c);
        armed = true;
      };
    }
    std::vector<ForwardedMessage> batch;
    for (const uint32_t time : {100, 101, 102}) batch.push_back(forwarded(1, time, time));
    ASSERT_TRUE(forwarder->onMessagesReceived(batch));
    ASSERT_TRUE(a.waitForCount(inReport ? 4 : 3));
    forwarder->stopAndJoin();
    std::vector<std::string> expected{"B" + rawLine(100, 100).substr(1)};
    if (inReport) expected.push_back("B discarded 500");
    EXPECT_EQ(b.take(), expected);
  }
}

TEST_F(Forwarder, ARemovalFromAnotherThreadWaitsForOneCallOfASlowListenerNotForTheWholeStep) {
  Listener slow(false, "S");
  Listener removed(false, "R");
  listeners = {&slow, &removed};
  start(0);
  std::atomic<bool> called{false};
  slow.onCall = [&](const uint8_t*) {
    called = true;
    std::this_thread::sleep_for(10ms);
  };
  // Released together: 200 calls of 10 ms in one step, 2 s in all, which the slow listener,
  // staying, keeps hearing.
  std::vector<ForwardedMessage> batch;
  for (uint32_t i = 0; i < 200; ++i) batch.push_back(forwarded(1, 100 + i, i));
  ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  for (int i = 0; i < 1000 && !called; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(called);
  const auto begin = std::chrono::steady_clock::now();
  forwarder->removeListener(&removed);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(waited, 1s);
  EXPECT_LT(removed.take().size(), 200u);
  // Nothing more once the removal has returned.
  ASSERT_TRUE(slow.waitForCount(200));
  EXPECT_TRUE(removed.take().empty());
  const std::lock_guard<std::mutex> lock(slow.mutex);
  slow.onCall = nullptr;
}

TEST_F(Forwarder, TheDeliveredRecordIsNamedForItsDataPointerOnly) {
  Listener raw(false);
  listeners = {&raw};
  start(0);
  int64_t key = -2;
  uint64_t time = 1;
  int64_t otherKey = -2;
  raw.onCall = [&](const uint8_t* data) {
    key = forwarder->sourceChannelIdOf(data);
    time = forwarder->timeStampOf(data);
    otherKey = forwarder->sourceChannelIdOf(data + 1);
  };
  ForwardedMessage message = forwarded(1, 777, 5);
  message.message->setModuleIndex(26);
  forwarder->onMessageReceived(std::move(message));
  ASSERT_TRUE(raw.waitForCount(1));
  EXPECT_EQ(key, (int64_t{26} << 32) | (BUSID_CAN << 8));
  EXPECT_EQ(time, 777u);
  EXPECT_EQ(otherKey, 0);
  EXPECT_EQ(forwarder->sourceChannelIdOf(raw.lastData), 0);
}

TEST(SourceChannelNames, NamesFollowTheBusAndTheRecordsIdentity) {
  registerStreamingMessageTypes();
  ChannelMapping none;
  ChannelMapping mapping;
  mapping.addMapping(BUSID_CAN, 0, 7);
  mapping.addMapping(BUSID_ETHERNET, 1, 9);
  const uint8_t text[] = {'x'};
  const struct {
    const char* name;
    std::unique_ptr<MessageBase> message;
    const ChannelMapping& mapping;
    const char* expected;
    // Written in place by the forwarder, without a text.
    bool inPlace = false;
  } cases[] = {
      {"CAN", decode(Bytes{0x00, 0x14, 0x00, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0x01, 0x23}), none,
       "can000300000123", true},
      {"CAN mapped", decode(canRecord(0, 0x1ABCDEF | 0x80000000u)), mapping, "can007001ABCDEF", true},
      {"MOST25 control", decode(most25Record(0, 0x0172, 0x0100)), none, "m25ctrl0172-0100"},
      {"MOST25 status", decode(most25Record(240, 0, 0)), none, "m25stat"},
      {"MOST150 Ethernet", decode(most150Record(2, 0, 0x0222)), none, "m150eth -546"},
      {"LIN", decode(linRecord(2, 0x45)), none, "lin0020005", true},
      {"FlexRay", decode(flexRayRecord(1, 10, 3)), none, "flex0011003", true},
      {"FlexRay past the widths", decode(flexRayRecord(1, 2047, 63)), none, "flex001204763", true},
      {"CAN channel and identifier at their ends", decode(canRecord(255, 0x1FFFFFFF | 0x80000000u)), none,
       "can25501FFFFFFF", true},
      {"LIN identifier without its parity bits", decode(linRecord(12, 0xFF)), none, "lin012003F", true},
      {"Ethernet received", decode(ethernetRecord(3, std::string(64, 'e'))), none, "eth00341", true},
      {"Ethernet sent, mapped", decode(ethernetRecord(1, std::string(64, 'e'), 0x08)), mapping, "eth00981", true},
      {"Ethernet DLT with its ECU", std::make_unique<EthernetTraceMessage_RX>(0, 2, ETHPROTO_DLT, "ECU1", text, text + 1),
       none, "eth00243ECU1"},
      {"bus load", std::make_unique<BusLoadExtMessage>(0, BUSID_CAN, 2, std::array<uint32_t, 4>{}), none,
       "_busloadCAN002"},
      {"serial protocol 7", std::make_unique<SerialDataTraceMessage>(0, 1, 7, 0, text, text + 1), none,
       "serial001<INVALID>"},
      {"ECU log kind 9", std::make_unique<EcuLogMessage>(0, 9, 1, 4, text, text + 1), none, "eculog4<unknown: 0x9>"},
      {"analog without values", std::make_unique<AnalogTraceMessage>(0), none, "analog000PortDirUnknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.message, nullptr);
    ASSERT_NE(c.message->getMessageId(), MSGID_INVALID);
    EXPECT_EQ(getSourceChannelName(*c.message, c.mapping), c.expected);
    // The forwarder's form writes the same name over a longer one.
    std::string name = "a name longer than any of the names above";
    setSourceChannelName(name, *c.message, c.mapping);
    EXPECT_EQ(name, c.expected);
    char written[kSourceNameRoom];
    std::memset(written, '#', sizeof written);
    const size_t length = writeSourceChannelName(written, *c.message, c.mapping);
    EXPECT_EQ(length != 0, c.inPlace);
    if (length != 0) {
      EXPECT_STREQ(written, c.expected);
    }
  }
  XCP_Message command(0, 2, 2, 3);
  command.getPacket().getIdentificationField().pid = 0xFF;
  EXPECT_EQ(getSourceChannelName(command, none), "xcp3cmdstd");
  XCP_Message daq(0, 2, 1, 1);
  daq.getPacket().getIdentificationField().pid = 0x12;
  daq.getPacket().getIdentificationField().secondByte = 0x10;
  daq.getPacket().getIdentificationField().setDaq(4);
  EXPECT_EQ(getSourceChannelName(daq, none), "xcp1daqodt42");
}

}  // namespace
