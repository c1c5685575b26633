// The streaming object: connecting through a client (a stand-in here) to simulated loggers'
// streaming ports, the channel list and activation, start and stop with the listeners, errors,
// and the abort by a logger that closes a port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeLoggerAccess.h"
#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "StreamingTestSupport.h"
#include "conversion/base/FormatRegistry.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"
#include "platform/Clock.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingMessageTypes.h"
#include "support/LogCapture.h"

namespace streamingobject_test {
namespace {

using namespace streamtest;
using namespace std::chrono_literals;

constexpr const char* kFirst = "127.0.0.72";
constexpr const char* kSecond = "127.0.0.73";
constexpr uint64_t kFileTime = 1700000000000000;

class Listener : public IKRNXStreamingListener {
 public:
  void onMessage(const uint8_t*, uint32_t, const char* source) override {
    std::function<void()> action;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      sources.push_back(source);
      action = onCall;
    }
    if (action) action();
  }
  void onError(StreamingError error) override {
    const std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(error.code);
  }
  void onDataDiscarded(uint32_t, const IChannelList*) override {}
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t mainboardNumber) override {
    const std::lock_guard<std::mutex> lock(mutex);
    dropped.push_back(mainboardNumber);
  }
  template <typename Predicate>
  bool waitFor(Predicate predicate) {
    for (int i = 0; i < 2000; ++i) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (predicate()) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::mutex mutex;
  std::vector<std::string> sources;
  std::vector<int32_t> errors;
  std::vector<int32_t> dropped;
  std::function<void()> onCall;
};

// Hands each record to a function, on the forwarder's thread.
class RecordListener : public IKRNXStreamingListener {
 public:
  using Heard = std::function<void(const uint8_t*, uint32_t, const char*)>;
  explicit RecordListener(Heard heard) : heard_(std::move(heard)) {}
  void onMessage(const uint8_t* data, uint32_t length, const char* source) override { heard_(data, length, source); }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t, const IChannelList*) override {}
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t) override {}

 private:
  Heard heard_;
};

Channel loggerChannel(int32_t bus, uint8_t index, uint32_t mainboard, int32_t offset = 1, int32_t kind = 0) {
  Channel channel(bus, index, kind, "ch" + std::to_string(index));
  channel.setMainboardNumber(mainboard, false);
  channel.setOffset(offset);
  return channel;
}

struct Record {
  explicit Record(const std::string& address, const std::string& mainboard) : ip(address), mbnr(mainboard) {
    plain.ipAddress = ip.c_str();
    plain.mainboardNumber = mbnr.c_str();
    plain.name = "";
    plain.qlxName = "Cluster";
    plain.tcpPort = 20010;
  }
  Record(const Record& other) : Record(other.ip, other.mbnr) {}
  std::string ip;
  std::string mbnr;
  OnlineLoggerInfo plain{};
};

class Streaming : public ::testing::Test {
 protected:
  Streaming() {
    registerStreamingMessageTypes();
    script->device.name = "Logger26";
    script->device.firmwareVersion = "4.2.0.901";
    script->device.mainboardNumber = "26";
    script->channels.push_back(loggerChannel(BUSID_CAN, 0, 26));
    script->channels.push_back(loggerChannel(BUSID_CAN, 1, 26));
    script->channels.push_back(loggerChannel(BUSID_CAN, 2, 26, 5));
    script->channels.push_back(loggerChannel(BUSID_ETHERNET, 0, 26));
    script->channels.push_back(loggerChannel(BUSID_MOST150, 0, 26, 1, MOSTKIND_STATUS));
    script->channels.push_back(loggerChannel(BUSID_CAN, 0, 27));
  }

