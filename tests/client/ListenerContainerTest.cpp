// The client's listener container: how it folds its listeners' answers, the order and the
// moments at which registrations take effect, listeners that call back into it, the multi-part
// and per-member progress, the remembered file-exists answer, and the member events it turns
// into listener events.
#include "client/KRNXClientListenerContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/ListenerDeliveries.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "client/ListenerTestHost.h"

namespace ListenerContainerTest {
namespace {

using listenertest::EventLog;
using listenertest::RecordingListener;
using Lines = std::vector<std::string>;

// Every question of both interfaces, raised with fixed arguments; the container's answer as text.
using Question = std::function<std::string(KRNXClientListenerContainer&)>;

// Turns an operation's name into a call with fixed arguments and returns the answer as text, so
// that tables of cases can hold plain strings. An unknown name is reported as a test failure
// instead of passing as an empty answer.
std::string ask(const std::string& operation, KRNXClientListenerContainer& c) {
  static char buffer[32];
  static char subject[] = "s";
  if (operation == "onProgress") return std::to_string(c.onProgress(50));
  if (operation == "onProgressText") return std::to_string(c.onProgressText(50, "t"));
  if (operation == "onDeleteProgress") return std::to_string(c.onDeleteProgress(30));
  if (operation == "onBugReportProgress") return std::to_string(c.onBugReportProgress(10, "b"));
  if (operation == "onLowDiskSpace") return std::to_string(c.onLowDiskSpace(1, 2, "/p", "x"));
  if (operation == "onApprovalRequest") return std::to_string(c.onApprovalRequest(nullptr, 3));
  if (operation == "onMemberBugReportProgress") return std::to_string(c.onMemberBugReportProgress(20, "m", 7));
  if (operation == "onDownloadProgress") return std::to_string(c.onDownloadProgress(40, 4, 10));
  if (operation == "onPathTooLong") {
    // The buffer is static and keeps what an earlier call wrote, so it is emptied before each use.
    buffer[0] = '\0';
    const int answer = c.onPathTooLong(buffer, sizeof buffer);
    // The buffer counts only when the answer is 1, giving for example "1 C-short"; with any other
    // answer the number stands alone.
    return std::to_string(answer) + (answer == 1 ? std::string(" ") + buffer : "");
  }
  if (operation == "onFileExists") return std::to_string(c.onFileExists("/f"));
  if (operation == "onCredentialsRequest") return listenertest::text(c.onCredentialsRequest(7));
  if (operation == "onPasswordRequest") return listenertest::text(c.onPasswordRequest(0));
  if (operation == "onPrivateRequest") return RecordingListener::pointerText(c.onPrivateRequest(subject, nullptr));
  if (operation == "onLiveDownloadStopQuery") return c.onLiveDownloadStopQuery() ? "true" : "false";
  ADD_FAILURE() << "no question " << operation;
  return {};
}

// Three listeners A, B, C of both kinds, registered in that order.
class ThreeListeners : public ::testing::Test {
 protected:
  // Each listener is registered for both interfaces, because onMemberBugReportProgress and
  // onPrivateRequest are questions of the private one and would otherwise find nobody to ask.
  ThreeListeners() {
    for (RecordingListener* l : {&a, &b, &c}) {
      container.addListener(l);
      container.addPrivateListener(l);
    }
  }
  void TearDown() override { container.resetFileExistsAnswer(); }

