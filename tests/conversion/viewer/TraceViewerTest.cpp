#include "conversion/viewer/TraceViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TraceViewerFiles.h"
#include "conversion/viewer/ITraceViewerListener.h"
#include "conversion/viewer/TraceViewerAdapterRegistry.h"
#include "device/base/IChannel.h"
#include "support/TempDir.h"

namespace TraceViewerTest {

using testsupport::TempDir;

// Every event as a line, from whichever thread it comes.
class RecordingListener : public ITraceViewerListener {
 public:
  void messageCountChanged(uint32_t count) override { add("messages " + std::to_string(count)); }
  void busyChanged(bool busy) override { add(busy ? "busy 1" : "busy 0"); }
  void channelMessageCount(const char* name, uint32_t count) override {
    add("count " + std::string(name) + " " + std::to_string(count));
  }
  void channelFound(const IChannel* channel, const char* name) override {
    add("found " + std::string(name) + " '" + channel->getName() + "'");
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 protected:
  void add(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

std::vector<std::string> startingWith(const std::vector<std::string>& events, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

// A viewer released at the end of the scope.
struct ViewerHandle {
  TraceViewer* viewer = new TraceViewer();
  ~ViewerHandle() {
    if (viewer != nullptr) viewer->release();
  }
  TraceViewer* operator->() { return viewer; }
};

class TraceViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override { viewertest::useLibraryDecoding(); }
  TempDir dir_;
};

// Indexing events reach every listener in the order they were added, a listener added twice
// twice: busy, each channel name once in file order (a test-tool record names its channel),
// idle, the counts by name; refresh's events only after all of them.
TEST_F(TraceViewerFixture, EventsReachListenersInOrderOfRegistration) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  RecordingListener first;
  RecordingListener second;
  ViewerHandle viewer;
  viewer->addListener(&first);
  viewer->addListener(&second);
  viewer->addListener(&first);
  const int32_t count = viewer->openQDTraceFile(path.c_str());
  ASSERT_GT(count, 0);
  EXPECT_EQ(viewer->refresh(), static_cast<uint32_t>(count));

  const std::vector<std::string> events = second.events();
  std::vector<std::string> doubled;
  for (const std::string& e : events) doubled.insert(doubled.end(), {e, e});
  EXPECT_EQ(first.events(), doubled);

  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events.front(), "busy 1");
  const std::vector<std::string> found = startingWith(events, "found ");
  const std::vector<std::string> counts = startingWith(events, "count ");
  const auto idle = std::find(events.begin(), events.end(), "busy 0");
  ASSERT_NE(idle, events.end());
  EXPECT_EQ(std::vector<std::string>(events.begin() + 1, idle), found);
  EXPECT_EQ(std::vector<std::string>(idle + 1, idle + 1 + static_cast<long>(counts.size())), counts);
  EXPECT_EQ(std::vector<std::string>(idle + 1 + static_cast<long>(counts.size()), events.end()),
            (std::vector<std::string>{"busy 1", "messages " + std::to_string(count), "busy 0"}));
  // Channels in the order the file first carries them, each once.
  std::vector<std::string> canFound = startingWith(found, "found CAN");
  EXPECT_EQ(canFound, (std::vector<std::string>{"found CAN #0 ''", "found CAN #1 'Engine'", "found CAN #2 ''"}));
  std::vector<std::string> sortedCounts = counts;
  std::sort(sortedCounts.begin(), sortedCounts.end());
  EXPECT_EQ(counts, sortedCounts);
  EXPECT_EQ(found.size(), counts.size());
  EXPECT_NE(std::find(counts.begin(), counts.end(), "count CAN #1 3"), counts.end());
}

// refresh reports its progress every 7000 entries examined, then its final count.
TEST_F(TraceViewerFixture, RefreshReportsProgressEvery7000Entries) {
  const std::string path = viewertest::writeQdt(dir_, "many.qdt", viewertest::canMessages(15000));
  ViewerHandle viewer;
  RecordingListener listener;
  const int32_t count = viewer->openQDTraceFile(path.c_str());
  ASSERT_EQ(count, 15003);  // file time, end of the leading records, the frames, end record
  viewer->refresh();
  viewer->addListener(&listener);
  viewer->updateFilter("CAN #3", true);
  EXPECT_EQ(viewer->refresh(), 15003u - 3750u);
  EXPECT_EQ(listener.events(), (std::vector<std::string>{"busy 1", "messages 5251", "messages 10501",
                                                         "messages 11253", "busy 0"}));
}

// A viewer without a file, and one with a file without records.
TEST_F(TraceViewerFixture, EmptyViewerAnswersAtOnce) {
  ViewerHandle viewer;
  EXPECT_STREQ(viewer->getMessage(0, false), "Invalid index");
  EXPECT_EQ(viewer->refresh(), 0u);
  EXPECT_EQ(viewer->getOrigMessageIndex(0), -1);
  EXPECT_EQ(viewer->getFilteredMessageIndex(0), -1);
  EXPECT_EQ(viewer->openQDTraceFile(viewertest::writeRaw(dir_, "none.qdt", {}).c_str()), 0);
  EXPECT_EQ(viewer->refresh(), 0u);
  EXPECT_STREQ(viewer->getMessage(-1, true), "Invalid index");
  EXPECT_EQ(viewer->openQDTraceFile(nullptr), 0);
}

// The text handed out stays readable, unchanged, while other calls run and the model thread
// raises its events, until the next getMessage.
TEST_F(TraceViewerFixture, TextStaysValidUntilTheNextGetMessage) {
  const std::string path = viewertest::writeQdt(dir_, "many.qdt", viewertest::canMessages(5000));
  ViewerHandle viewer;
  RecordingListener listener;
  viewer->addListener(&listener);
  ASSERT_GT(viewer->openQDTraceFile(path.c_str()), 0);
  const char* text = viewer->getMessage(3, false);
  const std::string copy = text;
  viewer->updateFilter("CAN #1", true);
  const uint32_t shown = viewer->refresh();
  EXPECT_GT(viewer->getOrigMessageIndex(3), 3);
  EXPECT_EQ(viewer->getFilteredMessageIndex(3), -1);  // a frame of CAN #1
  viewer->removeListener(&listener);
  viewer->updateFilter("CAN #1", false);
  EXPECT_EQ(text, copy);
  const char* next = viewer->getMessage(static_cast<int32_t>(shown) - 1, true);
  EXPECT_EQ(std::string(next).substr(0, 10), std::string(next, 10));
  EXPECT_NE(std::string(next), copy);
  EXPECT_EQ(viewer->refresh(), 5003u);
  EXPECT_EQ(std::string(viewer->getMessage(3, false)), copy);
}

// A listener that calls back from inside the indexing events: refresh while the index is not
// complete returns at once, and from the channel counts on (the index is complete) filters as
// any refresh; lines come meanwhile. Nothing waits for itself.
TEST_F(TraceViewerFixture, ListenersMayCallBackFromInsideEvents) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  struct CallingListener : RecordingListener {
    TraceViewer* viewer = nullptr;
    bool first = true;
    void busyChanged(bool busy) override {
      RecordingListener::busyChanged(busy);
      if (busy && first) {
        first = false;
        add("early refresh " + std::to_string(viewer->refresh()));
      }
    }
    void channelMessageCount(const char* name, uint32_t count) override {
      RecordingListener::channelMessageCount(name, count);
      if (std::string(name) != "CAN #1") return;
      viewer->updateFilter("CAN #1", true);
      add("refresh " + std::to_string(viewer->refresh()));
      add(std::string("line ") + viewer->getMessage(0, true));
    }
  };
  ViewerHandle viewer;
  CallingListener listener;
  listener.viewer = viewer.viewer;
  viewer->addListener(&listener);
  const int32_t count = viewer->openQDTraceFile(path.c_str());
  const uint32_t shown = viewer->refresh();
  EXPECT_EQ(shown, static_cast<uint32_t>(count) - 3);
  const std::vector<std::string> events = listener.events();
  EXPECT_EQ(startingWith(events, "early refresh "), std::vector<std::string>{"early refresh 0"});
  EXPECT_EQ(startingWith(events, "refresh "), std::vector<std::string>{"refresh " + std::to_string(shown)});
  EXPECT_EQ(startingWith(events, "line 00000024  LEN[").size(), 1u);
}

// The model thread is ended before the listeners go: a viewer released while a listener is
// inside an event gets no further event, and nothing reaches the destroyed container.
TEST_F(TraceViewerFixture, ReleaseWhileAnEventIsDeliveredEndsTheModelThreadFirst) {
  const std::string path = viewertest::writeQdt(dir_, "many.qdt", viewertest::canMessages(2000));
  struct BlockingListener : RecordingListener {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    void busyChanged(bool busy) override {
      RecordingListener::busyChanged(busy);
      std::unique_lock lock(mutex);
      inside = true;
      changed.notify_all();
      // Holds the model thread in the event while the test releases the viewer.
      changed.wait_for(lock, std::chrono::milliseconds(200), [] { return false; });
    }
  };
  BlockingListener listener;
  auto* viewer = new TraceViewer();
  viewer->addListener(&listener);
  ASSERT_GT(viewer->openQDTraceFile(path.c_str()), 0);
  {
    std::unique_lock lock(listener.mutex);
    listener.changed.wait(lock, [&] { return listener.inside; });
  }
  viewer->release();
  EXPECT_EQ(listener.events(), std::vector<std::string>{"busy 1"});
}

// Closing and reopening while the model thread indexes: release at once, open another file
// at once (its count and lines win), lines asked from another thread meanwhile.
TEST_F(TraceViewerFixture, ReleaseAndReopenWhileIndexing) {
  const std::string big = viewertest::writeQdt(dir_, "big.qdt", viewertest::canMessages(20000));
  const std::string small = viewertest::writeQdt(dir_, "small.qdt", viewertest::mixedMessages());
  for (int round = 0; round < 3; ++round) {
    auto* viewer = new TraceViewer();
    RecordingListener listener;
    viewer->addListener(&listener);
    ASSERT_EQ(viewer->openQDTraceFile(big.c_str()), 20003);
    viewer->release();
  }
  ViewerHandle reference;
  const int32_t smallCount = reference->openQDTraceFile(small.c_str());
  reference->refresh();
  std::vector<std::string> smallLines;
  for (int32_t i = 0; i < smallCount; ++i) smallLines.push_back(reference->getMessage(i, false));

  ViewerHandle viewer;
  RecordingListener listener;
  viewer->addListener(&listener);
  ASSERT_EQ(viewer->openQDTraceFile(big.c_str()), 20003);
  std::thread reader([&viewer] {
    for (int32_t i = 0; i < 2000; ++i) {
      bool error = false;
      viewer->getModel().getMessageText(i * 7, error, i % 2 == 0);
      viewer->getFilteredMessageIndex(i);
    }
  });
  EXPECT_EQ(viewer->openQDTraceFile(small.c_str()), smallCount);
  reader.join();
  EXPECT_EQ(viewer->refresh(), static_cast<uint32_t>(smallCount));
  for (int32_t i = 0; i < smallCount; ++i) EXPECT_EQ(viewer->getMessage(i, false), smallLines[static_cast<size_t>(i)]);
  // The second file's counts came after the first file's indexing was ended.
  const std::vector<std::string> counts = startingWith(listener.events(), "count ");
  EXPECT_NE(std::find(counts.begin(), counts.end(), "count CAN #1 3"), counts.end());
}

// Hosts' callback records: every event reaches each registered record, a record registered
// twice twice; removal takes one adapter of that viewer at a time, never another viewer's over
// the same record; unknown records change nothing; a released viewer's adapters go with it.
namespace callbacks {

std::mutex mutex;
std::vector<std::string> calls;
void record(const std::string& call) {
  std::lock_guard lock(mutex);
  calls.push_back(call);
}
std::vector<std::string> take() {
  std::lock_guard lock(mutex);
  std::vector<std::string> out;
  out.swap(calls);
  return out;
}
void countA(uint32_t count) { record("A messages " + std::to_string(count)); }
void busyA(bool busy) { record(busy ? "A busy 1" : "A busy 0"); }
void channelCountA(const char* name, uint32_t count) { record("A count " + std::string(name) + " " + std::to_string(count)); }
void foundA(const IChannel*, const char* name) { record("A found " + std::string(name)); }
void busyB(bool busy) { record(busy ? "B busy 1" : "B busy 0"); }

}  // namespace callbacks

TEST_F(TraceViewerFixture, CallbackRecordsThroughTheAdapterRegistry) {
  const std::string path = viewertest::writeQdt(dir_, "mixed.qdt", viewertest::mixedMessages());
  TraceViewerAdapterRegistry& registry = TraceViewerAdapterRegistry::instance();
  const TraceViewerCallbacks a{&callbacks::countA, &callbacks::busyA, &callbacks::channelCountA, &callbacks::foundA};
  const TraceViewerCallbacks b{nullptr, &callbacks::busyB, nullptr, nullptr};
  const TraceViewerCallbacks unknown{&callbacks::countA, nullptr, nullptr, nullptr};
  const size_t before = registry.size();
  ViewerHandle one;
  ViewerHandle two;
  one->openQDTraceFile(path.c_str());
  two->openQDTraceFile(path.c_str());
  one->refresh();
  two->refresh();
  registry.add(one.viewer, &a);
  registry.add(one.viewer, &a);
  registry.add(one.viewer, &b);
  registry.add(two.viewer, &a);
  EXPECT_EQ(registry.size(), before + 4);

  struct Step {
    const char* name;
    ITraceViewer* viewer;
    const TraceViewerCallbacks* removed;  // null: nothing removed before the refresh
    std::vector<std::string> calls;
  };
  const std::string n = std::to_string(one->refresh());
  callbacks::take();
  const std::vector<std::string> twiceA = {"A busy 1", "A busy 1", "B busy 1", "A messages " + n, "A messages " + n,
                                           "A busy 0", "A busy 0", "B busy 0"};
  const Step steps[] = {
      {"record registered twice", one.viewer, nullptr, twiceA},
      {"unknown record removed", one.viewer, &unknown, twiceA},
      {"one of the two removed", one.viewer, &a, {"A busy 1", "B busy 1", "A messages " + n, "A busy 0", "B busy 0"}},
      {"the other removed", one.viewer, &a, {"B busy 1", "B busy 0"}},
      {"removed again", one.viewer, &a, {"B busy 1", "B busy 0"}},
      {"the other viewer keeps its adapter", two.viewer, nullptr, {"A busy 1", "A messages " + n, "A busy 0"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.removed != nullptr) registry.remove(step.viewer, step.removed);
    step.viewer->refresh();
    EXPECT_EQ(callbacks::take(), step.calls);
  }
  EXPECT_EQ(registry.size(), before + 2);
  one->release();
  one.viewer = nullptr;
  EXPECT_EQ(registry.size(), before + 1);
  registry.remove(two.viewer, &a);
  EXPECT_EQ(registry.size(), before);
}

}  // namespace TraceViewerTest