  std::unique_ptr<KRNXStreaming> make(uint32_t delay = 0) {
    return std::make_unique<KRNXStreaming>(delay, true, std::make_shared<FakeLoggerAccess>(script));
  }
  // The first logger's configuration: CAN 0, 1 and 2 on port 11300, Ethernet 0 (a test tool)
  // on 11301, a disabled CAN 3, a MOST150 status channel that never streams.
  static void configure(StreamingLogger& sim) {
    for (const char* line : {"channel 1 0 1 11300", "channel 1 1 1 11300", "channel 1 2 1 11300",
                             "channel 6 0 1 11301 3 tool", "channel 1 3 0 11300", "channel 8 5 1 11300"})
      ASSERT_TRUE(sim.command(line));
  }
  static bool connect(KRNXStreaming& streaming, const std::vector<Record>& records) {
    std::vector<OnlineLoggerInfo> plain;
    for (const Record& r : records) plain.push_back(r.plain);
    return streaming.connectLogger(static_cast<int32_t>(plain.size()), plain.data(), true);
  }
  // Connects to a logger that streams the records on its one channel (its configuration line) as
  // fast as they go, activates the channel and starts, the listener added; prepare: settings
  // made before the connect.
  std::unique_ptr<KRNXStreaming> streamTo(IKRNXStreamingListener& listener, StreamingLogger& sim,
                                          const std::string& channelLine, const std::vector<Recorded>& records,
                                          int32_t channelType, uint8_t channel,
                                          const std::function<void(KRNXStreaming&)>& prepare = {}) {
    EXPECT_TRUE(sim.command(channelLine));
    EXPECT_TRUE(sim.command("recording " + writeRecording(dir, "stream.qdt", records, kFileTime)));
    EXPECT_TRUE(sim.command("pace fast"));
    auto streaming = make();
    streaming->addStreamingListener(&listener);
    if (prepare) prepare(*streaming);
    EXPECT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
    EXPECT_TRUE(streaming->setChannelFilter(channelType, channel, true, -1));
    EXPECT_TRUE(streaming->startDataStreaming());
    return streaming;
  }
  std::string recording() {
    return writeRecording(dir, "recording.qdt",
                          {{kFileTime + 1000, canRecord(0, 0x101)},
                           {kFileTime + 2000, ethernetRecord(0, "hello")},
                           {kFileTime + 3000, canRecord(0, 0x102)},
                           {kFileTime + 4000, canRecord(1, 0x103)}},
                          kFileTime);
  }

  std::shared_ptr<FakeClientScript> script = std::make_shared<FakeClientScript>();
  testsupport::TempDir dir;
};

std::vector<std::string> listed(KRNXStreaming& streaming) {
  std::vector<std::string> out;
  const auto* list = static_cast<const StreamingChannelList*>(streaming.getChannelList());
  if (list == nullptr) return out;
  for (const StreamingChannel& c : *list)
    out.push_back(c.getDisplayName() + " mb" + std::to_string(c.getMainboardNumber()) + " logger#" +
                  std::to_string(c.getLoggerIndex()) + "+" + std::to_string(c.getLoggerOffset()));
  return out;
}

TEST_F(Streaming, ConnectListsTheEnabledChannelsInTheJointNumbering) {
  StreamingLogger sim(kFirst);
  configure(sim);
  auto streaming = make();
  EXPECT_EQ(streaming->getChannelList(), nullptr);
  EXPECT_EQ(streaming->getLastError().code, 2);
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  // CAN 2 with the offset 5 is the cluster's CAN 6; the disabled and the status channel are out.
  EXPECT_EQ(listed(*streaming), (std::vector<std::string>{"CAN #1 mb26 logger#0+1", "CAN #2 mb26 logger#1+1",
                                                          "CAN #7 mb26 logger#2+5", "Ethernet #1 mb26 logger#0+1"}));
  EXPECT_TRUE(streaming->isChannelStreamable(CH_CAN, 6, 26));
  EXPECT_TRUE(streaming->isChannelStreamable(CH_CAN, 6, -1));
  EXPECT_FALSE(streaming->isChannelStreamable(CH_CAN, 6, 27));
  EXPECT_FALSE(streaming->isChannelStreamable(CH_CAN, 3, -1));
  EXPECT_STREQ(streaming->getLoggerName(), "Logger26");
  const auto* tools = static_cast<const TesttoolsChannelList*>(streaming->getTesttoolsChannelList());
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(tools->size(), 1u);
  EXPECT_EQ((*tools)[0].getContainerID(), 3);
  {
    const std::lock_guard<std::mutex> lock(script->mutex);
    EXPECT_EQ(script->calls, (std::vector<std::string>{"setDevice 127.0.0.72", "connect keep", "init"}));
  }
  // A second connect starts over: one client at a time, every tool listed once.
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  EXPECT_EQ(static_cast<const TesttoolsChannelList*>(streaming->getTesttoolsChannelList())->size(), 1u);
  EXPECT_EQ(script->clientsMade, 2);
  EXPECT_EQ(script->clientsAlive, 1);
  EXPECT_EQ(streaming->getNumActivatedChannels(), 0u);
}

