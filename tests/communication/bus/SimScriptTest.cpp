// The simulated logger's script reader: a misread script would make a bus test pass or fail
// for the wrong reason.

#include "simlogger/SimScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using simlogger::Step;
using Kind = simlogger::Step::Kind;

struct StepsCase {
  const char* text;
  std::vector<Kind> kinds;
};

TEST(SimScriptTest, StepsOfARule) {
  const StepsCase cases[] = {
      {"ok 0a0b", {Kind::Ok}},
      {"after 200 ok 01", {Kind::After, Kind::Ok}},
      {"after 10 after 20 silent", {Kind::After, Kind::After, Kind::Silent}},
      {"progress 10 copy ; progress 60 copy ; ok", {Kind::Progress, Kind::Progress, Kind::Ok}},
      {"answer 0x24 ok 02 ; close", {Kind::Ok, Kind::Close}},
      {"raw 55 aa 00", {Kind::Raw}},
  };
  for (const StepsCase& c : cases) {
    std::vector<Kind> kinds;
    for (const Step& step : simlogger::parseSteps(c.text)) kinds.push_back(step.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
  }
  const auto error = simlogger::parseSteps("error 7 logger busy");
  EXPECT_EQ(error[0].code, 7);
  EXPECT_EQ(error[0].text, "logger busy");
  const auto other = simlogger::parseSteps("answer 0x24 ok 0102");
  EXPECT_EQ(other[0].answerId, 0x24);
  EXPECT_EQ(other[0].bytes, (std::vector<uint8_t>{1, 2}));
}

TEST(SimScriptTest, MistakesAreRefusedWithTheirLine) {
  const char* const bad[] = {
      "request 0x17 okay",
      "request 0x100 ok",
      "request 0x17 ok 0",
      "request 0x17 silent now",
      "request 0x17 answer 0x18 close",
      "request 0x17",
      "reply 0x17 ok",
  };
  for (const char* text : bad) {
    const std::string script = std::string("# first line\n") + text + "\n";
    try {
      simlogger::parseScript(script);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const simlogger::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("script line 2: "), std::string::npos) << e.what();
    }
  }
  const auto script = simlogger::parseScript("request 0x17 ok\ndefault error 1 not available\n");
  ASSERT_NE(script.find(0x17), nullptr);
  ASSERT_NE(script.find(0x99), nullptr);
  EXPECT_EQ(script.find(0x99)->front().kind, Kind::Error);
}

}  // namespace
