// Hosts' function tables: a host of our own registers class listeners and function tables at
// once and hears every event through both, null entries answer as no listener would, and the
// library's adapters live exactly as long as some client holds a registration of their table.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "client/KRNXClientListenerContainer.h"
#include "client/ListenerAdapterRegistry.h"
#include "client/ListenerDeliveries.h"
#include "client/ListenerTestHost.h"

namespace ListenerAdapterTest {
namespace {

using listenertest::EventLog;
using listenertest::FunctionHost;
using listenertest::RecordingListener;
using Lines = std::vector<std::string>;

// Each event with its arguments, and the line every listener of the host writes for it.
struct Event {
  // Raises the event on whichever container it is given, so one list serves a container with
  // listeners and one whose table holds nothing but null entries.
  std::function<void(KRNXClientListenerContainer&)> raise;
  std::string line;
};

// Builds the shared event list. The arguments are static because the lambdas capture nothing and
// run after this function has returned; pointers to ordinary locals would dangle by then. The
// values differ from event to event so that a mixed-up argument shows in the log line, and 1ull <<
// 40 (1099511627776) would not survive being squeezed into 32 bits.
std::vector<Event> everyEvent() {
  static OnlineLoggerInfo logger{};
  logger.name = "truck";
  static char subject[] = "subject";
  static const uint8_t record[] = {0x55, 0xaa, 0x01};
  static char buffer[16];
  using C = KRNXClientListenerContainer;
  return {
      {[](C& c) { c.onLoggerDetected(&logger); }, "onLoggerDetected truck"},
      {[](C& c) { c.onLoggerLost(&logger); }, "onLoggerLost truck"},
      {[](C& c) { c.onLoggerChanged(&logger); }, "onLoggerChanged truck"},
      {[](C& c) { c.onProgress(11); }, "onProgress 11"},
      {[](C& c) { c.onProgressText(12, "converting"); }, "onProgressText 12 converting"},
      {[](C& c) { c.onDeleteProgress(13); }, "onDeleteProgress 13"},
      {[](C& c) { c.onStatusText("status"); }, "onStatusText status"},
      {[](C& c) { c.onApprovalRequest(nullptr, 14); }, "onApprovalRequest 14"},
      {[](C& c) { c.onMessage(2, "warning"); }, "onMessage 2 warning"},
      {[](C& c) { c.onPathTooLong(buffer, sizeof buffer); }, "onPathTooLong 16"},
      {[](C& c) { c.onFileExists("/out/a.blf"); }, "onFileExists /out/a.blf"},
      {[](C& c) { c.onCredentialsRequest(15); }, "onCredentialsRequest 15"},
      {[](C& c) { c.onInvalidPwConfigFound(16); }, "onInvalidPwConfigFound 16"},
      {[](C& c) { c.onLoginFailed(); }, "onLoginFailed"},
      {[](C& c) { c.onCredentialsMissing(); }, "onCredentialsMissing"},
      {[](C& c) { c.onUserRightMissing(); }, "onUserRightMissing"},
      {[](C& c) { c.onLowDiskSpace(17, 18, "/disk", "low"); }, "onLowDiskSpace 17 18 /disk low"},
      {[](C& c) { c.onFirmwareUpdateProgress(19, 1, 2, "flashing"); }, "onFirmwareUpdateProgress 19 1 2 flashing"},
      {[](C& c) { c.onFirmwareUpdateError(20); }, "onFirmwareUpdateError 20"},
      {[](C& c) { c.onBugReportProgress(21, "report"); }, "onBugReportProgress 21 report"},
      {[](C& c) { c.onDownloadSize(1ull << 40); }, "onDownloadSize 1099511627776"},
      {[](C& c) { c.onConversionSize(22); }, "onConversionSize 22"},
      {[](C& c) { c.onPasswordRequest(0); }, "onPasswordRequest 0"},
      {[](C& c) { c.onLiveDownloadStopQuery(); }, "onLiveDownloadStopQuery"},
      {[](C& c) { c.onPrivateNotice(subject); }, "onPrivateNotice subject"},
      {[](C& c) { c.onFirmwareUpdateReconnected(true); }, "onFirmwareUpdateReconnected 1"},
      {[](C& c) { c.onMemberFirmwareUpdateProgress(23, 3, 4, "member", 700); },
       "onMemberFirmwareUpdateProgress 23 3 4 member 700"},
      {[](C& c) { c.onMemberFirmwareUpdateError(24, 701); }, "onMemberFirmwareUpdateError 24 701"},
      {[](C& c) { c.onMemberBugReportProgress(25, "part", 702); }, "onMemberBugReportProgress 25 part 702"},
      {[](C& c) { c.onMemberFirmwareUpdateReconnected(true, 703); }, "onMemberFirmwareUpdateReconnected 1 703"},
      {[](C& c) { c.onXcpDeviceAnalysisProgress(26, "analysis"); }, "onXcpDeviceAnalysisProgress 26 analysis"},
      {[](C& c) { c.onPrivateText(subject); }, "onPrivateText subject"},
      {[](C& c) { c.onOutputRenamed("/a", "/b"); }, "onOutputRenamed /a /b"},
      {[](C& c) { c.onLastRecord(record, 3); }, "onLastRecord 55aa01"},
      {[](C& c) { c.onPrivateRequest(subject, nullptr); }, "onPrivateRequest subject"},
      {[](C& c) { c.onPrivateSignal(subject); }, "onPrivateSignal subject"},
  };
}

// The function tables log onLastRecord with its length only.
std::string functionLine(const std::string& line) {
  // rfind with position 0 matches at the start of the line and nowhere else, so it is a prefix
  // test. The record of three bytes, logged by the class listener as "onLastRecord 55aa01",
  // becomes "onLastRecord 3"; other lines pass through unchanged.
  return line.rfind("onLastRecord", 0) == 0 ? "onLastRecord 3" : line;
}

// Registers the class listener before the tables, which is why the A line comes before the F1 line
// for each event. It also relies on the default answers letting the container go on asking: a 0
// from A to onProgress, for example, would end the round before the function table is reached.
TEST(ListenerAdapters, HostWithClassAndFunctionListenersHearsEveryEventThroughBoth) {
  EventLog log;
  FunctionHost<1>::attach(&log);
  const KRNXClientListenerFunctionPointers table = FunctionHost<1>::table();
  const PrivListenerFunctionPointers privateTable = FunctionHost<1>::privateTable();
  RecordingListener a("A", log);
  KRNXClientListenerContainer container;
  ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
  container.addListener(&a);
  container.addPrivateListener(&a);
  registry.addListener(&container, &table);
  registry.addPrivateListener(&container, &privateTable);
  const std::vector<Event> events = everyEvent();
  // The list holds 36 events. An event added to either interface has to be added to everyEvent()
  // and to this sum, or it goes untested here.
  ASSERT_EQ(events.size(), 25u + 12u - 1u) << "onDownloadProgress is raised below";
  for (const Event& e : events) {
    e.raise(container);
    // Taking the log inside the loop ties the two lines to this one event; a line left over from
    // an earlier event would make the comparison fail.
    EXPECT_EQ(log.take(), (Lines{"A " + e.line, "F1 " + functionLine(e.line)}));
  }
  // Kept out of the list because it writes two lines per listener: the container follows a
  // listener's onDownloadProgress with that listener's onProgress before it turns to the next one.
  container.onDownloadProgress(27, 5, 9);
  EXPECT_EQ(log.take(), (Lines{"A onDownloadProgress 27 5 9", "A onProgress 27", "F1 onDownloadProgress 27 5 9",
                               "F1 onProgress 27"}));
  // The removals must name the same container and the same table addresses as the additions.
  // Afterwards one public and one private event show that A, registered directly, is unaffected.
  registry.removeListener(&container, &table);
  registry.removePrivateListener(&container, &privateTable);
  container.onStatusText("alone");
  container.onPrivateSignal(nullptr);
  EXPECT_EQ(log.take(), (Lines{"A onStatusText alone", "A onPrivateSignal (null)"}));
  // The host's functions are static and outlive the test, while the log is a local variable, so
  // the pointer to it has to be withdrawn before the log goes.
  FunctionHost<1>::attach(nullptr);
}

// Calls the wrappers directly, without a container or registry in between, so that what is
// compared is the function's own answer and not the result of folding several listeners' answers.
TEST(ListenerAdapters, FunctionAnswersReachTheRaiserUnchanged) {
  EventLog log;
  FunctionHost<2>::attach(&log);
  // Taken by reference so that the assignment changes the map the host's functions read. A copy
  // would leave them giving their default answers.
  auto& answers = FunctionHost<2>::answers();
  answers = {{"onProgress", "0"},
             {"onFileExists", "-2"},
             {"onCredentialsRequest", "fleet/pw"},
             {"onPasswordRequest", "zip-pw"},
             {"onPathTooLong", "1"},
             {"onLiveDownloadStopQuery", "2"},  // any non-zero stops
             {"onMemberBugReportProgress", "0"},
             {"onPrivateRequest", "private"}};
  const KRNXClientListenerFunctionPointers table = FunctionHost<2>::table();
  const PrivListenerFunctionPointers privateTable = FunctionHost<2>::privateTable();
  KRNXClientListenerFuncWrapper wrapper(&table);
  PrivListenerFuncWrapper privateWrapper(&privateTable);
  char buffer[8];
  EXPECT_EQ(wrapper.onProgress(1), 0);
  EXPECT_EQ(wrapper.onFileExists("/f"), -2);
  EXPECT_STREQ(wrapper.onCredentialsRequest(1), "fleet/pw");
  EXPECT_STREQ(wrapper.onPasswordRequest(0), "zip-pw");
  EXPECT_EQ(wrapper.onPathTooLong(buffer, sizeof buffer), 1);
  // The function answers with an int and the wrapper with a bool, so the 2 set above has to arrive
  // as true.
  EXPECT_TRUE(wrapper.onLiveDownloadStopQuery());
  EXPECT_EQ(privateWrapper.onMemberBugReportProgress(1, "", 2), 0);
  char subject[] = "s";
  EXPECT_STREQ(static_cast<const char*>(privateWrapper.onPrivateRequest(subject, nullptr)), "private");
  // The answers are static like the log pointer; left in place they would still be given to a
  // later user of FunctionHost<2>.
  answers.clear();
  FunctionHost<2>::attach(nullptr);
}

// A host that fills only what it cares about: the rest answers as no listener would.
TEST(ListenerAdapters, NullEntriesAnswerAsAnEmptyListenerList) {
  // The empty braces set every function pointer to null, so a wrapper has to test an entry before
  // it calls it.
  const KRNXClientListenerFunctionPointers table{};
  const PrivListenerFunctionPointers privateTable{};
  KRNXClientListenerContainer withNulls;
  KRNXClientListenerContainer empty;
  ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
  registry.addListener(&withNulls, &table);
  registry.addPrivateListener(&withNulls, &privateTable);
  // The known content makes an unwanted write visible: the onPathTooLong question appends the
  // buffer to its answer, so an untouched buffer reads "0keep".
  char buffer[8] = "keep";
  char subject[] = "s";
  // One entry for each event that returns an answer, turned into text so that numbers, strings and
  // pointers can share one comparison. The lambdas take the container as a parameter because each
  // is run on both containers.
  const std::function<std::string(KRNXClientListenerContainer&)> questions[] = {
      [](auto& c) { return std::to_string(c.onDownloadProgress(1, 2, 3)); },
      [](auto& c) { return std::to_string(c.onProgress(1)); },
      [](auto& c) { return std::to_string(c.onProgressText(1, "t")); },
      [](auto& c) { return std::to_string(c.onDeleteProgress(1)); },
      [](auto& c) { return std::to_string(c.onApprovalRequest(nullptr, 1)); },
      [&](auto& c) { return std::to_string(c.onPathTooLong(buffer, sizeof buffer)) + buffer; },
      [](auto& c) { return std::to_string(c.onFileExists("/f")); },
      [](auto& c) { return listenertest::text(c.onCredentialsRequest(1)); },
      [](auto& c) { return std::to_string(c.onLowDiskSpace(1, 2, "/p", "t")); },
      [](auto& c) { return std::to_string(c.onBugReportProgress(1, "t")); },
      [](auto& c) { return listenertest::text(c.onPasswordRequest(0)); },
      [](auto& c) { return std::to_string(c.onLiveDownloadStopQuery()); },
      [](auto& c) { return std::to_string(c.onMemberBugReportProgress(1, "t", 2)); },
      [&](auto& c) { return RecordingListener::pointerText(c.onPrivateRequest(subject, nullptr)); },
  };
  for (size_t i = 0; i < std::size(questions); ++i) {
    // The expected value comes from a container without listeners instead of a literal, so the two
    // stay in step if a neutral answer is changed.
    EXPECT_EQ(questions[i](withNulls), questions[i](empty)) << i;
  }
  // Events without an answer go nowhere, and nothing breaks.
  for (const Event& e : everyEvent()) e.raise(withNulls);
  registry.removeListener(&withNulls, &table);
  registry.removePrivateListener(&withNulls, &privateTable);
}

// ---- the library's adapters ------------------------------------------------------------------

class AdapterRegistry : public ::testing::Test {
 protected:
  // Fills the tables anew for each test, since a test may replace an entry in its own copy.
  void SetUp() override {
    FunctionHost<3>::attach(&log);
    table = FunctionHost<3>::table();
    privateTable = FunctionHost<3>::privateTable();
  }
  // The registry is one instance for the whole program, so an adapter left behind would falsify
  // the counts of the next test. Every test of this fixture must therefore remove what it added;
  // the check runs while both containers still exist.
  void TearDown() override {
    FunctionHost<3>::attach(nullptr);
    EXPECT_EQ(registry.adapterCount(), 0u);
    EXPECT_EQ(registry.privateAdapterCount(), 0u);
    ListenerDeliveries::synchronize();
  }
  // The lines of one status text on each container.
  Lines hear() {
    // The text names the container: "1" was delivered through first, "2" through second. The
    // private signal carries null on both, so private lines can be counted but not told apart.
    first.onStatusText("1");
    second.onStatusText("2");
    first.onPrivateSignal(nullptr);
    second.onPrivateSignal(nullptr);
    return log.take();
  }