TEST_F(Streaming, FirmwareOlderThanTwoPointZeroIsRefused) {
  StreamingLogger sim(kFirst);
  configure(sim);
  const struct {
    const char* version;
    bool accepted;
  } cases[] = {{"1.9.3", false}, {"2", false}, {"", false}, {"2.0", true}, {"2.1", true}, {"10", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    script->device.firmwareVersion = "";
    script->versions = std::string("mb SN=26;System SW=") + c.version;
    auto streaming = make();
    EXPECT_EQ(connect(*streaming, {Record(kFirst, "26")}), c.accepted);
    const StreamingError error = streaming->getLastError();
    if (!c.accepted) {
      EXPECT_EQ(error.code, 71);
      EXPECT_STREQ(error.text, "Trace Monitor needs at least firmware 2.0.1");
      const std::lock_guard<std::mutex> lock(script->mutex);
      EXPECT_EQ(script->calls.back(), "disconnect");
    }
  }
}

TEST_F(Streaming, ConnectFailuresLeaveTheirReason) {
  auto streaming = make();
  testsupport::LogCapture log;
  EXPECT_FALSE(streaming->connectLogger(0, nullptr, true));
  EXPECT_TRUE(log.contains("Failed to connect logger, empty IP"));
  EXPECT_EQ(streaming->getLastError().code, 0);

  script->connectionCheck = 82;
  EXPECT_FALSE(streaming->connectLogger("127.0.0.72;127.0.0.73", true));
  const StreamingError check = streaming->getLastError();
  EXPECT_EQ(check.code, 82);
  EXPECT_STREQ(check.text, "The passed IP group is not a valid QLX cluster");
  EXPECT_EQ(script->clientsMade, 0);
  // A second reading gives nothing.
  const StreamingError again = streaming->getLastError();
  EXPECT_EQ(again.code, 0);
  EXPECT_STREQ(again.text, "");

  // The client's own refusal comes through as it is.
  script->connectionCheck = 0;
  script->connects = false;
  EXPECT_FALSE(streaming->connectLogger("127.0.0.72", true));
  const StreamingError client = streaming->getLastError();
  EXPECT_EQ(client.code, 19);
  EXPECT_STREQ(client.text, "the logger said no");
}

TEST_F(Streaming, RefusedControlConnectionsDropClusterMembersOrFailTheConnect) {
  Listener listener;
  {
    SCOPED_TRACE("one logger refuses");
    StreamingLogger sim(kFirst);
    ASSERT_TRUE(sim.command("fault refuse"));
    auto streaming = make();
    EXPECT_FALSE(connect(*streaming, {Record(kFirst, "26")}));
    EXPECT_EQ(streaming->getLastError().code, 70);
  }
  {
    SCOPED_TRACE("one member of two refuses");
    StreamingLogger first(kFirst);
    configure(first);
    StreamingLogger second(kSecond);
    ASSERT_TRUE(second.command("fault refuse"));
    auto streaming = make();
    streaming->addStreamingListener(&listener);
    ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26"), Record(kSecond, "27")}));
    EXPECT_EQ(listener.dropped, (std::vector<int32_t>{27}));
    for (const std::string& channel : listed(*streaming)) EXPECT_NE(channel.find("mb26"), std::string::npos) << channel;
    streaming->removeStreamingListener(&listener);
  }
  {
    SCOPED_TRACE("every member refuses");
    StreamingLogger first(kFirst);
    ASSERT_TRUE(first.command("fault refuse"));
    StreamingLogger second(kSecond);
    ASSERT_TRUE(second.command("fault refuse"));
    auto streaming = make();
    EXPECT_FALSE(connect(*streaming, {Record(kFirst, "26"), Record(kSecond, "27")}));
    const StreamingError error = streaming->getLastError();
    EXPECT_EQ(error.code, 70);
    EXPECT_STREQ(error.text,
                 "Failed to open trace monitor.\nOnline streaming is disabled in logger configuration.");
  }
}

TEST_F(Streaming, AConfigurationThatNeverComesFailsAfterTenSeconds) {
  StreamingLogger sim(kFirst);
  ASSERT_TRUE(sim.command("fault silent"));
  platform::FastClock fast(100);
  const platform::ScopedClock scoped(fast);
  testsupport::LogCapture log;
  auto streaming = make();
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(connect(*streaming, {Record(kFirst, "26")}));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_TRUE(log.contains("Failed to receive logger config"));
  EXPECT_TRUE(log.contains("Failed to connect streaming to 127.0.0.72"));
  // The host learns why: which logger, on which port, after how long.
  const StreamingError error = streaming->getLastError();
  EXPECT_EQ(error.code, 67);
  EXPECT_STREQ(error.text,
               "Failed to connect online streaming.\nNo streaming configuration from logger 127.0.0.72 on port 11300 "
               "within 10 s");
}

TEST_F(Streaming, AConfigurationThatBreaksOffIsTakenAsItCame) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("fault noend"));
  platform::FastClock fast(100);
  const platform::ScopedClock scoped(fast);
  auto streaming = make();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(listed(*streaming).size(), 4u);
}

