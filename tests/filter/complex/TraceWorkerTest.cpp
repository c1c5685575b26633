#include <gtest/gtest.h>

#include <functional>

#include "filter/complex/ComplexFilterConfigFile.h"
#include "filter/complex/ComplexFilterEdge.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/complex/FilterTestSupport.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/KeyboardSignal.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/LogCapture.h"
#include "tracefiles/TraceFileSorterInterface.h"

namespace TraceWorkerTest {

namespace {

using filtertest::Probe;
using testsupport::TempDir;

// A trace in memory that rewinds as the sequencer does: every source steps back the seconds
// from the time of the last message it delivered, never before the message that began the
// recording, and reports rewinding until it has delivered a message at or after that time again.
class MemorySource : public TraceFileSorterInterface {
 public:
  explicit MemorySource(std::vector<std::unique_ptr<MessageBase>> messages) : messages_(std::move(messages)) {}
  bool hasMoreMessages() override { return next_ < messages_.size(); }
  std::unique_ptr<MessageBase> getNextMessage() override {
    if (next_ >= messages_.size()) return nullptr;
    std::unique_ptr<MessageBase> m = messages_[next_++]->clone();
    last_ = m->getTimeStamp();
    if (rewinding_ && last_ >= bound_) rewinding_ = false;
    if (onMessage) onMessage(*m);
    return m;
  }
  bool isRewind() override { return rewinding_; }
  bool rewind(uint64_t seconds) override {
    bound_ = last_;
    const uint64_t target = last_ > seconds * 1000000 ? last_ - seconds * 1000000 : 0;
    next_ = floor_;
    while (next_ < messages_.size() && messages_[next_]->getTimeStamp() < target) ++next_;
    rewinding_ = true;
    ++rewinds;
    return true;
  }
  void beginRecording() override { floor_ = next_ > 0 ? next_ - 1 : 0; }
  std::function<void(const MessageBase&)> onMessage;
  int rewinds = 0;

 private:
  std::vector<std::unique_ptr<MessageBase>> messages_;
  size_t next_ = 0;
  size_t floor_ = 0;
  uint64_t last_ = 0;
  uint64_t bound_ = 0;
  bool rewinding_ = false;
};

constexpr uint64_t kStart = 1700000000000000ull;

// CAN frames of identifier 0x100 (signal "v", byte 0) and 0x200 (signal "w", byte 0).
class Worker : public ::testing::Test {
 protected:
  Worker() {
    for (const auto& [name, id] : {std::pair<const char*, uint32_t>{"v", 0x100}, {"w", 0x200}}) {
      canSignalDef_t def;
      def.instance = def.signal = name;
      def.bits = 8;
      def.scale = 1.0;
      def.msgId = id;
      can_.push_back(std::make_unique<CANSignal>(def, false, &signals));
    }
  }
  static std::unique_ptr<MessageBase> frame(uint64_t t, uint32_t id, uint8_t value) {
    return std::make_unique<CANExtTraceMessage>(kStart + t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1, id, &value);
  }
  template <typename Filter>
  Probe<Filter>& filter(const char* name, const char* event, uint64_t pre, uint64_t post) {
    auto f = std::make_unique<Probe<Filter>>(name, ComplexFilterBase::kCsv, &signals, &filters, &writers, dir.str());
    f->addSignal(can_[0].get());
    f->addSignal(can_[1].get());
    EXPECT_TRUE(f->addEvent(event));
    f->addPreTime(pre);
    f->addPostTime(post);
    Probe<Filter>& ref = *f;
    owned_.push_back(std::move(f));
    return ref;
  }
  uint64_t idOf(int n) const { return can_[static_cast<size_t>(n)]->getId(); }
  std::string w(int n, uint64_t t) const { return "w " + std::to_string(idOf(n)) + " " + std::to_string(kStart + t); }

