// The plain exports on several threads at once: C listener tables added and removed from inside
// a listener call while another thread adds and removes its own, a table that renews itself in
// its call, a table removed inside a report and freed at the next record, two streaming objects
// whose listeners change each other's tables, and kind queries that change the tables.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KRNXOnlineStreamingLib/KRNXOnlineStreamingLib.h"
#include "StreamingRecords.h"
#include "streaming/KRNXStreaming.h"
#include "streaming/StreamingLibrary.h"

namespace streamingexports_test {
namespace {

using namespace streamtest;
using namespace std::chrono_literals;

// What the C functions below reach: the object and the tables, and what was heard.
struct Host {
  IKRNXStreaming* streaming = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  int heard = 0;
};
Host host;

void ignoreMessage(const uint8_t*, uint32_t, const char*) {}
void ignoreError(StreamingError) {}
void ignoreDiscarded(uint32_t, const IChannelList*) {}
int rawRecords() { return 0; }
void ignoreDropped(int32_t) {}

// Added and removed again from inside each call of the listening table.
const StreamingListenerFunctions inner = {ignoreMessage, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
// Added and removed by another thread all the while.
const StreamingListenerFunctions outer = {ignoreMessage, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};

void listenAndChangeTables(const uint8_t*, uint32_t, const char*) {
  addPureCStreamingListener(host.streaming, &inner);
  removePureCStreamingListener(host.streaming, &inner);
  const std::lock_guard<std::mutex> lock(host.mutex);
  ++host.heard;
  host.changed.notify_all();
}
const StreamingListenerFunctions listening = {listenAndChangeTables, ignoreError, ignoreDiscarded, rawRecords,
                                              ignoreDropped};

ForwardedMessage canRecordOfPort(uint64_t time) {
  ForwardedMessage f;
  f.port = 1;
  f.message = decode(canRecord(0, static_cast<uint32_t>(time), time));
  f.mainboardNumber = 26;
  return f;
}

TEST(CListeners, TablesAddedAndRemovedInsideAListenerCallAndOnAnotherThreadDoNotBlockEachOther) {
  ASSERT_TRUE(StreamingLibrary::startup());
  host.streaming = getKRNXStreamingInterface(0, 0);
  ASSERT_NE(host.streaming, nullptr);
  MessageForwarderThread& forwarder = static_cast<KRNXStreaming*>(host.streaming)->forwarder();
  forwarder.setStreamingPorts({{26, {1}}});
  addPureCStreamingListener(host.streaming, &listening);
  ASSERT_TRUE(forwarder.startAndWait());

  // One record a step, each step a chance for the other thread's removal to free a table the
  // step still calls: for a few seconds, record after record.
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!done.load()) {
      addPureCStreamingListener(host.streaming, &outer);
      removePureCStreamingListener(host.streaming, &outer);
    }
  });
  const auto end = std::chrono::steady_clock::now() + 3s;
  int sent = 0;
  bool allHeard = true;
  while (allHeard && std::chrono::steady_clock::now() < end) {
    forwarder.onMessageReceived(canRecordOfPort(1000 + static_cast<uint64_t>(sent)));
    ++sent;
    // Each record heard before the next goes out, so that every one is a step of its own.
    std::unique_lock<std::mutex> lock(host.mutex);
    allHeard = host.changed.wait_for(lock, 30s, [&] { return host.heard == sent; });
  }
  if (!allHeard) {
    // Both threads wait for each other for good: nothing can be joined or released.
    std::fprintf(stderr, "deadlock: %d of %d records heard\n", host.heard, sent);
    std::fflush(stderr);
    std::_Exit(1);
  }
  done = true;
  other.join();
  forwarder.stopAndJoin();
  removePureCStreamingListener(host.streaming, &listening);
  EXPECT_EQ(static_cast<KRNXStreaming*>(host.streaming)->forwarder().computeListenerMode(), 0);
  releaseKRNXStreamingInterface(host.streaming);
  host.streaming = nullptr;
}