TEST_F(Streaming, ChannelsReachTheirLoggersPortThroughTheForwardedPorts) {
  StreamingLogger sim(kFirst, 12300);
  ASSERT_TRUE(sim.command("channel 1 0 1 11305"));
  ASSERT_TRUE(sim.command("channel 1 1 1 0"));
  ASSERT_TRUE(sim.command("recording " + recording()));
  std::array<uint16_t, kStreamingPortCount> ports{};
  for (size_t i = 0; i < ports.size(); ++i) ports[i] = static_cast<uint16_t>(12300 + i);
  script->forwardedPorts[26] = ports;
  testsupport::LogCapture log;
  auto streaming = make();
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  // A layout-0 record names no port: its channel has no port to come on.
  EXPECT_TRUE(log.contains("No matching forwarding port found for streaming port 0"));
  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
  ASSERT_TRUE(streaming->startDataStreaming());
  EXPECT_FALSE(sim.waitForLine("STREAM SETUP 12305 ").empty());
  EXPECT_NE(streaming->getStreamTimeOfChannel(CH_CAN, 0), 0u);
  ASSERT_TRUE(streaming->stopDataStreaming());

  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 1, true, -1));
  EXPECT_FALSE(streaming->startDataStreaming());
  const StreamingError error = streaming->getLastError();
  EXPECT_EQ(error.code, 69);
  EXPECT_STREQ(error.text, "Socket error\nUnknown streaming port");
  EXPECT_FALSE(streaming->isStreaming());
}

TEST_F(Streaming, ActivationSettersAndTheirRefusals) {
  StreamingLogger sim(kFirst);
  configure(sim);
  auto streaming = make();
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  testsupport::LogCapture log;
  // A channel the logger does not stream: deactivating says nothing, activating warns.
  EXPECT_FALSE(streaming->setChannelFilter(CH_CAN, 3, false, -1));
  EXPECT_TRUE(log.take().empty());
  EXPECT_FALSE(streaming->setChannelFilter(CH_CAN, 3, true, -1));
  EXPECT_TRUE(log.contains("Failed to activate channel CAN #4. Channel is deactivated in logger configuration"));
  EXPECT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, 26));
  EXPECT_TRUE(log.contains("Activated channel CAN #1 for streaming"));
  EXPECT_EQ(streaming->getNumActivatedChannels(), 1u);
  EXPECT_TRUE(streaming->useLoggerTimeZone(5));
  EXPECT_FALSE(streaming->useLoggerTimeZone(0));
  // Receive buffers: 1 byte to 40 MiB.
  EXPECT_TRUE(streaming->setEthernetBufferSize(41943040));
  for (int32_t bad : {41943041, 0, -1}) {
    EXPECT_FALSE(streaming->setEthernetBufferSize(bad));
    EXPECT_FALSE(streaming->setMost150BufferSize(bad));
  }
  EXPECT_EQ(streaming->getStreamTimeOfChannel(CH_CAN, 0), 0u);
  streaming->registerMessageTypes();
  streaming->registerMessageTypes();
  EXPECT_TRUE(isMultiChannelFormat("QDASC"));
  EXPECT_STREQ(streaming->getQDAsciiVersion(), "1.6.2");
  EXPECT_STREQ(streaming->getLibraryVersion(), "5.0.4.1002");
  // Instance numbers count on across the process, also past a released object.
  const uint32_t number = streaming->getInstanceNumber();
  make().reset();
  EXPECT_EQ(make()->getInstanceNumber(), number + 2);
}

TEST_F(Streaming, StartStreamsTheActivatedChannelsAndStopEndsIt) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("recording " + recording()));
  ASSERT_TRUE(sim.command("pace fast"));
  // Records of the two ports wait for each other: they come out in time order.
  auto streaming = make(500);
  Listener listener;
  streaming->addStreamingListener(&listener);
  streaming->addStreamingListener(&listener);
  streaming->removeStreamingListener(&listener);
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  // Nothing activated: the start warns and nothing streams.
  {
    testsupport::LogCapture log;
    ASSERT_TRUE(streaming->startDataStreaming());
    EXPECT_TRUE(log.contains("No streaming ports activated"));
    ASSERT_TRUE(streaming->stopDataStreaming());
  }
  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
  ASSERT_TRUE(streaming->setChannelFilter(CH_ETHERNET, 0, true, -1));
  ASSERT_TRUE(streaming->startDataStreaming());
  EXPECT_TRUE(streaming->startDataStreaming());  // already runs
  EXPECT_TRUE(streaming->isStreaming());
  EXPECT_FALSE(streaming->setChannelFilter(CH_CAN, 1, true, -1));
  // CAN 0 and Ethernet 0 come on two ports; CAN 1 is not activated.
  ASSERT_TRUE(listener.waitFor([&] { return listener.sources.size() == 3; }));
  ASSERT_TRUE(streaming->stopDataStreaming());
  EXPECT_FALSE(sim.waitForLine("STREAM STOP 11300").empty());
  EXPECT_FALSE(sim.waitForLine("STREAM STOP 11301").empty());
  EXPECT_FALSE(streaming->isStreaming());
  const std::lock_guard<std::mutex> lock(listener.mutex);
  EXPECT_EQ(listener.sources, (std::vector<std::string>{"can000000000101", "eth00041", "can000000000102"}));
}

