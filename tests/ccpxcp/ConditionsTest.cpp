/*
 * Checks the start and stop condition and execution mode types: the text of default objects, the
 * names of their enumeration values, and equality. Names are looked up from casts of plain
 * integers too, so values outside the enumerations are covered. The interval is the field to
 * watch, because it takes part in equality even when the text leaves it out.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/CCPXCPCondition.h"
#include "ccpxcp/Condition.h"
#include "ccpxcp/Execution.h"
#include "ccpxcp/SequenceExecution.h"

namespace ConditionsTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

TEST(CcpXcpConditions, DefaultsAndTexts) {
  EXPECT_EQ(text(CCPXCPCondition{}), "[DEBUG] ccp_xcp::Condition\nevent = off\ncomplexTriggerId = 0");
  EXPECT_EQ(text(Condition{}), "[INFO] ccp_xcp::Condition\n[INFO] active=false\n");
  EXPECT_EQ(text(SequenceExecution{}), "[DEBUG] ccp_xcp::SequenceExecution\nmode=unknown\nperiodTime=0");
  EXPECT_EQ(text(Execution{}), "[DEBUG] ccp_xcp::Execution\nmode = unknown");

  struct EventCase {
    int32_t value;
    const char* text;
  };
  // Values 0 to 4 have names. 5 is the first one past them, and -1 checks the lower side, where a
  // table lookup guarded only from above would go wrong.
  for (const auto& c : {EventCase{0, "off"}, EventCase{1, "loggerStartup"}, EventCase{2, "complexTrigger"},
                        EventCase{3, "deviceConnected"}, EventCase{4, "loggerShutdown"}, EventCase{5, "unknown"},
                        EventCase{9, "unknown"}, EventCase{-1, "unknown"}})
    EXPECT_STREQ(conditionEventName(static_cast<CCPXCPCondition::event_t>(c.value)), c.text) << c.value;
  EXPECT_STREQ(sequenceExecutionModeName(SequenceExecution::PERIODIC), "periodic");
  EXPECT_STREQ(sequenceExecutionModeName(static_cast<SequenceExecution::mode_t>(7)), "unknown");
  EXPECT_STREQ(executionModeName(Execution::CYCLIC), "cyclic");
  EXPECT_STREQ(executionModeName(static_cast<Execution::mode_t>(7)), "unknown");
}

TEST(CcpXcpConditions, ExecutionPrintsTheIntervalOnlyWhenPolling) {
  Execution e;
  // The interval stays 250 through all three rounds, so its absence from the text depends on the
  // mode alone.
  e.interval = 250;
  for (const auto& [mode, expected] :
       {std::pair{Execution::POLLING, "[DEBUG] ccp_xcp::Execution\nmode = polling\ninterval = 250"},
        std::pair{Execution::SINGLE, "[DEBUG] ccp_xcp::Execution\nmode = single"},
        std::pair{Execution::CYCLIC, "[DEBUG] ccp_xcp::Execution\nmode = cyclic"}}) {
    e.mode = mode;
    EXPECT_EQ(text(e), expected);
  }
}

TEST(CcpXcpConditions, EqualityAndInit) {
  CCPXCPCondition a, b;
  // With the same event on both sides, only the trigger id can make the two differ.
  a.event = b.event = CCPXCPCondition::COMPLEX_TRIGGER;
  a.complexTriggerId = 3;
  b.complexTriggerId = 4;
  EXPECT_NE(a, b);
  b.complexTriggerId = 3;
  EXPECT_EQ(a, b);
  // init() has to clear both the event and the id, or the comparison with a fresh condition fails.
  a.init();
  EXPECT_EQ(a, CCPXCPCondition{});
  Execution x, y;
  // Both modes are still unknown and would print the same text, but the differing interval makes
  // the objects unequal.
  y.interval = 1;
  EXPECT_NE(x, y);
}

}  // namespace
}  // namespace ConditionsTest