  TempDir dir;
  signalRegistry_t signals;
  ComplexFilterRegistry filters;
  FileWriterRegistry writers;
  std::vector<std::unique_ptr<CANSignal>> can_;
  std::vector<std::unique_ptr<ComplexFilterBase>> owned_;
};

TEST_F(Worker, AGapOfTenSecondsContinuesTheCycleAndOneMicrosecondMoreEndsIt) {
  auto& f = filter<ComplexFilterLevel>("f", "v > 5", 0, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  trace.push_back(frame(0, 0x100, 9));
  trace.push_back(frame(10000000, 0x100, 9));            // exactly 10 s: same cycle
  trace.push_back(frame(20000001, 0x100, 9));            // 10 s + 1 µs: a new cycle, not handed on
  trace.push_back(frame(20000002, 0x100, 9));
  trace.push_back(frame(15000000, 0x200, 1));            // older: another new cycle
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  testsupport::LogCapture log;
  worker.filterAvailableData();
  EXPECT_EQ(log.count("end of cycle found"), 2u);
  EXPECT_EQ(f.log, (std::vector<std::string>{w(0, 0), w(0, 10000000), "close", w(0, 20000002), "close"}));
  // After a cycle ends the signals start without values.
  uint64_t raw = 0, time = 0;
  EXPECT_FALSE(can_[0]->read(raw, time));
}

TEST_F(Worker, ARewindRecordsThePreTimeAndNoFilterSeesAMessageTwice) {
  auto& pre = filter<ComplexFilterEdge>("a-pre", "v > 5", 2, 0);
  auto& other = filter<ComplexFilterLevel>("b-other", "w > 5", 0, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  trace.push_back(frame(0, 0x200, 9));          // other starts logging; w keeps 9 from here on
  trace.push_back(frame(1000000, 0x100, 1));
  trace.push_back(frame(2000000, 0x100, 2));
  trace.push_back(frame(3000000, 0x100, 9));    // the event: 2 s of pre-time
  trace.push_back(frame(3000000, 0x100, 8));    // same time stamp after the event
  trace.push_back(frame(4000000, 0x100, 1));
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(source.rewinds, 1);
  // The pre-time from 1 s on, the event message, and the next message that ends the span.
  EXPECT_EQ(pre.log, (std::vector<std::string>{w(0, 1000000), w(0, 2000000), w(0, 3000000), w(0, 3000000), "close"}));
  // The other filter saw every message once, and w kept its value across the rewind.
  EXPECT_EQ(other.log, (std::vector<std::string>{w(1, 0), w(0, 1000000), w(0, 2000000), w(0, 3000000),
                                                 w(0, 3000000), w(0, 4000000)}));
  uint64_t raw = 0, time = 0;
  ASSERT_TRUE(can_[1]->read(raw, time));
  EXPECT_EQ(raw, 9u);
}

// A recording that begins with a step back is filtered from its first message, and a pre-time
// reads again its own messages only. Here the message that began it shares its time with the
// event: the catch-up meets both again, and the filter that did not ask hears the event once.
TEST_F(Worker, APreTimeAfterAStepBackReplaysTheRecordingsOwnMessagesOnce) {
  auto& pre = filter<ComplexFilterLevel>("a-pre", "v > 5", 1, 0);
  auto& other = filter<ComplexFilterLevel>("b-other", "v > 0", 0, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  for (const uint64_t t : {0, 1000000, 2000000}) trace.push_back(frame(t, 0x100, 0));
  trace.push_back(frame(500000, 0x100, 9));  // a step back: goes to no filter
  trace.push_back(frame(500000, 0x100, 9));  // the event, at the same time
  trace.push_back(frame(600000, 0x100, 0));
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(source.rewinds, 1);
  EXPECT_EQ(pre.log, (std::vector<std::string>{w(0, 500000), w(0, 500000), w(0, 600000), "close"}));
  EXPECT_EQ(other.log, (std::vector<std::string>{w(0, 500000), w(0, 600000), "close"}));
}

// The catch-up ends with the message at which the rewind was asked for: a step back right after
// it begins the next recording, which is filtered in its turn. The step back here is small, and
// the event lies at the time of the recording before's last message.
TEST_F(Worker, AStepBackRightAfterAnEventBeginsTheNextRecording) {
  auto& f = filter<ComplexFilterLevel>("f", "v > 5", 1, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  for (const uint64_t t : {0, 1000000, 2000000}) trace.push_back(frame(t, 0x100, 0));
  trace.push_back(frame(1950000, 0x100, 0));  // 50 ms back
  trace.push_back(frame(2000000, 0x100, 9));  // the event
  trace.push_back(frame(1000000, 0x100, 0));  // back again
  trace.push_back(frame(1100000, 0x100, 0));
  trace.push_back(frame(1200000, 0x100, 9));
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(source.rewinds, 2);
  EXPECT_EQ(f.log, (std::vector<std::string>{w(0, 1950000), w(0, 2000000), "close", w(0, 1000000), w(0, 1100000),
                                             w(0, 1200000)}));
}

// A recording that begins with a step back has its post-times checked from its start, as a
// trace has: the check a minute on closes the span before the message after a gap, where the
// recording before had checked last at 70 s.
TEST_F(Worker, ARecordingAfterAStepBackHasItsPostTimesCheckedFromItsStart) {
  auto& f = filter<ComplexFilterEdge>("f", "v > 5", 0, 1);
  std::vector<std::unique_ptr<MessageBase>> trace;
  for (uint64_t s = 0; s <= 70; s += 10) trace.push_back(frame(s * 1000000, 0x100, 0));
  trace.push_back(frame(5000000, 0x100, 0));  // a step back: goes to no filter
  for (uint64_t s = 6; s <= 56; s += 10) trace.push_back(frame(s * 1000000, 0x100, 0));
  trace.push_back(frame(60000000, 0x100, 9));  // the event; its post-time ends at 61 s
  trace.push_back(frame(67000000, 0x100, 0));  // checked first: 61 s have passed since 6 s
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(f.log, (std::vector<std::string>{w(0, 60000000), "close"}));
}

// The times of the writes that open a span: the first one, and the first after each close.
std::vector<uint64_t> spanStarts(const std::vector<std::string>& log) {
  std::vector<uint64_t> starts;
  bool open = false;
  for (const std::string& line : log) {
    if (line == "close") {
      open = false;
    } else if (!open) {
      open = true;
      starts.push_back(std::stoull(line.substr(line.rfind(' ') + 1)) - kStart);
    }
  }
  return starts;
}

// A level that is 0 from the start and 1 in [10, 12) s, [20, 20.5) s, [22, 22.5) s,
// [30, 30.1) s and from 59.5 s on, a frame every 50 ms. The condition is evaluated only when
// the value changes: the first 0 and the 0 that comes within a post-time must still count as
// the low the next rise needs.
TEST_F(Worker, EveryRisingEdgeOfTheRecordingOpensItsSpan) {
  auto& f = filter<ComplexFilterEdge>("f", "v == 1", 0, 1);
  const auto high = [](uint64_t ms) {
    return (ms >= 10000 && ms < 12000) || (ms >= 20000 && ms < 20500) || (ms >= 22000 && ms < 22500) ||
           (ms >= 30000 && ms < 30100) || ms >= 59500;
  };
  std::vector<std::unique_ptr<MessageBase>> trace;
  for (uint64_t ms = 50; ms <= 61000; ms += 50) trace.push_back(frame(ms * 1000, 0x100, high(ms) ? 1 : 0));
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(spanStarts(f.log), (std::vector<uint64_t>{10000000, 20000000, 22000000, 30000000, 59500000}));
}

// The formats that copy messages take each message of a span once, however many of the
// filter's signals it feeds, in the pre-time read again as well as after it.
TEST_F(Worker, MessageFormatsWriteAFrameOnceForAllTheSignalsItFeeds) {
  canSignalDef_t def;
  def.instance = def.signal = "v2";
  def.startbit = 8;
  def.bits = 8;
  def.scale = 1.0;
  def.msgId = 0x100;
  CANSignal second(def, false, &signals);
  for (const int32_t format : {ComplexFilterBase::kQdt, ComplexFilterBase::kRaw}) {
    SCOPED_TRACE(format);
    ComplexFilterRegistry run;
    Probe<ComplexFilterLevel> f("copy", format, &signals, &run, &writers, dir.str());
    f.addSignal(can_[0].get());
    f.addSignal(&second);
    ASSERT_TRUE(f.addEvent("v > 5 || v2 > 5"));
    f.addPreTime(1);
    std::vector<std::unique_ptr<MessageBase>> trace;
    for (const auto& [t, value] : std::vector<std::pair<uint64_t, uint8_t>>{
             {0, 1}, {500000, 2}, {1000000, 9}, {1500000, 8}, {2000000, 1}}) {
      const uint8_t bytes[2] = {value, value};
      trace.push_back(std::make_unique<CANExtTraceMessage>(kStart + t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 2,
                                                           0x100, bytes));
    }
    MemorySource source(std::move(trace));
    ComplexFilterTraceWorker worker(source, &signals, &run, &writers);
    worker.filterAvailableData();
    std::vector<std::string> times;
    for (const std::string& line : f.log) times.push_back(line == "close" ? line : line.substr(line.rfind(' ') + 1));
    const auto at = [](uint64_t t) { return std::to_string(kStart + t); };
    EXPECT_EQ(times, (std::vector<std::string>{at(0), at(500000), at(1000000), at(1500000), at(2000000), "close"}));
  }
}

TEST_F(Worker, KeyPressesOfSystemMessagesFeedTheKeySignals) {
  KeyboardSignal trigger(ComplexFilterConfigFile::pseudoSignalDefinition("RC.TRG"), false, &signals);
  auto& f = filter<ComplexFilterEdge>("keys", "RC.TRG == pressed", 0, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  // The first press is true at the first evaluation: an edge needs the release first.
  trace.push_back(std::make_unique<SystemMessage>(SYSMSG_KEYBOARD, "16 1", kStart));
  trace.push_back(std::make_unique<SystemMessage>(SYSMSG_KEYBOARD, "16 0", kStart + 500));
  trace.push_back(std::make_unique<SystemMessage>(SYSMSG_KEYBOARD, "16 1", kStart + 1000));
  trace.push_back(std::make_unique<SystemMessage>(SYSMSG_KEYBOARD, "16", kStart + 2000));  // no state: 0
  trace.push_back(std::make_unique<SystemMessage>(3, "16 1", kStart + 3000));              // not a key press
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  worker.filterAvailableData();
  EXPECT_EQ(f.log, (std::vector<std::string>{"w " + std::to_string(trigger.getId()) + " " + std::to_string(kStart + 1000),
                                             "close"}));
}

TEST_F(Worker, StopEndsTheLoopBeforeTheNextMessage) {
  auto& f = filter<ComplexFilterLevel>("f", "v > 5", 0, 0);
  std::vector<std::unique_ptr<MessageBase>> trace;
  for (uint64_t i = 0; i < 10; ++i) trace.push_back(frame(i * 1000, 0x100, 9));
  MemorySource source(std::move(trace));
  ComplexFilterTraceWorker worker(source, &signals, &filters, &writers);
  int seen = 0;
  source.onMessage = [&](const MessageBase&) {
    if (++seen == 3) worker.stop();
  };
  worker.filterAvailableData();
  EXPECT_EQ(worker.messagesRead(), 3u);
  EXPECT_EQ(f.log.size(), 3u);  // no file closed: it stays open for the caller
}

}  // namespace

}  // namespace TraceWorkerTest