TEST_F(Streaming, AStopFromAListenerCallIsRefused) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("recording " + recording()));
  auto streaming = make();
  Listener listener;
  streaming->addStreamingListener(&listener);
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
  std::atomic<int> result{-1};
  listener.onCall = [&] {
    if (result.load() == -1) result = streaming->stopDataStreaming() ? 1 : 0;
  };
  testsupport::LogCapture log;
  ASSERT_TRUE(streaming->startDataStreaming());
  ASSERT_TRUE(listener.waitFor([&] { return result.load() != -1; }));
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(log.contains("Not able to stop streaming from callback thread"));
  EXPECT_TRUE(streaming->isStreaming());
  EXPECT_TRUE(streaming->stopDataStreaming());
}

TEST_F(Streaming, AListenerRemovedFromInsideACallOfAPortStreamingAloneHearsNoMoreThanTheRecordUnderWay) {
  StreamingLogger sim(kFirst);
  // The logger has one streaming port, so its data thread delivers the records itself: the
  // removal comes on that thread, from inside its delivery, and must not wait for it.
  for (const char* line : {"channel 1 0 1 11300", "channel 1 1 1 11300"}) ASSERT_TRUE(sim.command(line));
  ASSERT_TRUE(sim.command("recording " + recording()));
  auto streaming = make();
  Listener first;
  Listener second;
  streaming->addStreamingListener(&first);
  streaming->addStreamingListener(&second);
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
  first.onCall = [&] { streaming->removeStreamingListener(&second); };
  ASSERT_TRUE(streaming->startDataStreaming());
  ASSERT_TRUE(first.waitFor([&] { return first.sources.size() == 2; }));
  EXPECT_TRUE(streaming->stopDataStreaming());
  streaming->removeStreamingListener(&first);
  // The record under way still goes to the listeners it began with.
  const std::lock_guard<std::mutex> lock(second.mutex);
  const std::lock_guard<std::mutex> firstLock(first.mutex);
  ASSERT_EQ(second.sources.size(), 1u);
  EXPECT_EQ(second.sources[0], first.sources[0]);
}

TEST_F(Streaming, ALoggerThatClosesAPortAbortsTheStreamingOnce) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("recording " + recording()));
  ASSERT_TRUE(sim.command("pace fast"));
  ASSERT_TRUE(sim.command("fault close 1"));
  for (bool releaseAtOnce : {false, true}) {
    SCOPED_TRACE(releaseAtOnce);
    auto streaming = make();
    Listener listener;
    streaming->addStreamingListener(&listener);
    ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
    ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
    ASSERT_TRUE(streaming->startDataStreaming());
    ASSERT_TRUE(listener.waitFor([&] { return !listener.errors.empty(); }));
    if (releaseAtOnce) {
      // The stop thread may not have begun: the release waits for it.
      streaming.reset();
    } else {
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (streaming->isStreaming() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
      EXPECT_FALSE(streaming->isStreaming());
    }
    const std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.errors, (std::vector<int32_t>{72}));
  }
}

// Starts the stop threads of aborts at the next start, once the start holds the operation lock:
// as when the forwarder of an aborted run started them while the host's own stop ran, and the
// host's start then won the lock before them. Counts the stops that found their run over.
class AbortStopsAtTheNextStart {
 public:
  AbortStopsAtTheNextStart(KRNXStreaming& streaming, int stops) {
    {
      const std::lock_guard<std::mutex> lock(mutex());
      target() = &streaming;
      pending() = stops;
      leftAlone() = 0;
    }
    // Outside the lock: the log calls onLine under its own, and onLine takes this one.
    ClientLogHandler::addLogListener(&onLine);
  }
  ~AbortStopsAtTheNextStart() { ClientLogHandler::removeLogListener(&onLine); }
  AbortStopsAtTheNextStart(const AbortStopsAtTheNextStart&) = delete;
  AbortStopsAtTheNextStart& operator=(const AbortStopsAtTheNextStart&) = delete;

  // Whether that many stops have had the operation lock and found nothing of theirs to stop.
  bool waitForLeftAlone(int count) {
    std::unique_lock<std::mutex> lock(mutex());
    return changed().wait_for(lock, 20s, [&] { return leftAlone() >= count; });
  }