  EventLog log;
  RecordingListener a{"A", log};
  RecordingListener b{"B", log};
  RecordingListener c{"C", log};
  // Declared last and so destroyed first, while the listeners it points to still exist.
  KRNXClientListenerContainer container;
};

// Each row gives the three listeners their answers and states the folded result and who was asked.
// The list of callers matters as much as the result: it shows that a deciding answer ends the
// round and that later listeners are not bothered.
TEST_F(ThreeListeners, AnswersFoldByTheRuleOfEachQuestion) {
  struct Case {
    const char* operation;
    // Answers by operation name. An operation missing from the map gets the listener's default,
    // which never decides a question: 1 for progress, -1 for onFileExists, null for texts.
    std::map<std::string, std::string> answersA, answersB, answersC;
    std::string expected;
    // One entry per call, so a listener that hears both onDownloadProgress and onProgress appears
    // twice.
    Lines calls;  // who was asked, in order
  };
  // Some rows mark the edges of a rule. Only 0 cancels a progress question, so -3 lets the round
  // go on and the result is 1. If B answers 0 to onDownloadProgress, its onProgress is skipped and
  // the callers are A, A, B; if it answers 0 to onProgress instead, they are A, A, B, B. An empty
  // text is an answer, so "" from A ends the credentials round, while null passes the question on.
  const Case cases[] = {
      // Until the first cancel.
      {"onProgress", {}, {}, {}, "1", {"A", "B", "C"}},
      {"onProgress", {}, {{"onProgress", "0"}}, {}, "0", {"A", "B"}},
      {"onProgress", {}, {{"onProgress", "-3"}}, {}, "1", {"A", "B", "C"}},
      {"onProgressText", {{"onProgressText", "0"}}, {}, {}, "0", {"A"}},
      {"onDeleteProgress", {}, {}, {{"onDeleteProgress", "0"}}, "0", {"A", "B", "C"}},
      {"onBugReportProgress", {}, {{"onBugReportProgress", "0"}}, {}, "0", {"A", "B"}},
      {"onLowDiskSpace", {}, {{"onLowDiskSpace", "0"}}, {}, "0", {"A", "B"}},
      {"onApprovalRequest", {}, {{"onApprovalRequest", "0"}}, {}, "0", {"A", "B"}},
      {"onMemberBugReportProgress", {}, {{"onMemberBugReportProgress", "0"}}, {}, "0", {"A", "B"}},
      // Each listener's onProgress follows its own download answer, unless that cancelled.
      {"onDownloadProgress", {}, {}, {}, "1", {"A", "A", "B", "B", "C", "C"}},
      {"onDownloadProgress", {}, {{"onDownloadProgress", "0"}}, {}, "0", {"A", "A", "B"}},
      {"onDownloadProgress", {}, {{"onProgress", "0"}}, {}, "0", {"A", "A", "B", "B"}},
      // The first 1 fills the buffer.
      {"onPathTooLong", {{"onPathTooLong", "0"}}, {{"onPathTooLong", "2"}}, {{"onPathTooLong", "1"}}, "1 C-short",
       {"A", "B", "C"}},
      {"onPathTooLong", {{"onPathTooLong", "1"}}, {{"onPathTooLong", "1"}}, {}, "1 A-short", {"A"}},
      {"onPathTooLong", {}, {}, {}, "0", {"A", "B", "C"}},
      // The first answer other than -1.
      {"onFileExists", {}, {{"onFileExists", "0"}}, {}, "0", {"A", "B"}},
      {"onFileExists", {}, {}, {}, "-1", {"A", "B", "C"}},
      {"onFileExists", {{"onFileExists", "1"}}, {{"onFileExists", "2"}}, {}, "1", {"A"}},
      // The first non-null text.
      {"onCredentialsRequest", {}, {{"onCredentialsRequest", "bob/pw"}}, {{"onCredentialsRequest", "carol/pw"}},
       "bob/pw", {"A", "B"}},
      {"onCredentialsRequest", {{"onCredentialsRequest", ""}}, {{"onCredentialsRequest", "bob/pw"}}, {}, "", {"A"}},
      {"onPasswordRequest", {}, {}, {}, "(null)", {"A", "B", "C"}},
      {"onPasswordRequest", {}, {}, {{"onPasswordRequest", "secret"}}, "secret", {"A", "B", "C"}},
      {"onPrivateRequest", {}, {{"onPrivateRequest", "b"}}, {}, "b", {"A", "B"}},
      // The first true.
      {"onLiveDownloadStopQuery", {}, {{"onLiveDownloadStopQuery", "true"}}, {}, "true", {"A", "B"}},
      {"onLiveDownloadStopQuery", {}, {}, {}, "false", {"A", "B", "C"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.operation) + " -> " + k.expected);
    // Assigning the whole map also drops the answers of the previous row.
    a.answers = k.answersA;
    b.answers = k.answersB;
    c.answers = k.answersC;
    // A remembered onFileExists answer would be returned without asking anyone, which would
    // falsify the list of callers.
    container.resetFileExistsAnswer();
    log.take();
    EXPECT_EQ(ask(k.operation, container), k.expected);
    Lines callers;
    // Cuts each line at its first space, so "A onProgress 50" becomes "A".
    for (const std::string& line : log.take()) callers.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(callers, k.calls);
  }
}

// A container with listener A (and B where a test adds it) registered for both interfaces.
class Listening : public ::testing::Test {
 protected:
  // Runs after the members have been constructed, so the listener and the container are ready. B
  // is left out here; a test that needs it calls listen(b), which puts it after A.
  Listening() { listen(a); }
  void listen(RecordingListener& l) {
    container.addListener(&l);
    container.addPrivateListener(&l);
  }

