#include <gtest/gtest.h>

#include <sstream>

#include "filter/complex/ComplexFilterEdge.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/FilterTestSupport.h"
#include "filter/expression/ExpParser.h"
#include "filter/writers/FileWriterSortedMDF.h"
#include "filter/writers/FileWriterUnsortedMDF.h"
#include "messages/system/SystemMessage.h"
#include "support/LogCapture.h"

namespace ComplexFilterTest {

namespace {

using filtertest::Probe;
using testsupport::TempDir;
using writertest::Signals;

constexpr uint64_t kX = 0x0010000000000100ull;  // id of x
constexpr uint64_t kY = 0x0010000000000200ull;  // id of y

// A recorded step as the writer logs it.
std::string w(uint64_t id, uint64_t t) { return "w " + std::to_string(id) + " " + std::to_string(t); }

// Filters over the signals x and y, driven step by step: each step sets x (and y) and hands
// the signal's id to the filter.
class Triggers : public ::testing::Test {
 protected:
  Triggers() : signals({}) {
    signals.add({"x", "", 64, SVT_DOUBLE}, kX);
    signals.add({"y", "", 64, SVT_DOUBLE}, kY);
  }
  template <typename Filter>
  std::unique_ptr<Probe<Filter>> make(const std::string& event, uint64_t pre, uint64_t post,
                                      int32_t format = ComplexFilterBase::kCsv, const char* name = "f") {
    auto f = std::make_unique<Probe<Filter>>(name, format, signals.registry(), &filters, &writers, dir.str());
    f->addSignal(signals["x"]);
    EXPECT_TRUE(f->addEvent(event));
    f->addPreTime(pre);
    f->addPostTime(post);
    return f;
  }
  // x := value at time t, then the filter's process for x's id; the rewind it asked for.
  uint64_t step(ComplexFilterBase& f, double x, uint64_t t, uint64_t id = kX) {
    if (id == kX) signals.setDouble("x", x);
    if (id == kY) signals.setDouble("y", x);
    const SystemMessage message(1, "m", t);
    return f.process(id, t, &message);
  }