 private:
  static void onLine(const char* line) {
    const std::string text(line);
    if (text.find("Start data streaming") != std::string::npos) {
      KRNXStreaming* streaming = nullptr;
      int stops = 0;
      {
        const std::lock_guard<std::mutex> lock(mutex());
        streaming = target();
        std::swap(stops, pending());
      }
      // As the aborted run's forwarder does once its loop has ended.
      for (; stops > 0; --stops) streaming->startStopStreamingThread();
    } else if (text.find("The aborted streaming was stopped already") != std::string::npos) {
      const std::lock_guard<std::mutex> lock(mutex());
      ++leftAlone();
      changed().notify_all();
    }
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& changed() {
    static std::condition_variable c;
    return c;
  }
  static KRNXStreaming*& target() {
    static KRNXStreaming* t = nullptr;
    return t;
  }
  static int& pending() {
    static int n = 0;
    return n;
  }
  static int& leftAlone() {
    static int n = 0;
    return n;
  }
};

TEST_F(Streaming, TheStopOfAnAbortThatGetsTheLockAfterTheHostsStopAndStartLeavesTheNewRunStreaming) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("recording " + recording()));
  // One abort's stop waiting; two (a later abort's stop came while the first still waited).
  for (int stops : {1, 2}) {
    SCOPED_TRACE(stops);
    auto streaming = make();
    ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
    ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
    ASSERT_TRUE(streaming->startDataStreaming());
    ASSERT_TRUE(streaming->stopDataStreaming());
    AbortStopsAtTheNextStart aborts(*streaming, stops);
    std::future<bool> started = std::async(std::launch::async, [&] { return streaming->startDataStreaming(); });
    if (started.wait_for(20s) != std::future_status::ready) {
      // The start waits for a stop thread that waits for the start's lock: nothing can end.
      std::fprintf(stderr, "deadlock: the start waits for the stop thread of an abort (%d stops)\n", stops);
      std::fflush(stderr);
      std::_Exit(1);
    }
    EXPECT_TRUE(started.get());
    EXPECT_TRUE(aborts.waitForLeftAlone(stops));
    EXPECT_TRUE(streaming->isStreaming()) << "the stop of the earlier run's abort stopped the new run";
    EXPECT_TRUE(streaming->stopDataStreaming());
  }
}

// A client whose connect waits, as for a logger that does not answer, until the gate opens.
struct ConnectGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool arrived = false;
  bool open = false;
  void release() {
    const std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};
class GatedClient : public FakeClient {
 public:
  GatedClient(std::shared_ptr<FakeClientScript> script, ConnectGate& gate) : FakeClient(std::move(script)), gate_(gate) {}
  bool connectLoggerKA(bool keepAlive) override {
    std::unique_lock<std::mutex> lock(gate_.mutex);
    gate_.arrived = true;
    gate_.changed.notify_all();
    gate_.changed.wait(lock, [&] { return gate_.open; });
    lock.unlock();
    return FakeClient::connectLoggerKA(keepAlive);
  }

 private:
  ConnectGate& gate_;
};
class GatedAccess : public FakeLoggerAccess {
 public:
  GatedAccess(std::shared_ptr<FakeClientScript> script, ConnectGate& gate) : FakeLoggerAccess(script), script_(script), gate_(gate) {}
  std::unique_ptr<LoggerClient> createClient() override { return std::make_unique<GatedClient>(script_, gate_); }

 private:
  std::shared_ptr<FakeClientScript> script_;
  ConnectGate& gate_;
};

TEST_F(Streaming, TheExitHandlerDoesNotWaitForAConnectAndTheConnectGoesNoFurther) {
  ConnectGate gate;
  KRNXStreaming streaming(0, true, std::make_shared<GatedAccess>(script, gate));
  std::atomic<bool> connected{true};
  std::thread connecting([&] { connected = connect(streaming, {Record(kFirst, "26")}); });
  std::future<void> exit;
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    EXPECT_TRUE(gate.changed.wait_for(lock, 10s, [&] { return gate.arrived; }));
  }
  exit = std::async(std::launch::async, [&] { streaming.stopForExit(); });
  // A connect holds the operation lock for as long as its logger takes to answer.
  EXPECT_EQ(exit.wait_for(10s), std::future_status::ready) << "the exit handler waited for the connect";
  gate.release();
  connecting.join();
  exit.wait();
  EXPECT_FALSE(connected);
  const StreamingError error = streaming.getLastError();
  EXPECT_EQ(error.code, 67);
  EXPECT_STREQ(error.text, "Failed to connect online streaming.\nThe process is ending");
  // Nothing more was asked of the client once the exit had begun.
  const std::lock_guard<std::mutex> lock(script->mutex);
  EXPECT_EQ(script->calls, (std::vector<std::string>{"setDevice 127.0.0.72", "connect keep"}));
}

TEST_F(Streaming, TheExitHandlerStopsTheStreamingAndNothingStartsAfterIt) {
  StreamingLogger sim(kFirst);
  configure(sim);
  ASSERT_TRUE(sim.command("recording " + recording()));
  auto streaming = make();
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26")}));
  ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, 0, true, -1));
  ASSERT_TRUE(streaming->startDataStreaming());
  streaming->stopForExit();
  EXPECT_FALSE(streaming->isStreaming());
  EXPECT_FALSE(sim.waitForLine("STREAM STOP 11300").empty());
  // Threads started now would run on while the process's statics are destroyed.
  EXPECT_FALSE(streaming->startDataStreaming());
  EXPECT_FALSE(streaming->isStreaming());
  const StreamingError error = streaming->getLastError();
  EXPECT_EQ(error.code, 2);
  EXPECT_STREQ(error.text, "Logger not connected\nThe process is ending");
}