  EventLog log;
  KRNXClientListenerFunctionPointers table{};
  PrivListenerFunctionPointers privateTable{};
  KRNXClientListenerContainer first;
  KRNXClientListenerContainer second;
  ListenerAdapterRegistry& registry = ListenerAdapterRegistry::instance();
};

// The steps build on one another, so their order matters. The usage runs 2, 1, 1, 3, 2, 2, 0, 0
// while the adapter count stays at 1 until the last registration is gone.
TEST_F(AdapterRegistry, OneAdapterPerTableCountedPerClient) {
  const struct {
    const char* name;
    std::function<void()> change;
    size_t adapters;
    // Registrations of the table summed over the clients, so two on first and one on second make
    // 3.
    uint32_t usage;
    Lines heard;
  } steps[] = {
      {"added to two clients", [&] {
         registry.addListener(&first, &table);
         registry.addListener(&second, &table);
       },
       1, 2, {"F3 onStatusText 1", "F3 onStatusText 2"}},
      {"removed from one: the other keeps it", [&] { registry.removeListener(&first, &table); }, 1, 1,
       {"F3 onStatusText 2"}},
      // Counted against the client: the first holds no registration, so nothing changes. Counted
      // against the table alone, this freed the adapter the second still calls.
      {"removed again from the first", [&] { registry.removeListener(&first, &table); }, 1, 1, {"F3 onStatusText 2"}},
      {"added twice to the first", [&] {
         // The second client still holds one registration, so two more bring the usage to 3. There
         // is still one adapter, but first calls it twice per event.
         registry.addListener(&first, &table);
         registry.addListener(&first, &table);
       },
       1, 3, {"F3 onStatusText 1", "F3 onStatusText 1", "F3 onStatusText 2"}},
      {"one removal takes one", [&] { registry.removeListener(&first, &table); }, 1, 2,
       {"F3 onStatusText 1", "F3 onStatusText 2"}},
      {"null client or table", [&] {
         registry.addListener(static_cast<KRNXClientListenerContainer*>(nullptr), &table);
         registry.addListener(&first, static_cast<const KRNXClientListenerFunctionPointers*>(nullptr));
         registry.removeListener(static_cast<KRNXClientListenerContainer*>(nullptr), &table);
       },
       1, 2, {"F3 onStatusText 1", "F3 onStatusText 2"}},
      {"gone from both: adapter freed", [&] {
         // At this point each client holds one registration, so these two calls bring the usage
         // from 2 to 0.
         registry.removeListener(&first, &table);
         registry.removeListener(&second, &table);
       },
       0, 0, {}},
      {"never added", [&] { registry.removeListener(&first, &table); }, 0, 0, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(registry.adapterCount(), step.adapters);
    EXPECT_EQ(registry.usageCount(&table), step.usage);
    // hear() also empties the log, which keeps the lines of one step out of the next.
    EXPECT_EQ(hear(), step.heard);
  }
}

// Unlike public tables, a private table is not shared: three additions make three adapters. A
// removal takes one of the named client's own, so the surplus removal on second leaves the count
// at 2, not 1.
TEST_F(AdapterRegistry, PrivateTablesGetOneAdapterPerAddition) {
  registry.addPrivateListener(&first, &privateTable);
  registry.addPrivateListener(&first, &privateTable);
  registry.addPrivateListener(&second, &privateTable);
  EXPECT_EQ(registry.privateAdapterCount(), 3u);
  EXPECT_EQ(hear(), (Lines{"F3 onPrivateSignal (null)", "F3 onPrivateSignal (null)", "F3 onPrivateSignal (null)"}));
  registry.removePrivateListener(&second, &privateTable);
  registry.removePrivateListener(&second, &privateTable);  // the second holds none any more
  EXPECT_EQ(registry.privateAdapterCount(), 2u);
  EXPECT_EQ(hear(), (Lines{"F3 onPrivateSignal (null)", "F3 onPrivateSignal (null)"}));
  registry.removePrivateListener(&first, &privateTable);
  EXPECT_EQ(hear(), (Lines{"F3 onPrivateSignal (null)"}));
  registry.removePrivateListener(&first, &privateTable);
  // A null table creates no adapter, so the count is 0 after the last removal.
  registry.addPrivateListener(&first, static_cast<const PrivListenerFunctionPointers*>(nullptr));
  EXPECT_EQ(registry.privateAdapterCount(), 0u);
  EXPECT_EQ(hear(), Lines{});
}

// A host's function may unregister its own table from inside the call: the adapter it runs in
// is freed only after the call.
TEST_F(AdapterRegistry, TableRemovedFromInsideItsOwnCall) {
  // A table entry is a plain function pointer, and a lambda converts to one only if it captures
  // nothing. The container and the table therefore reach it through statics, set again on each run
  // because they point into the fixture object.
  static KRNXClientListenerContainer* container = nullptr;
  static const KRNXClientListenerFunctionPointers* self = nullptr;
  container = &first;
  self = &table;
  // Replaced before the table is registered, and it writes nothing to the log; the adapter count
  // is what shows that the removal happened.
  table.onStatusText = [](const char*) { ListenerAdapterRegistry::instance().removeListener(container, self); };
  registry.addListener(&first, &table);
  first.onStatusText("x");
  EXPECT_EQ(registry.adapterCount(), 0u);
  first.onStatusText("y");  // no call: it is gone
}

}  // namespace
}  // namespace ListenerAdapterTest