// Three tables, the middle one removing and adding itself again in each of its calls.
struct Heard {
  std::atomic<int> before{0};
  std::atomic<int> itself{0};
  std::atomic<int> after{0};
};
Heard heard;
void hearBefore(const uint8_t*, uint32_t, const char*) { ++heard.before; }
void hearAfter(const uint8_t*, uint32_t, const char*) { ++heard.after; }
void hearAndRenewItself(const uint8_t*, uint32_t, const char*);
const StreamingListenerFunctions before = {hearBefore, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
const StreamingListenerFunctions renewing = {hearAndRenewItself, ignoreError, ignoreDiscarded, rawRecords,
                                             ignoreDropped};
const StreamingListenerFunctions after = {hearAfter, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
void hearAndRenewItself(const uint8_t*, uint32_t, const char*) {
  ++heard.itself;
  removePureCStreamingListener(host.streaming, &renewing);
  addPureCStreamingListener(host.streaming, &renewing);
}

TEST(CListeners, ATableThatRemovesAndAddsItselfInItsCallHearsEveryRecord) {
  ASSERT_TRUE(StreamingLibrary::startup());
  host.streaming = getKRNXStreamingInterface(0, 0);
  ASSERT_NE(host.streaming, nullptr);
  MessageForwarderThread& forwarder = static_cast<KRNXStreaming*>(host.streaming)->forwarder();
  forwarder.setStreamingPorts({{26, {1}}});
  for (const StreamingListenerFunctions* table : {&before, &renewing, &after})
    addPureCStreamingListener(host.streaming, table);
  ASSERT_TRUE(forwarder.startAndWait());
  // Registered whenever a record's delivery begins, it hears each one, also where many go out
  // in one step.
  constexpr int kRecords = 1500;
  std::vector<ForwardedMessage> batch;
  for (int i = 0; i < kRecords; ++i) batch.push_back(canRecordOfPort(1000 + static_cast<uint64_t>(i)));
  ASSERT_TRUE(forwarder.onMessagesReceived(batch));
  for (int i = 0; i < 3000 && heard.after.load() < kRecords; ++i) std::this_thread::sleep_for(5ms);
  forwarder.stopAndJoin();
  EXPECT_EQ(heard.before.load(), kRecords);
  EXPECT_EQ(heard.itself.load(), kRecords);
  EXPECT_EQ(heard.after.load(), kRecords);
  releaseKRNXStreamingInterface(host.streaming);
  host.streaming = nullptr;
}

// The case of a host that frees a table as the header allows: A then B; A removes B inside its
// discard report and frees B's table at its own next record.
struct Freeing {
  StreamingListenerFunctions* b = nullptr;
  bool removed = false;
  std::atomic<int> aHeard{0};
  std::atomic<int> bHeard{0};
};
Freeing freeing;
void aHears(const uint8_t*, uint32_t, const char*) {
  ++freeing.aHeard;
  if (freeing.removed && freeing.b != nullptr) {
    delete freeing.b;
    freeing.b = nullptr;
  }
}
void aRemovesB(uint32_t, const IChannelList*) {
  removePureCStreamingListener(host.streaming, freeing.b);
  freeing.removed = true;
}
void bHears(const uint8_t*, uint32_t, const char*) { ++freeing.bHeard; }

TEST(CListeners, ATableRemovedInsideADiscardReportAndFreedAtTheNextRecordIsNotCalledAgain) {
  ASSERT_TRUE(StreamingLibrary::startup());
  freeing.removed = false;
  freeing.aHeard = 0;
  freeing.bHeard = 0;
  host.streaming = getKRNXStreamingInterface(0, 0);
  ASSERT_NE(host.streaming, nullptr);
  MessageForwarderThread& forwarder = static_cast<KRNXStreaming*>(host.streaming)->forwarder();
  forwarder.setStreamingPorts({{26, {1}}});
  const StreamingListenerFunctions a = {aHears, ignoreError, aRemovesB, rawRecords, ignoreDropped};
  freeing.b = new StreamingListenerFunctions{bHears, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  addPureCStreamingListener(host.streaming, &a);
  addPureCStreamingListener(host.streaming, freeing.b);
  ASSERT_TRUE(forwarder.startAndWait());
  // Bytes were dropped after record 1000: the report comes between it and record 1001.
  forwarder.onDataDiscarded(500, StreamingChannelList(), 1000, 26, 1);
  std::vector<ForwardedMessage> batch;
  for (const uint64_t time : {1000, 1001, 1002}) batch.push_back(canRecordOfPort(time));
  ASSERT_TRUE(forwarder.onMessagesReceived(batch));
  for (int i = 0; i < 3000 && freeing.aHeard.load() < 3; ++i) std::this_thread::sleep_for(5ms);
  forwarder.stopAndJoin();
  EXPECT_EQ(freeing.aHeard.load(), 3);
  EXPECT_EQ(freeing.bHeard.load(), 1);
  EXPECT_EQ(freeing.b, nullptr);
  removePureCStreamingListener(host.streaming, &a);
  releaseKRNXStreamingInterface(host.streaming);
  host.streaming = nullptr;
}

// Two streaming objects, each one's listener removing and adding again, in every call, a table
// of the other's; both deliver at once from the first record on.
struct Crossing {
  IKRNXStreaming* objects[2] = {nullptr, nullptr};
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  std::atomic<int> heard[2] = {0, 0};
};
Crossing crossing;
const StreamingListenerFunctions spare[2] = {
    {ignoreMessage, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped},
    {ignoreMessage, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped}};
void changeTheOthers(int self) {
  if (crossing.heard[self].load() == 0) {
    // Both deliveries inside a call before either changes the other's tables.
    std::unique_lock<std::mutex> lock(crossing.mutex);
    ++crossing.inside;
    crossing.changed.notify_all();
    crossing.changed.wait_for(lock, 10s, [] { return crossing.inside == 2; });
  }
  const int other = 1 - self;
  removePureCStreamingListener(crossing.objects[other], &spare[other]);
  addPureCStreamingListener(crossing.objects[other], &spare[other]);
  ++crossing.heard[self];
}
void firstChanges(const uint8_t*, uint32_t, const char*) { changeTheOthers(0); }
void secondChanges(const uint8_t*, uint32_t, const char*) { changeTheOthers(1); }

TEST(CListeners, ListenersOfTwoObjectsThatChangeEachOthersTablesKeepBothStreaming) {
  ASSERT_TRUE(StreamingLibrary::startup());
  crossing.inside = 0;
  for (std::atomic<int>& heard : crossing.heard) heard = 0;
  const StreamingListenerFunctions changing[2] = {
      {firstChanges, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped},
      {secondChanges, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped}};
  MessageForwarderThread* forwarders[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i) {
    crossing.objects[i] = getKRNXStreamingInterface(0, 0);
    ASSERT_NE(crossing.objects[i], nullptr);
    forwarders[i] = &static_cast<KRNXStreaming*>(crossing.objects[i])->forwarder();
    forwarders[i]->setStreamingPorts({{26, {1}}});
    addPureCStreamingListener(crossing.objects[i], &changing[i]);
    addPureCStreamingListener(crossing.objects[i], &spare[i]);
    ASSERT_TRUE(forwarders[i]->startAndWait());
  }
  constexpr int kRecords = 2000;
  for (MessageForwarderThread* forwarder : forwarders) {
    std::vector<ForwardedMessage> batch;
    for (int i = 0; i < kRecords; ++i) batch.push_back(canRecordOfPort(1000 + static_cast<uint64_t>(i)));
    ASSERT_TRUE(forwarder->onMessagesReceived(batch));
  }
  for (int i = 0; i < 6000 && (crossing.heard[0].load() < kRecords || crossing.heard[1].load() < kRecords); ++i)
    std::this_thread::sleep_for(5ms);
  if (crossing.heard[0].load() < kRecords || crossing.heard[1].load() < kRecords) {
    // Each delivery waits for the other's for good: nothing can be joined or released.
    std::fprintf(stderr, "deadlock: %d and %d of %d records heard\n", crossing.heard[0].load(),
                 crossing.heard[1].load(), kRecords);
    std::fflush(stderr);
    std::_Exit(1);
  }
  for (int i = 0; i < 2; ++i) {
    forwarders[i]->stopAndJoin();
    removePureCStreamingListener(crossing.objects[i], &changing[i]);
    removePureCStreamingListener(crossing.objects[i], &spare[i]);
    EXPECT_EQ(forwarders[i]->computeListenerMode(), 0);
  }
  for (IKRNXStreaming*& object : crossing.objects) {
    releaseKRNXStreamingInterface(object);
    object = nullptr;
  }
}

// The header's rule for a table of one object removed inside a call of another: the second
// object is delivering a record (its first table, S, is in its call); the first object's
// listener removes the second's last table, B, and the removal returns at once; the host then
// frees B's table in the call of the second object's next table, A, which hears that record
// after the removal: B is called no more, for that record or any later one.
struct Across {
  IKRNXStreaming* remover = nullptr;
  IKRNXStreaming* owner = nullptr;
  StreamingListenerFunctions* b = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool sInside = false;
  bool removed = false;
  bool sWaitedInVain = false;
  std::atomic<int> sHeard{0};
  std::atomic<int> aHeard{0};
  std::atomic<int> bHeard{0};
};
Across across;
void sWaitsForTheRemoval(const uint8_t*, uint32_t, const char*) {
  if (across.sHeard++ > 0) return;
  std::unique_lock<std::mutex> lock(across.mutex);
  across.sInside = true;
  across.changed.notify_all();
  across.sWaitedInVain = !across.changed.wait_for(lock, 10s, [] { return across.removed; });
}
void aFreesB(const uint8_t*, uint32_t, const char*) {
  ++across.aHeard;
  const std::lock_guard<std::mutex> lock(across.mutex);
  if (across.removed && across.b != nullptr) {
    delete across.b;
    across.b = nullptr;
  }
}
void bIsHeard(const uint8_t*, uint32_t, const char*) { ++across.bHeard; }
void removesBOfTheOther(const uint8_t*, uint32_t, const char*) {
  StreamingListenerFunctions* b = nullptr;
  {
    std::unique_lock<std::mutex> lock(across.mutex);
    if (!across.changed.wait_for(lock, 10s, [] { return across.sInside; }) || across.removed) return;
    b = across.b;
  }
  removePureCStreamingListener(across.owner, b);
  const std::lock_guard<std::mutex> lock(across.mutex);
  across.removed = true;
  across.changed.notify_all();
}

TEST(CListeners, ATableOfAnotherObjectRemovedInsideACallIsCalledNoMoreOnceTheRemovalReturns) {
  ASSERT_TRUE(StreamingLibrary::startup());
  across.sInside = across.removed = across.sWaitedInVain = false;
  across.sHeard = across.aHeard = across.bHeard = 0;
  const StreamingListenerFunctions remover = {removesBOfTheOther, ignoreError, ignoreDiscarded, rawRecords,
                                              ignoreDropped};
  const StreamingListenerFunctions s = {sWaitsForTheRemoval, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  const StreamingListenerFunctions a = {aFreesB, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  across.b = new StreamingListenerFunctions{bIsHeard, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  across.remover = getKRNXStreamingInterface(0, 0);
  across.owner = getKRNXStreamingInterface(0, 0);
  ASSERT_NE(across.remover, nullptr);
  ASSERT_NE(across.owner, nullptr);
  addPureCStreamingListener(across.remover, &remover);
  for (const StreamingListenerFunctions* table : {&s, &a, static_cast<const StreamingListenerFunctions*>(across.b)})
    addPureCStreamingListener(across.owner, table);
  MessageForwarderThread& removing = static_cast<KRNXStreaming*>(across.remover)->forwarder();
  MessageForwarderThread& owning = static_cast<KRNXStreaming*>(across.owner)->forwarder();
  for (MessageForwarderThread* forwarder : {&removing, &owning}) {
    forwarder->setStreamingPorts({{26, {1}}});
    ASSERT_TRUE(forwarder->startAndWait());
  }
  ASSERT_TRUE(owning.onMessageReceived(canRecordOfPort(1000)));
  ASSERT_TRUE(removing.onMessageReceived(canRecordOfPort(1000)));
  for (int i = 0; i < 5000 && across.aHeard.load() < 1; ++i) std::this_thread::sleep_for(5ms);
  // A later record of B's object, after the one under way.
  ASSERT_TRUE(owning.onMessageReceived(canRecordOfPort(1001)));
  for (int i = 0; i < 5000 && across.aHeard.load() < 2; ++i) std::this_thread::sleep_for(5ms);
  for (MessageForwarderThread* forwarder : {&removing, &owning}) forwarder->stopAndJoin();
  EXPECT_FALSE(across.sWaitedInVain) << "the removal waited for the record under way";
  EXPECT_EQ(across.aHeard.load(), 2);
  EXPECT_EQ(across.bHeard.load(), 0);
  EXPECT_EQ(across.b, nullptr);
  removePureCStreamingListener(across.remover, &remover);
  removePureCStreamingListener(across.owner, &s);
  removePureCStreamingListener(across.owner, &a);
  releaseKRNXStreamingInterface(across.remover);
  releaseKRNXStreamingInterface(across.owner);
}

// Kind queries that change the tables of their own object. Tables K (text lines), C and B (record
// bytes) of one object; while a table is added the library asks every table its kind, and K's
// answer, once armed, makes one change of the tables.
struct Kinds {
  std::atomic<bool> armed{false};
  void (*change)() = nullptr;
  // Records heard by K, C, B and D.
  std::array<std::atomic<int>, 4> heard{};
};
Kinds kinds;
int kAnswersAndChanges() {
  if (kinds.armed.exchange(false)) kinds.change();
  return 1;
}
void kHears(const uint8_t*, uint32_t, const char*) { ++kinds.heard[0]; }
void cHears(const uint8_t*, uint32_t, const char*) { ++kinds.heard[1]; }
void bHearsKinds(const uint8_t*, uint32_t, const char*) { ++kinds.heard[2]; }
void dHears(const uint8_t*, uint32_t, const char*) { ++kinds.heard[3]; }
const StreamingListenerFunctions kTable = {kHears, ignoreError, ignoreDiscarded, kAnswersAndChanges, ignoreDropped};
const StreamingListenerFunctions cTable = {cHears, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
const StreamingListenerFunctions bTable = {bHearsKinds, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
const StreamingListenerFunctions dTable = {dHears, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};

std::vector<int> kindsHeard() {
  std::vector<int> out;
  for (const std::atomic<int>& count : kinds.heard) out.push_back(count.load());
  return out;
}
void clearKindsHeard() {
  for (std::atomic<int>& count : kinds.heard) count = 0;
}

// Runs the call on a thread of its own. One that has not returned after 10 s waits for good:
// nothing can be joined or released then, so the process ends.
template <typename Call>
void expectReturns(const char* what, Call call) {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread caller([&] {
    call();
    done.set_value();
  });
  if (returned.wait_for(10s) != std::future_status::ready) {
    std::fprintf(stderr, "deadlock: %s never returns\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
  caller.join();
}

// Delivers one record of the object and waits until the last table of its list (B, or D where
// it was added) has heard it.
void deliverOneRecord(IKRNXStreaming* streaming, size_t lastTable) {
  MessageForwarderThread& forwarder = static_cast<KRNXStreaming*>(streaming)->forwarder();
  forwarder.setStreamingPorts({{26, {1}}});
  ASSERT_TRUE(forwarder.startAndWait());
  ASSERT_TRUE(forwarder.onMessageReceived(canRecordOfPort(1000)));
  for (int i = 0; i < 2000 && kinds.heard[lastTable].load() == 0; ++i) std::this_thread::sleep_for(5ms);
  forwarder.stopAndJoin();
}

TEST(CListeners, AKindQueryThatChangesTheTablesOfItsObjectLetsTheAddReturn) {
  ASSERT_TRUE(StreamingLibrary::startup());
  const struct {
    const char* name;
    void (*change)();
    // Records heard by K, C, B, D, and the listener mode after the add.
    std::vector<int> heard;
    int32_t mode;
  } cases[] = {
      {"K removes C", [] { removePureCStreamingListener(host.streaming, &cTable); }, {1, 0, 1, 0}, 3},
      {"K removes itself", [] { removePureCStreamingListener(host.streaming, &kTable); }, {0, 1, 1, 0}, 2},
      {"K adds D", [] { addPureCStreamingListener(host.streaming, &dTable); }, {1, 1, 1, 1}, 3},
      // Refused inside the call: the add would go on inside an object that is gone.
      {"K releases the object", [] { releaseKRNXStreamingInterface(host.streaming); }, {1, 1, 1, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearKindsHeard();
    host.streaming = getKRNXStreamingInterface(0, 0);
    ASSERT_NE(host.streaming, nullptr);
    addPureCStreamingListener(host.streaming, &kTable);
    addPureCStreamingListener(host.streaming, &cTable);
    kinds.change = c.change;
    kinds.armed = true;
    expectReturns("an add whose kind query changes the tables",
                  [] { addPureCStreamingListener(host.streaming, &bTable); });
    EXPECT_FALSE(kinds.armed.load()) << "K was not asked its kind";
    EXPECT_EQ(static_cast<KRNXStreaming*>(host.streaming)->forwarder().computeListenerMode(), c.mode);
    deliverOneRecord(host.streaming, c.heard[3] != 0 ? 3 : 2);
    EXPECT_EQ(kindsHeard(), c.heard);
    for (const StreamingListenerFunctions* table : {&kTable, &cTable, &bTable, &dTable})
      removePureCStreamingListener(host.streaming, table);
    releaseKRNXStreamingInterface(host.streaming);
    host.streaming = nullptr;
  }
}

// The same from inside a listener call of another object X, whose listener adds B to this object
// (Y), K armed just before: once while Y delivers nothing, once while Y's first table H is inside
// its call of a record and waits until the add has returned. Y's delivery may wait for X's call,
// so the add must not wait for Y's delivery.
struct Inside {
  IKRNXStreaming* x = nullptr;
  bool yDelivers = false;
  std::mutex mutex;
  std::condition_variable changed;
  bool hInside = false;
  bool added = false;
  bool hWaitedInVain = false;
  std::atomic<int> hHeard{0};
};
Inside inside;
void hWaitsForTheAdd(const uint8_t*, uint32_t, const char*) {
  if (inside.hHeard++ > 0 || !inside.yDelivers) return;
  std::unique_lock<std::mutex> lock(inside.mutex);
  inside.hInside = true;
  inside.changed.notify_all();
  inside.hWaitedInVain = !inside.changed.wait_for(lock, 10s, [] { return inside.added; });
}
void addsBToY(const uint8_t*, uint32_t, const char*) {
  if (inside.yDelivers) {
    std::unique_lock<std::mutex> lock(inside.mutex);
    if (!inside.changed.wait_for(lock, 10s, [] { return inside.hInside; })) return;
  }
  kinds.armed = true;
  addPureCStreamingListener(host.streaming, &bTable);
  const std::lock_guard<std::mutex> lock(inside.mutex);
  inside.added = true;
  inside.changed.notify_all();
}

TEST(CListeners, AKindQueryAskedInsideAnotherObjectsListenerCallNeitherWaitsForThisObjectNorBlocks) {
  ASSERT_TRUE(StreamingLibrary::startup());
  const StreamingListenerFunctions h = {hWaitsForTheAdd, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  const StreamingListenerFunctions adder = {addsBToY, ignoreError, ignoreDiscarded, rawRecords, ignoreDropped};
  for (const bool yDelivers : {false, true}) {
    SCOPED_TRACE(yDelivers ? "while Y delivers" : "while Y delivers nothing");
    clearKindsHeard();
    inside.yDelivers = yDelivers;
    inside.hInside = inside.added = inside.hWaitedInVain = false;
    inside.hHeard = 0;
    host.streaming = getKRNXStreamingInterface(0, 0);
    inside.x = getKRNXStreamingInterface(0, 0);
    ASSERT_NE(host.streaming, nullptr);
    ASSERT_NE(inside.x, nullptr);
    for (const StreamingListenerFunctions* table : {&h, &kTable, &cTable})
      addPureCStreamingListener(host.streaming, table);
    addPureCStreamingListener(inside.x, &adder);
    kinds.change = [] { removePureCStreamingListener(host.streaming, &cTable); };
    MessageForwarderThread& y = static_cast<KRNXStreaming*>(host.streaming)->forwarder();
    MessageForwarderThread& x = static_cast<KRNXStreaming*>(inside.x)->forwarder();
    for (MessageForwarderThread* forwarder : {&x, &y}) {
      forwarder->setStreamingPorts({{26, {1}}});
      ASSERT_TRUE(forwarder->startAndWait());
    }
    if (yDelivers) {
      ASSERT_TRUE(y.onMessageReceived(canRecordOfPort(1000)));
    }
    ASSERT_TRUE(x.onMessageReceived(canRecordOfPort(1000)));
    {
      std::unique_lock<std::mutex> lock(inside.mutex);
      if (!inside.changed.wait_for(lock, 20s, [] { return inside.added; })) {
        std::fprintf(stderr, "deadlock: the add inside the other object's call never returns\n");
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
    // Y's record under way goes on to K and C once H has returned.
    for (int i = 0; i < 2000 && yDelivers && kinds.heard[1].load() == 0; ++i) std::this_thread::sleep_for(5ms);
    {
      const std::lock_guard<std::mutex> lock(inside.mutex);
      EXPECT_FALSE(inside.hWaitedInVain) << "the add waited for the record under way";
    }
    // The record after the add: C, removed in a kind query, hears it no more; B does.
    clearKindsHeard();
    ASSERT_TRUE(y.onMessageReceived(canRecordOfPort(2000)));
    for (int i = 0; i < 2000 && kinds.heard[2].load() == 0; ++i) std::this_thread::sleep_for(5ms);
    for (MessageForwarderThread* forwarder : {&x, &y}) forwarder->stopAndJoin();
    EXPECT_FALSE(kinds.armed.load()) << "K was not asked its kind";
    EXPECT_EQ(kindsHeard(), (std::vector<int>{1, 0, 1, 0}));
    for (const StreamingListenerFunctions* table : {&h, &kTable, &cTable, &bTable})
      removePureCStreamingListener(host.streaming, table);
    removePureCStreamingListener(inside.x, &adder);
    releaseKRNXStreamingInterface(inside.x);
    releaseKRNXStreamingInterface(host.streaming);
    host.streaming = inside.x = nullptr;
  }
}

}  // namespace
}  // namespace streamingexports_test