TEST_F(Streaming, AClusterMembersRecordsAreNamedByTheChannelTheirRecordsCarry) {
  // Member 26 keeps its own numbers and shows its CAN 1 as CAN 4; member 27's CAN channels
  // start at 9 in the cluster, and it shows its CAN 0 as CAN 2.
  const std::string folders[] = {dir.file("member26"), dir.file("member27")};
  const auto mapping = [](int channel, int shown) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:ChannelMapping xmlns:qdng=\"urn:q\"><Mapping>"
           "<busID>CAN</busID><channelID>" + std::to_string(channel) + "</channelID><mapChannelID>" +
           std::to_string(shown) + "</mapChannelID></Mapping></qdng:ChannelMapping>\n";
  };
  testsupport::writeFile(folders[0] + "/ChannelMapping.xml", mapping(1, 4));
  testsupport::writeFile(folders[1] + "/ChannelMapping.xml", mapping(0, 2));
  testsupport::writeFile(folders[1] + "/QLX.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:QLXConfiguration xmlns:qdng=\"urn:q\">"
                         "<QLXName>Cluster</QLXName><CANChannelStart>9</CANChannelStart></qdng:QLXConfiguration>\n");
  script->memberFolders = {folders[0], folders[1]};
  script->channels.clear();
  for (const uint8_t channel : {0, 1}) {
    script->channels.push_back(loggerChannel(BUSID_CAN, channel, 26));
    script->channels.push_back(loggerChannel(BUSID_CAN, channel, 27, 9));
  }
  const std::string records = recording();
  StreamingLogger first(kFirst);
  StreamingLogger second(kSecond);
  for (StreamingLogger* sim : {&first, &second})
    for (const std::string& line :
         std::vector<std::string>{"channel 1 0 1 11300", "channel 1 1 1 11300", "recording " + records, "pace fast"})
      ASSERT_TRUE(sim->command(line));

  auto streaming = make();
  // What a host hears of each record: the source channel name, the channel in the record, and
  // what the accessors answer for its data (the channel key; whether the time stamp is the
  // record's).
  std::mutex mutex;
  std::vector<std::string> heard;
  RecordListener listener([&](const uint8_t* data, uint32_t length, const char* source) {
    if (length < 15) return;
    uint64_t time = 0;
    for (int i = 6; i < 14; ++i) time = time << 8 | data[i];
    const int64_t key = streaming->forwarder().sourceChannelIdOf(data);
    const bool sameTime = streaming->forwarder().timeStampOf(data) == time;
    const std::lock_guard<std::mutex> lock(mutex);
    heard.push_back(std::string(source) + " record " + std::to_string(data[14]) + " key " +
                    std::to_string(key >> 8 & 0xFF) + "/" + std::to_string(key & 0xFF) +
                    (sameTime ? "" : " time differs"));
  });
  streaming->addStreamingListener(&listener);
  ASSERT_TRUE(connect(*streaming, {Record(kFirst, "26"), Record(kSecond, "27")}));
  for (const uint8_t channel : {0, 1}) {
    ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, channel, true, 26));
    ASSERT_TRUE(streaming->setChannelFilter(CH_CAN, static_cast<uint8_t>(channel + 8), true, 27));
  }
  ASSERT_TRUE(streaming->startDataStreaming());
  const auto end = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (heard.size() >= 6 || std::chrono::steady_clock::now() > end) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(streaming->stopDataStreaming());
  streaming->removeStreamingListener(&listener);
  // The name and the record show the mapped channel; the key's bus and channel are the channel
  // the host activated, in the cluster's numbering.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"can000000000101 record 0 key 1/0", "can000000000102 record 0 key 1/0",
                                             "can002000000101 record 2 key 1/8", "can002000000102 record 2 key 1/8",
                                             "can004000000103 record 4 key 1/1", "can009000000103 record 9 key 1/9"}));
}

}  // namespace

namespace {

// Hears record sequence numbers (the first four bytes of each Ethernet frame) and drops in the
// order they come, slowly.
class SlowListener : public IKRNXStreamingListener {
 public:
  void onMessage(const uint8_t* data, uint32_t length, const char*) override {
    std::this_thread::sleep_for(200us);
    const std::lock_guard<std::mutex> lock(mutex);
    // Record: 14 header bytes, channel, capture kind, then the frame.
    if (length >= 20) events.push_back(int64_t{data[16]} << 24 | data[17] << 16 | data[18] << 8 | data[19]);
  }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t count, const IChannelList*) override {
    const std::lock_guard<std::mutex> lock(mutex);
    events.push_back(-int64_t{count});
  }
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t) override {}

  std::mutex mutex;
  std::vector<int64_t> events;  // sequence numbers, and minus the byte count of each drop
};