  TempDir dir;
  Signals signals;
  ComplexFilterRegistry filters;
  FileWriterRegistry writers;
};

TEST_F(Triggers, EdgeFiresOnlyAfterTheConditionWasFalse) {
  auto f = make<ComplexFilterEdge>("x > 5", 0, 0);
  step(*f, 9, 1000);  // true at once: no event
  EXPECT_EQ(f->getState(), 0);
  step(*f, 9, 2000);
  step(*f, 1, 3000);  // false: waits for high
  EXPECT_EQ(f->getState(), 1);
  step(*f, 9, 4000);  // the event: written alone and closed
  step(*f, 1, 5000);
  step(*f, 9, 6000);
  EXPECT_EQ(f->log, (std::vector<std::string>{w(kX, 4000), "close", w(kX, 6000), "close"}));
  EXPECT_EQ(f->getState(), 0);
}

TEST_F(Triggers, EdgePreTimeAsksForARewindAndRecordsUpToTheEvent) {
  auto f = make<ComplexFilterEdge>("x > 5", 5, 0);
  step(*f, 1, 1000000);
  EXPECT_EQ(step(*f, 9, 3000000), 5u);
  EXPECT_EQ(f->getLastTimeStamp(), 0u);  // 3 s before 5 s of pre-time: from 0
  EXPECT_EQ(f->getState(), 3);
  // The trace again: the pre-time is recorded without evaluating, the event message included.
  step(*f, 1, 1000000);
  step(*f, 9, 3000000);
  EXPECT_EQ(f->getState(), 4);
  EXPECT_EQ(f->getEndOfLogging(), 3000000u);
  step(*f, 1, 3500000);  // recorded, then the file closes; the condition is false: waits for high
  EXPECT_EQ(f->getState(), 1);
  EXPECT_EQ(f->log, (std::vector<std::string>{w(kX, 1000000), w(kX, 3000000),
                                              w(kX, 3500000), "close"}));
  // Older messages stay ignored after the span.
  step(*f, 9, 3400000);
  EXPECT_EQ(f->log.size(), 4u);
}

TEST_F(Triggers, EdgeDoesNotLookAtTheConditionDuringThePostTime) {
  auto f = make<ComplexFilterEdge>("x > 5", 0, 2);
  step(*f, 1, 1000000);
  step(*f, 9, 2000000);  // event, post-time to 4 s
  step(*f, 1, 2500000);
  step(*f, 9, 3000000);  // a second edge within the post-time starts nothing
  step(*f, 9, 4000000);  // the end of the post-time, recorded first
  step(*f, 9, 4500000);  // true since: waits for low first
  EXPECT_EQ(f->log.size(), 5u);
  EXPECT_EQ(f->log.back(), "close");
  EXPECT_EQ(f->getState(), 0);
}

// The condition is evaluated only when x changes. When x falls during the post-time and stays
// low, the filter has to take the condition as it stands when the span ends, or the next rising
// edge opens no span.
TEST_F(Triggers, EdgeAfterASpanTakesTheConditionAsItStandsSoTheNextRiseIsAnEvent) {
  for (const bool byCheck : {false, true}) {
    SCOPED_TRACE(byCheck ? "post-time ended by the check" : "post-time ended by a message");
    auto f = make<ComplexFilterEdge>("x > 5", 0, 2, ComplexFilterBase::kCsv, byCheck ? "check" : "message");
    step(*f, 1, 1000000);
    step(*f, 9, 2000000);  // event, post-time to 4 s
    step(*f, 1, 2500000);  // falls within the post-time: not looked at
    if (byCheck) {
      f->checkPostTimeLogging(4000001);
    } else {
      step(*f, 0, 4000000, kY);  // a message of another signal ends the post-time
    }
    EXPECT_EQ(f->getState(), 1);
    step(*f, 9, 5000000);  // the next rising edge
    EXPECT_EQ(f->getEventTime(), 5000000u);
    EXPECT_EQ(f->getState(), 4);
    // A condition still true when the span ends waits for low, as before.
    step(*f, 9, 8000000);
    EXPECT_EQ(f->getState(), 0);
    EXPECT_EQ(f->log.back(), "close");
  }
}

TEST_F(Triggers, PostTimeEndsByTheCheckOneMicrosecondAfterItsEnd) {
  auto f = make<ComplexFilterEdge>("x > 5", 0, 2);
  step(*f, 1, 1000000);
  step(*f, 9, 2000000);
  f->checkPostTimeLogging(4000000);
  EXPECT_EQ(f->getState(), 4);
  f->checkPostTimeLogging(4000001);
  EXPECT_EQ(f->getState(), 0);
  EXPECT_EQ(f->log.back(), "close");
}

TEST_F(Triggers, LevelRecordsWhileTheConditionHoldsAndTheFalseMessageToo) {
  auto f = make<ComplexFilterLevel>("x > 5", 0, 0);
  step(*f, 9, 1000);
  step(*f, 9, 2000);
  step(*f, 1, 3000);
  step(*f, 1, 4000);
  EXPECT_EQ(f->log, (std::vector<std::string>{w(kX, 1000), w(kX, 2000),
                                              w(kX, 3000), "close"}));
}

TEST_F(Triggers, LevelReTriggerContinuesTheSpanAndRestartsThePostTimeWhenItEndsAgain) {
  auto f = make<ComplexFilterLevel>("x > 5", 0, 2);
  step(*f, 9, 1000000);
  step(*f, 1, 2000000);  // post-time to 4 s
  EXPECT_EQ(f->getEndOfLogging(), 4000000u);
  step(*f, 9, 3000000);  // re-trigger, end kept
  EXPECT_EQ(f->getState(), 2);
  EXPECT_EQ(f->getEndOfLogging(), 4000000u);
  step(*f, 1, 3500000);  // the post-time starts again here
  EXPECT_EQ(f->getEndOfLogging(), 5500000u);
  step(*f, 1, 5500000);
  EXPECT_EQ(f->getState(), 0);
  EXPECT_EQ(f->log.size(), 6u);
  EXPECT_EQ(f->log.back(), "close");
}

TEST_F(Triggers, OtherIdsDoNotMoveALevelButMessageFormatsRecordThem) {
  auto csv = make<ComplexFilterLevel>("x > 5", 0, 0, ComplexFilterBase::kCsv, "csv");
  auto qdt = make<ComplexFilterLevel>("x > 5", 0, 0, ComplexFilterBase::kQdt, "qdt");
  // One value change seen by both, as the worker hands a decoded message to every filter.
  signals.setDouble("x", 9);
  const SystemMessage first(1, "m", 1000);
  csv->process(kX, 1000, &first);
  qdt->process(kX, 1000, &first);
  signals.setDouble("y", 1);
  const SystemMessage second(1, "m", 2000);
  csv->process(kY, 2000, &second);  // no evaluation: still logging
  qdt->process(kY, 2000, &second);
  EXPECT_EQ(csv->getState(), 2);
  EXPECT_EQ(qdt->getState(), 2);
  EXPECT_EQ(csv->log.size(), 1u);
  EXPECT_EQ(qdt->log.size(), 2u);
  EXPECT_EQ(qdt->log[1], w(kY, 2000));
}

TEST_F(Triggers, AnExpressionWithoutSignalsEvaluatesOnEveryId) {
  auto f = make<ComplexFilterLevel>("1 > 0", 0, 0);
  EXPECT_TRUE(f->needToParse(12345));
  auto g = make<ComplexFilterLevel>("x > 0", 0, 0, ComplexFilterBase::kCsv, "g");
  EXPECT_FALSE(g->needToParse(kY));
  signals.setDouble("x", 3);
  EXPECT_TRUE(g->needToParse(kX));
}

TEST_F(Triggers, NextHandsEveryFilterTheMessageAndTakesTheLargestRewind) {
  auto a = make<ComplexFilterEdge>("x > 5", 3, 0, ComplexFilterBase::kCsv, "a");
  auto b = make<ComplexFilterLevel>("x > 5", 7, 0, ComplexFilterBase::kCsv, "b");
  step(*a, 1, 20000000);
  EXPECT_EQ(ComplexFilterBase::next(kX, 20000000, nullptr, &filters), 0u);
  signals.setDouble("x", 9);
  testsupport::LogCapture log;
  EXPECT_EQ(ComplexFilterBase::next(kX, 21000000, nullptr, &filters), 7u);
  EXPECT_TRUE(log.contains("rewind = 7 sec"));
  EXPECT_EQ(a->getState(), 3);
  EXPECT_EQ(b->getState(), 3);
}

TEST_F(Triggers, FormatsChooseTheirWriters) {
  ComplexFilterEdge unsorted("u", 0, "p", ComplexFilterBase::kMdf, signals.registry(), &filters, &writers);
  ComplexFilterEdge sorted("s", 10000, "p", ComplexFilterBase::kMdf, signals.registry(), &filters, &writers);
  testsupport::LogCapture log;
  ComplexFilterEdge none("n", 0, "p", 7, signals.registry(), &filters, &writers);
  EXPECT_NE(dynamic_cast<FileWriterUnsortedMDF*>(unsorted.getWriter()), nullptr);
  EXPECT_NE(dynamic_cast<FileWriterSortedMDF*>(sorted.getWriter()), nullptr);
  EXPECT_EQ(sorted.getWriter()->getSamplingInterval(), 10000u);
  EXPECT_EQ(none.getWriter(), nullptr);
  EXPECT_TRUE(log.contains("invalid file format: 7"));
  none.addSignal(signals["x"]);
  EXPECT_TRUE(log.contains("n: no output file instantiated"));
  EXPECT_EQ(none.getSignals().size(), 1u);
  none.close();  // without a writer: nothing to close
}

TEST_F(Triggers, ASecondFilterOfOneNameIsRefusedAndTheFirstStays) {
  auto first = make<ComplexFilterEdge>("x > 5", 0, 0, ComplexFilterBase::kCsv, "same");
  EXPECT_THROW(ComplexFilterLevel("same", 0, "p", 1, signals.registry(), &filters, &writers), std::invalid_argument);
  ASSERT_EQ(filters.count("same"), 1u);
  EXPECT_EQ(filters.at("same"), first.get());
  first.reset();
  EXPECT_TRUE(filters.empty());
}

TEST_F(Triggers, SignalsOfTheEventAreRecordedToo) {
  auto f = make<ComplexFilterEdge>("x > 5 && y < 2", 0, 0);
  EXPECT_EQ(f->getSignals().size(), 2u);       // x once although configured and named
  EXPECT_EQ(f->getWriter()->getSignals().size(), 2u);
  EXPECT_EQ(f->getEventSignalsById().size(), 2u);
}

TEST_F(Triggers, TextFormListsTheEventIdsInHexadecimal) {
  Signals more({});
  more.add({"p", "", 8, SVT_UNSIGNED}, 0x200);
  more.add({"q", "", 8, SVT_UNSIGNED}, 0x1f);
  ComplexFilterLevel f("t", 100, "infix", 1, more.registry(), &filters, &writers);
  f.addEvent("p > q");
  f.addPreTime(2);
  std::ostringstream text;
  text << f;
  EXPECT_EQ(text.str(), "name = t, samplingRate = 100, prefix = infix, pretime = 2000000, posttime = 0\n"
                        "event = p > q\nsignals: p q \nids in event: 1f 200 \n");
}

TEST_F(Triggers, AnEventThatDoesNotCompileIsRefusedWithItsReason) {
  testsupport::LogCapture log;
  ComplexFilterEdge f("bad", 0, "p", 1, signals.registry(), &filters, &writers);
  EXPECT_FALSE(f.addEvent("x > 5 y"));
  EXPECT_TRUE(log.contains("bad: parser error in event 'x > 5 y': line 1 syntax error at 'y'"));
  EXPECT_TRUE(f.addEvent("Nosuch > 1"));
  EXPECT_TRUE(log.contains("bad: Signal not found: Nosuch"));
  ASSERT_NE(f.getParser(), nullptr);
  EXPECT_EQ(f.getParser()->getUnknownSignals().size(), 1u);
}

}  // namespace

}  // namespace ComplexFilterTest