  EventLog log;
  RecordingListener a{"A", log};
  RecordingListener b{"B", log};
  KRNXClientListenerContainer container;
};

// These values are the starting point of each fold and also what remains when no listener decides:
// go on (1), no shorter path (0), no decision on the file (-1), no text (null), do not stop
// (false).
TEST(ListenerContainer, WithoutListenersEveryQuestionGetsTheNeutralAnswer) {
  KRNXClientListenerContainer container;
  const std::pair<const char*, const char*> cases[] = {
      {"onProgress", "1"},          {"onProgressText", "1"},      {"onDeleteProgress", "1"},
      {"onBugReportProgress", "1"}, {"onLowDiskSpace", "1"},      {"onApprovalRequest", "1"},
      {"onDownloadProgress", "1"},  {"onMemberBugReportProgress", "1"}, {"onPathTooLong", "0"},
      {"onFileExists", "-1"},       {"onCredentialsRequest", "(null)"}, {"onPasswordRequest", "(null)"},
      {"onPrivateRequest", "(null)"}, {"onLiveDownloadStopQuery", "false"},
  };
  for (const auto& [operation, expected] : cases) EXPECT_EQ(ask(operation, container), expected) << operation;
}

// The list starts as A, B, A. Removing A leaves B, A, and removing it again leaves B. Removing a
// listener that is not registered, or null, returns false and changes nothing.
TEST(ListenerContainer, CallsInOrderOfRegistrationOncePerRegistration) {
  EventLog log;
  RecordingListener a("A", log);
  RecordingListener b("B", log);
  KRNXClientListenerContainer container;
  container.addListener(&a);
  container.addListener(nullptr);  // ignored: never called
  container.addListener(&b);
  container.addListener(&a);
  RecordingListener stranger("X", log);
  const struct {
    std::function<bool()> change;  // the registration change before the event
    // What the change has to return; for a removal, whether a registration was found.
    bool result;
    Lines expected;
  } steps[] = {
      {[] { return true; }, true, {"A onStatusText 1", "B onStatusText 1", "A onStatusText 1"}},
      // One removal takes the first registration; the second keeps receiving.
      {[&] { return container.removeListener(&a); }, true, {"B onStatusText 2", "A onStatusText 2"}},
      {[&] { return container.removeListener(&stranger); }, false, {"B onStatusText 3", "A onStatusText 3"}},
      {[&] { return container.removeListener(&a); }, true, {"B onStatusText 4"}},
      {[&] { return container.removeListener(&a); }, false, {"B onStatusText 5"}},
      {[&] { return container.removeListener(nullptr); }, false, {"B onStatusText 6"}},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(step.change(), step.result);
    // The number is raised before it is used, so the event's text matches the digit in the
    // expected lines: the first step sends "1".
    container.onStatusText(std::to_string(++n).c_str());
    EXPECT_EQ(log.take(), step.expected);
  }
}

// With the registry lock held across delivery, each of these hung: a listener could not change
// the registrations from inside its call.
TEST(ListenerContainer, RegistrationInsideACallTakesEffectAtItsDefinedPoint) {
  struct Case {
    const char* name;
    // What A does during its first call: given the container, A, B and a spare listener C.
    std::function<void(KRNXClientListenerContainer&, RecordingListener&, RecordingListener&, RecordingListener&)> act;
    // The lines of the event during which A acts, and of the event after it.
    Lines first, second;
  };
  // Together the cases fix two rules: a removal counts at once, even for a listener whose turn in
  // the running delivery is still to come, while an addition counts from the next event. That is
  // why A, having removed and added itself, is not called a second time for event 1 and comes
  // after B for event 2.
  const Case cases[] = {
      {"A removes itself", [](auto& k, auto& a, auto&, auto&) { EXPECT_TRUE(k.removeListener(&a)); },
       {"A onStatusText 1", "B onStatusText 1"}, {"B onStatusText 2"}},
      {"A removes B, which is not called later in the same delivery",
       [](auto& k, auto&, auto& b, auto&) { EXPECT_TRUE(k.removeListener(&b)); }, {"A onStatusText 1"},
       {"A onStatusText 2"}},
      {"A adds C, which hears from the next event on", [](auto& k, auto&, auto&, auto& c) { k.addListener(&c); },
       {"A onStatusText 1", "B onStatusText 1"}, {"A onStatusText 2", "B onStatusText 2", "C onStatusText 2"}},
      {"A removes and adds itself: now last",
       [](auto& k, auto& a, auto&, auto&) {
         EXPECT_TRUE(k.removeListener(&a));
         k.addListener(&a);
       },
       {"A onStatusText 1", "B onStatusText 1"}, {"B onStatusText 2", "A onStatusText 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    RecordingListener a("A", log);
    RecordingListener b("B", log);
    RecordingListener spare("C", log);
    KRNXClientListenerContainer container;
    container.addListener(&a);
    container.addListener(&b);
    // A hears the second event as well in most cases. Without this flag it would act again there,
    // and removing B a second time, for instance, would return false and fail the case.
    bool acted = false;
    a.during = [&](const std::string&) {
      if (acted) return;
      // Set before acting, so that a call which led back to A could not start the change again.
      acted = true;
      c.act(container, a, b, spare);
    };
    container.onStatusText("1");
    EXPECT_EQ(log.take(), c.first);
    container.onStatusText("2");
    EXPECT_EQ(log.take(), c.second);
  }
  // After four deliveries that changed the list while it was in use, none may still count as
  // running.
  EXPECT_FALSE(ListenerDeliveries::insideDelivery());
}

// Covers calls back into the container from within a delivery: a nested event, a change of the
// part progress and a change of the member table. In each case the running delivery keeps the
// value it started with and the next event uses the new state.
TEST_F(Listening, ListenerMayCallBackIntoTheContainerAndRaiseEvents) {
  listen(b);
  container.initMemberProgress({1, 2});
  bool once = false;
  a.during = [&](const std::string& operation) {
    // A also hears the nested onStatusText, so the operation is checked first; the flag keeps the
    // second onProgress from beginning the parts again.
    if (operation != "onProgress" || once) return;
    once = true;
    container.beginPartProgress({100, 300});
    container.nextPartProgress();
    container.onStatusText("nested");
  };
  EXPECT_EQ(container.onProgress(50), 1);
  // The nested event reached both listeners; B heard the outer one after it, unscaled, as the
  // part progress began inside this delivery.
  EXPECT_EQ(log.take(),
            (Lines{"A onProgress 50", "A onStatusText nested", "B onStatusText nested", "B onProgress 50"}));
  // Now the first part applies: 50 percent of 100 out of 400 is 12.5, cut to 12.
  EXPECT_EQ(container.onProgress(50), 1);
  EXPECT_EQ(log.take(), (Lines{"A onProgress 12", "B onProgress 12"}));
  // Takes member 2 out of the mean while the report of member 1 is being delivered.
  a.during = [&](const std::string& operation) {
    if (operation == "onDeleteProgress") container.setMemberProgressActive(2, 0);
  };
  // The mean is worked out before the listeners are called, with both members active: (60 + 0) / 2
  // = 30. In the repeat below member 1 counts alone, giving 60. The part progress is still running
  // but does not scale deletion percentages.
  EXPECT_EQ(container.reportDeleteProgress(60, 1), 1);
  EXPECT_EQ(log.take(), (Lines{"A onDeleteProgress 30", "B onDeleteProgress 30"}));
  EXPECT_EQ(container.reportDeleteProgress(60, 1), 1);
  EXPECT_EQ(log.take(), (Lines{"A onDeleteProgress 60", "B onDeleteProgress 60"}));
}

// An exception from a listener passes through the container to whoever raised the event. B, next
// in line, does not hear that event, but the container stays usable.
TEST_F(Listening, ListenerExceptionReachesTheRaiserAndLeavesNothingHeld) {
  listen(b);
  // The listener writes its line before it runs this function, so the log still shows A's call.
  a.during = [](const std::string&) { throw std::runtime_error("host failure"); };
  EXPECT_THROW(container.onStatusText("x"), std::runtime_error);
  EXPECT_EQ(log.take(), Lines{"A onStatusText x"});
  EXPECT_FALSE(ListenerDeliveries::insideDelivery());
  // A removal waits for running deliveries: one the exception left counted would hang here.
  EXPECT_TRUE(container.removeListener(&a));
  container.onStatusText("y");
  EXPECT_EQ(log.take(), Lines{"B onStatusText y"});
}

// The result is the weight of the finished parts plus the current part's share, divided by the
// total weight. With weights 100 and 300, 50 percent of the second part is (100 + 150) / 400 =
// 62.5, cut to 62. The steps share one container, so each starts from the state the previous one
// left.
TEST_F(Listening, PartProgressRescalesPercentagesToTheWholeOperation) {
  struct Step {
    std::function<void()> before;
    int percent;
    int expected;
  };
  const auto none = [] {};
  // The ignored second begin shows in the step after it: weights 1 and 1 would give 25 there, not
  // 12. Negative values must pass unchanged, since scaling would destroy their meaning as signals.
  const Step steps[] = {
      {none, 50, 50},  // no part progress: unchanged
      {[&] { container.beginPartProgress({100, 300}); }, 50, 0},  // before the first part: nothing done
      {[&] { container.beginPartProgress({1, 1}); }, 100, 0},     // a second begin changes nothing
      {[&] { container.nextPartProgress(); }, 50, 12},
      {none, 100, 25},
      {[&] { container.nextPartProgress(); }, 50, 62},
      {none, 100, 100},
      {none, -1, -1},  // the download's signals are not percentages
      {none, -2, -2},
      {[&] { container.nextPartProgress(); }, 50, 100},  // after the last part: all done
      {[&] { container.nextPartProgress(); }, 50, 12},   // and a further move starts again
      {[&] { container.endPartProgress(); }, 50, 50},
      {[&] {
         // This begin takes effect because the previous step ended the earlier parts. A total
         // weight of 0 leaves nothing to divide by, so percentages pass as they are.
         container.beginPartProgress({0, 0});  // weighs nothing: unchanged
         container.nextPartProgress();
       },
       50, 50},
      {[&] { container.endPartProgress(); }, 70, 70},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i].before();
    const std::string p = std::to_string(steps[i].expected);
    // The three events scale their percentage alike, and the sizes 1 and 2 stay untouched. The
    // onProgress that follows onDownloadProgress must carry the same number: scaling it twice
    // would turn 12 into 3.
    container.onProgress(steps[i].percent);
    container.onProgressText(steps[i].percent, "t");
    container.onDownloadProgress(steps[i].percent, 1, 2);
    EXPECT_EQ(log.take(), (Lines{"A onProgress " + p, "A onProgressText " + p + " t",
                                 "A onDownloadProgress " + p + " 1 2", "A onProgress " + p}));
  }
}

// A conversion's progress reaches the host once per percentage, rising, also across the parts
// of a multi-part run; a reset starts the next conversion from nothing.
TEST_F(Listening, ConversionProgressIsEachPercentageOnceRising) {
  // The first 0 is passed on; after that a value must exceed the last one delivered, so the
  // repeated 0, the 3, the second 5 and the second 100 are held back. A value held back returns 1,
  // which lets the conversion go on.
  for (const int percent : {0, 0, 5, 3, 5, 99, 100, 100}) EXPECT_EQ(container.onConversionProgress(percent), 1);
  EXPECT_EQ(log.take(), (Lines{"A onProgressText 0 ", "A onProgressText 5 ", "A onProgressText 99 ",
                               "A onProgressText 100 "}));
  // Without this the remembered 100 would hold back every percentage of the next run.
  container.resetProgressMemory();
  container.beginPartProgress({100, 300});
  container.nextPartProgress();
  for (const int percent : {0, 50, 100}) container.onConversionProgress(percent);
  container.nextPartProgress();
  // The comparison uses the rescaled value. The second part's 0 becomes 25, already delivered at
  // the end of the first part, and is held back; 50 becomes 62, and 99 becomes 99.25, cut to 99.
  for (const int percent : {0, 50, 99}) container.onConversionProgress(percent);
  container.endPartProgress();
  // With the parts ended the 100 is unscaled, and it passes because the last delivered value was
  // 99.
  container.onConversionProgress(100);
  EXPECT_EQ(log.take(), (Lines{"A onProgressText 0 ", "A onProgressText 12 ", "A onProgressText 25 ",
                               "A onProgressText 62 ", "A onProgressText 99 ", "A onProgressText 100 "}));
  // The host's answer stops the run; a percentage not passed on never does.
  container.resetProgressMemory();
  a.answers["onProgressText"] = "0";
  EXPECT_EQ(container.onConversionProgress(10), 0);
  // The 10 was delivered by the call before, so A is not asked this time and its 0 does not count.
  EXPECT_EQ(container.onConversionProgress(10), 1);
}

// A raises onProgress from inside onConversionSize to reveal which part is current at that moment.
// If the container moved on only after telling its listeners, the two values would be 0 and 12
// instead of 12 and 62.
TEST_F(Listening, ConversionSizeStartsTheNextPartBeforeListenersHearIt) {
  container.onConversionSize(5);  // no part progress: only passed on
  container.beginPartProgress({100, 300});
  a.during = [&](const std::string& operation) {
    if (operation == "onConversionSize") container.onProgress(50);
  };
  container.onConversionSize(100);
  container.onConversionSize(300);
  EXPECT_EQ(log.take(), (Lines{"A onConversionSize 5", "A onConversionSize 100", "A onProgress 12",
                               "A onConversionSize 300", "A onProgress 62"}));
}

// The steps build on one table of members. With 1 and 2 active, 40 and 0 give 20, then 40 and 100
// give 70, then 60 and 100 give 80. Divisions are cut to whole numbers.
TEST_F(Listening, DeletionProgressIsTheMeanOfTheActiveMembers) {
  container.initMemberProgress({1, 2, 3});
  container.setMemberProgressActive(3, 0);
  struct Step {
    std::function<int()> report;
    int expected;
  };
  const Step steps[] = {
      {[&] { return container.reportDeleteProgress(40, 1); }, 20},
      {[&] { return container.reportDeleteProgress(100, 2); }, 70},
      {[&] { return container.reportDeleteProgress(60, 1); }, 80},
      {[&] { return container.reportDeleteProgress(90, 3); }, 80},  // inactive: stored, not counted
      {[&] {
         // Member 3 now counts: (60 + 100 + 90) / 3 is 83.3, cut to 83.
         container.setMemberProgressActive(3, 1);
         return container.reportDeleteProgress(90, 3);
       },
       83},
      {[&] {
         // The reset clears the percentages but keeps the members and their active state, so 30 is
         // shared among three and gives 10. The next step adds member 9: (30 + 50) / 4 = 20. The
         // one after adds member 0: (100 + 30 + 50) / 5 = 36.
         container.resetMemberProgress();
         return container.reportDeleteProgress(30, 2);
       },
       10},
      {[&] { return container.reportDeleteProgress(50, 9); }, 20},  // unknown member: entered active
      {[&] { return container.onDeleteProgress(100); }, 36},       // raised directly: member 0
      {[&] {
         // Every member known by now, including 0 and 9 from the steps before. With no active
         // member there is no mean to form.
         for (int m : {0, 1, 2, 3, 9}) container.setMemberProgressActive(m, 0);
         return container.reportDeleteProgress(45, 1);  // nobody takes part: the report itself
       },
       45},
      {[&] {
         // An empty list drops the members entered so far; member 4 then enters with its report
         // and is alone in the mean.
         container.initMemberProgress({});
         return container.reportDeleteProgress(77, 4);
       },
       77},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // A has no answer set, so each report returns 1, whatever the percentage.
    EXPECT_EQ(steps[i].report(), 1);
    EXPECT_EQ(log.take(), Lines{"A onDeleteProgress " + std::to_string(steps[i].expected)});
  }
  const auto table = container.memberProgress();
  // One entry proves that the second initMemberProgress replaced the table and did not add to it.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(4).percent, 77);
  EXPECT_TRUE(table.at(4).active);
  a.answers["onDeleteProgress"] = "0";
  EXPECT_EQ(container.reportDeleteProgress(80, 4), 0);
}

// A 2 or -2 settles the question for the files that follow, while 1, 0 and -1 hold for a single
// file. Each step sets what A would say now, so a result that differs from it must come from
// memory.
TEST_F(Listening, FileExistsAnswersTwoAndMinusTwoAreRememberedUntilReset) {
  struct Step {
    std::function<void()> before;
    const char* answer;  // A's answer
    int expected;
    // Whether A is called at all; a remembered answer is given without a call.
    bool asked;
  };
  const auto none = [] {};
  const auto reset = [&] { container.resetFileExistsAnswer(); };
  const Step steps[] = {
      {none, "1", 1, true},     {none, "-1", -1, true},  {none, "0", 0, true},   {none, "2", 2, true},
      {none, "1", 2, false},    {none, "0", 2, false},   {reset, "-2", -2, true}, {none, "1", -2, false},
      {reset, "1", 1, true},
      // Within a multi-part operation the part progress keeps the answer across resets.
      {[&] {
         container.resetFileExistsAnswer();
         container.beginPartProgress({1, 1});
       },
       "2", 2, true},
      {reset, "1", 2, false},
      {[&] {
         // The end has to come first: a reset while the parts are still running keeps the
         // remembered 2, as the step before shows.
         container.endPartProgress();
         container.resetFileExistsAnswer();
       },
       "1", 1, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i].before();
    a.answers["onFileExists"] = steps[i].answer;
    EXPECT_EQ(container.onFileExists("/out/f.csv"), steps[i].expected);
    // Taking the log also empties it, so the size is the number of calls made in this step.
    EXPECT_EQ(log.take().size(), steps[i].asked ? 1u : 0u);
  }
}

// ---- what the members below the client raise ---------------------------------------------------

TEST_F(Listening, MemberEventsBecomeThePublicOrTheMemberForm) {
  // The events are raised through the interface the members use, not through the container's own
  // listener methods, so the translation between the two is what is tested.
  IMemberEvents& events = container;
  // An empty member number selects the public event; a number selects the member form, with that
  // number as its last argument.
  const std::optional<uint32_t> single;
  const std::optional<uint32_t> member = 7;
  const struct {
    // For events without an answer the comma operator makes the call and then yields the empty
    // text, so both kinds of event fit one signature.
    std::function<std::string()> raise;  // the answer as text, or empty
    Lines expected;
  } cases[] = {
      {[&] { return events.onUpdateReconnected(true, single), ""; }, {"A onFirmwareUpdateReconnected 1"}},
      {[&] { return events.onUpdateReconnected(true, member), ""; }, {"A onMemberFirmwareUpdateReconnected 1 7"}},
      {[&] { return events.onFirmwareUpdateProgress(50, 2, 3, "e", single), ""; },
       {"A onFirmwareUpdateProgress 50 2 3 e"}},
      {[&] { return events.onFirmwareUpdateProgress(60, -1, -1, "", member), ""; },
       {"A onMemberFirmwareUpdateProgress 60 -1 -1  7"}},
      {[&] { return events.onFirmwareUpdateError(5, single), ""; }, {"A onFirmwareUpdateError 5"}},
      {[&] { return events.onFirmwareUpdateError(6, member), ""; }, {"A onMemberFirmwareUpdateError 6 7"}},
      {[&] { return std::to_string(events.onBugReportProgress(10, "r", single)); }, {"A onBugReportProgress 10 r"}},
      {[&] { return std::to_string(events.onBugReportProgress(20, "s", member)); },
       {"A onMemberBugReportProgress 20 s 7"}},
      {[&] { return events.onXCPDeviceAnalysisProgress(30, "x"), ""; }, {"A onXcpDeviceAnalysisProgress 30 x"}},
      {[&] { return events.onUserMessage(4, "zones differ"), ""; }, {"A onMessage 4 zones differ"}},
      {[&] { return events.onLoginFailed(), ""; }, {"A onLoginFailed"}},
      {[&] { return events.onLoginCanceled(), ""; }, {"A onCredentialsMissing"}},
      {[&] { return events.onPermissionDenied(), ""; }, {"A onUserRightMissing"}},
      {[&] { return events.onInvalidPwConfigFound(7u), ""; }, {"A onInvalidPwConfigFound 7"}},
      {[&] { return std::to_string(events.onMemberProgress(40, 7)); }, {"A onDeleteProgress 40"}},
      {[&] {
         // Member 7 entered the mean with 40 in the case before. Taken out, it leaves member 8
         // alone with 80; still counted, it would pull the result to 60. These two cases must stay
         // in this order.
         events.setProgressParticipation(7, false);
         return std::to_string(events.onMemberProgress(80, 8));
       },
       {"A onDeleteProgress 80"}},
      {[&] { return std::to_string(events.diskSpaceListener()->onLowDiskSpace(5, 9, "/d", "low")); },
       {"A onLowDiskSpace 5 9 /d low"}},
      {[&] { return events.diskSpaceListener()->onStatusText("checking"), ""; }, {"A onStatusText checking"}},
      {[&] { return events.recoveryListener()->onStatusText("recovering"), ""; }, {"A onStatusText recovering"}},
      {[&] { return std::to_string(events.recoveryListener()->onProgress("block 1 / 2", 50)); },
       {"A onProgressText 50 block 1 / 2"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string answer = cases[i].raise();
    // An empty text marks an event that returns nothing, so there is no answer to compare. The
    // others have to report 1, as A cancels nothing here.
    if (!answer.empty()) {
      EXPECT_EQ(answer, "1");
    }
    EXPECT_EQ(log.take(), cases[i].expected);
  }
  // The listener's 0 has to reach the member as false, whether it travels by the public form, the
  // member form or the recovery listener.
  a.answers["onBugReportProgress"] = "0";
  a.answers["onMemberBugReportProgress"] = "0";
  a.answers["onProgressText"] = "0";
  EXPECT_FALSE(events.onBugReportProgress(1, "", single));
  EXPECT_FALSE(events.onBugReportProgress(1, "", member));
  EXPECT_FALSE(events.recoveryListener()->onProgress("", 1));
}

// Three outcomes must stay distinct for the member: no value when nobody answers, an empty text
// when the user cancelled, and the login itself. Treating the empty text as missing would lose the
// cancellation.
TEST(ListenerContainer, MemberLoginIsTheFirstCredentialsAnswerCopied) {
  EventLog log;
  RecordingListener a("A", log);
  KRNXClientListenerContainer container;
  IMemberEvents& events = container;
  EXPECT_EQ(events.getLoginData(3), std::nullopt) << "no listener";
  container.addListener(&a);
  EXPECT_EQ(events.getLoginData(3), std::nullopt) << "no answer";
  a.answers["onCredentialsRequest"] = "";
  EXPECT_EQ(events.getLoginData(3), std::optional<std::string>("")) << "cancelled";
  a.answers["onCredentialsRequest"] = "alice/wonder land";
  const std::optional<std::string> login = events.getLoginData(3);
  // The listener's text may go once the call returned: the member holds its own copy.
  a.answers["onCredentialsRequest"] = "changed";
  EXPECT_EQ(login, std::optional<std::string>("alice/wonder land"));
  // Four requests were made but three are logged, since the first came before A was registered.
  EXPECT_EQ(log.take(), (Lines(3, "A onCredentialsRequest 3")));
}

// Checks the values before and after setClientContext. Without a context the version is still
// filled, while the temporary folder is empty.
TEST(ListenerContainer, MemberTextsAndFoldersComeFromTheClient) {
  KRNXClientListenerContainer container;
  IMemberEvents& events = container;
  EXPECT_EQ(events.localizedText(ClientErrorTexts::TEXT_TIMEOUT_REACHED),
            ClientErrorTexts::clientText(ClientErrorTexts::TEXT_TIMEOUT_REACHED));
  EXPECT_FALSE(events.localizedText(ClientErrorTexts::TEXT_TIMEOUT_REACHED).empty());
  // An unknown text number yields an empty text, not an error.
  EXPECT_EQ(events.localizedText(-5), "");
  EXPECT_EQ(events.languageId(), 1);
  EXPECT_FALSE(events.clientVersion().empty());
  EXPECT_EQ(events.temporaryFolder(), "");
  KRNXClientListenerContainer::ClientContext context;
  context.temporaryFolder = "/tmp/KRNXINST1_5/";
  context.logFolder = "/l/";
  context.configFolder = "/c/";
  context.crashLogFolder = "/x/";
  context.clientVersion = "9.9";
  // From here on the events interface answers with the context's values, and its version replaces
  // the one reported before.
  container.setClientContext(context);
  EXPECT_EQ(events.temporaryFolder(), "/tmp/KRNXINST1_5/");
  EXPECT_EQ(events.clientLogFolder(), "/l/");
  EXPECT_EQ(events.clientConfigFolder(), "/c/");
  EXPECT_EQ(events.clientCrashLogFolder(), "/x/");
  EXPECT_EQ(events.clientVersion(), "9.9");
  // The language is the library's, which the host sets.
  ClientLanguage::setLanguageID(0);
  EXPECT_EQ(events.languageId(), 0);
  // The language belongs to the whole library and outlives this container, so the 1 found at the
  // start is put back for the tests that follow.
  ClientLanguage::setLanguageID(1);
}

}  // namespace
}  // namespace ListenerContainerTest