// Takes its time over each record, as a host that cannot keep up; counts what it hears and what
// it is told was dropped.
class LaggingListener : public IKRNXStreamingListener {
 public:
  void onMessage(const uint8_t*, uint32_t, const char*) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ++heard;
      if (stopping) ++begunWhileStopping;
    }
    std::this_thread::sleep_for(20ms);
  }
  void onError(StreamingError) override {}
  void onDataDiscarded(uint32_t count, const IChannelList*) override {
    const std::lock_guard<std::mutex> lock(mutex);
    discarded += count;
  }
  bool isAsciiListener() override { return false; }
  void onLoggerDropped(int32_t) override {}

  std::mutex mutex;
  bool stopping = false;
  uint64_t heard = 0;
  uint64_t begunWhileStopping = 0;
  uint64_t discarded = 0;
};

TEST_F(Streaming, AStopDoesNotWaitForTheRecordsASlowListenerHasNotHeardButReportsThem) {
  constexpr uint32_t kRecords = 200;
  std::vector<Recorded> records;
  for (uint32_t i = 0; i < kRecords; ++i) records.push_back({kFileTime + i * 10, canRecord(0, i)});
  const uint64_t recordBytes = 2 + records.front().record.size();
  StreamingLogger sim(kFirst);
  LaggingListener listener;
  auto streaming = streamTo(listener, sim, "channel 1 0 1 11300", records, CH_CAN, 0);
  ASSERT_TRUE(streaming->isStreaming());
  for (int i = 0; i < 2000; ++i) {
    {
      const std::lock_guard<std::mutex> lock(listener.mutex);
      if (listener.heard > 0) {
        listener.stopping = true;
        break;
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(streaming->stopDataStreaming());
  // The logger sent the whole recording at once, before the first record was heard.
  const std::string stopped = sim.waitForLine("STREAM STOP 11300 ");
  ASSERT_FALSE(stopped.empty());
  const uint64_t sent = std::stoull(stopped.substr(std::string("STREAM STOP 11300 ").size()));
  EXPECT_EQ(sent, kRecords);
  streaming->removeStreamingListener(&listener);
  const std::lock_guard<std::mutex> lock(listener.mutex);
  ASSERT_TRUE(listener.stopping);
  // The call under way when the stop came ended it; at most one more began meanwhile.
  EXPECT_LE(listener.begunWhileStopping, 1u);
  // Every record not heard is reported with its bytes.
  EXPECT_EQ(listener.discarded, (sent - listener.heard) * recordBytes);
}

TEST_F(Streaming, ASlowListenerHearsEveryDropWhereTheRecordsAreMissing) {
  std::vector<Recorded> records;
  constexpr uint32_t kRecords = 3000;
  for (uint32_t i = 0; i < kRecords; ++i) {
    std::string frame(996, 'x');
    frame.insert(frame.begin(), {char(i >> 24), char(i >> 16), char(i >> 8), char(i)});
    records.push_back({kFileTime + i * 10, ethernetRecord(0, frame)});
  }
  const size_t recordBytes = 2 + records.front().record.size();
  StreamingLogger sim(kFirst);
  SlowListener listener;
  auto streaming = streamTo(listener, sim, "channel 6 0 1 11301", records, CH_ETHERNET, 0,
                            [](KRNXStreaming& s) { ASSERT_TRUE(s.setEthernetBufferSize(64 * 1024)); });
  ASSERT_TRUE(streaming->isStreaming());
  // Until the last record has come, or a while.
  for (int i = 0; i < 400; ++i) {
    {
      const std::lock_guard<std::mutex> lock(listener.mutex);
      if (!listener.events.empty() && listener.events.back() == kRecords - 1) break;
    }
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(streaming->stopDataStreaming());
  const std::lock_guard<std::mutex> lock(listener.mutex);
  // Every gap in the sequence has drops reported just before the records after it, holding at
  // least the bytes of the records missing there (a record cut by a drop is reported in two
  // parts: what was dropped, and its rest, skipped as damaged); and no drop is reported where
  // nothing is missing.
  int64_t previous = -1;
  uint64_t reported = 0;
  size_t drops = 0;
  for (const int64_t event : listener.events) {
    if (event < 0) {
      reported += static_cast<uint64_t>(-event);
      ++drops;
      continue;
    }
    const int64_t missing = event - previous - 1;
    ASSERT_GE(missing, 0) << "records out of order at " << event;
    if (missing > 0) {
      EXPECT_GT(reported, 0u) << "records " << previous + 1 << " to " << event - 1 << " lost without a report";
      EXPECT_GE(reported, static_cast<uint64_t>(missing) * recordBytes) << "at " << event;
    } else {
      EXPECT_EQ(reported, 0u) << "a drop reported before " << event << " where nothing is missing";
    }
    reported = 0;
    previous = event;
  }
  EXPECT_GT(drops, 0u) << "the listener was not slow enough to make the buffer overflow";
}

}  // namespace
}  // namespace streamingobject_test
