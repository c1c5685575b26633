// The simulated logger's script reader: a misread script would make a bus test pass or fail
// for the wrong reason.

#include "simlogger/SimScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using simlogger::Step;
using Kind = simlogger::Step::Kind;

// A rule and the kinds of step it must yield, in order.
struct StepsCase {
  const char* text;
  std::vector<Kind> kinds;
};

TEST(SimScriptTest, StepsOfARule) {
  // "after" is a step of its own and may be repeated, while "answer 0x24" merely changes the
  // answer behind it: "answer 0x24 ok 02 ; close" gives two steps, not three.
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
  // The first word after "error" is the code; the rest of the step, spaces included, is the text.
  const auto error = simlogger::parseSteps("error 7 logger busy");
  EXPECT_EQ(error[0].code, 7);
  EXPECT_EQ(error[0].text, "logger busy");
  const auto other = simlogger::parseSteps("answer 0x24 ok 0102");
  EXPECT_EQ(other[0].answerId, 0x24);
  EXPECT_EQ(other[0].bytes, (std::vector<uint8_t>{1, 2}));
  // Damaged answers: the modifiers go in any order before the answer they change.
  const auto damaged = simlogger::parseSteps("short 40 ownid 0x00 ok 0102");
  // Both modifiers end up in the one answer step and add none of their own.
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].kind, Kind::Ok);
  EXPECT_EQ(damaged[0].ownId, 0x00);
  EXPECT_EQ(damaged[0].announcedLength, 40);
  EXPECT_EQ(damaged[0].bytes, (std::vector<uint8_t>{1, 2}));
  // Without the modifier the id is unset, which differs from the explicit 0x00 above.
  EXPECT_FALSE(simlogger::parseSteps("ok 01")[0].ownId.has_value());
}

TEST(SimScriptTest, MistakesAreRefusedWithTheirLine) {
  // The refused forms include an id beyond one byte (0x100), half a hex byte, a modifier before a
  // step it does not fit, a length beyond 16 bits (65536), and a rule without steps.
  const char* const bad[] = {
      "request 0x17 okay",
      "request 0x100 ok",
      "request 0x17 ok 0",
      "request 0x17 silent now",
      "request 0x17 answer 0x18 close",
      "request 0x17 ownid 0x00 error 3 refused",
      "request 0x17 short 65536 ok",
      "request 0x17",
      "reply 0x17 ok",
  };
  for (const char* text : bad) {
    const std::string script = std::string("# first line\n") + text + "\n";
    // Catches ScriptError and nothing else; another type of exception leaves the test body and
    // fails the test.
    try {
      simlogger::parseScript(script);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const simlogger::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("script line 2: "), std::string::npos) << e.what();
    }
  }
  const auto script = simlogger::parseScript("request 0x17 ok\ndefault error 1 not available\n");
  ASSERT_NE(script.find(0x17), nullptr);
  // No rule names 0x99, so find falls back to the default rule. Without a default it returns null,
  // as the occurrence test below shows for 0x59.
  ASSERT_NE(script.find(0x99), nullptr);
  EXPECT_EQ(script.find(0x99)->front().kind, Kind::Error);
}

}  // namespace

namespace SimScriptGrowthTest {
namespace {

using simlogger::Step;
using Kind = simlogger::Step::Kind;

// The payload a step puts on the wire, per step of the rule.
struct BytesCase {
  const char* text;
  std::vector<Kind> kinds;
  uint8_t code;  // of the first step
  std::vector<uint8_t> bytes;  // of the last step
};

TEST(SimScriptGrowthTest, AnswerFormsBuildTheirPayloads) {
  // The bytes show the layouts. "text1" puts a one-byte length before the text, "text2" a two-byte
  // length with the high byte first, so "ab" becomes 0, 2, a, b. "error2 7 busy" is the code 7
  // followed by such a two-byte length and the text. "prepare" expands to a write and an ok whose
  // payload is the path, with the length as wide as its first argument says.
  const BytesCase cases[] = {
      {"ok text1 /tmp/a", {Kind::Ok}, 0, {6, '/', 't', 'm', 'p', '/', 'a'}},
      {"ok text2 ab", {Kind::Ok}, 0, {0, 2, 'a', 'b'}},
      {"error2 7 busy", {Kind::Status}, 2, {7, 0, 4, 'b', 'u', 's', 'y'}},
      {"keyerror 9 3 no", {Kind::Status}, 2, {9, 2, 'n', 'o', 3}},
      {"status 2", {Kind::Status}, 2, {}},
      {"status 2 07", {Kind::Status}, 2, {7}},
      {"status 3 0102", {Kind::Status}, 3, {1, 2}},
      {"status 1 0a 00 01ff", {Kind::Status}, 1, {0x0a, 0, 1, 0xff}},
      {"write /tmp/x hex 0102", {Kind::Write}, 0, {1, 2}},
      {"write /tmp/x text a b", {Kind::Write}, 0, {'a', ' ', 'b'}},
      {"prepare 1 /tmp/x text abc", {Kind::Write, Kind::Ok}, 0, {6, '/', 't', 'm', 'p', '/', 'x'}},
      {"prepare 2 /x", {Kind::Write, Kind::Ok}, 0, {0, 2, '/', 'x'}},
      {"ok ; restart 500", {Kind::Ok, Kind::Restart}, 0, {}},
  };
  for (const BytesCase& c : cases) {
    const simlogger::Rule rule = simlogger::parseSteps(c.text);
    std::vector<Kind> kinds;
    for (const Step& step : rule) kinds.push_back(step.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    // front() and back() are undefined on an empty rule; the comparison of the kinds has already
    // failed in that case.
    if (rule.empty()) continue;
    EXPECT_EQ(rule.front().code, c.code) << c.text;
    EXPECT_EQ(rule.back().bytes, c.bytes) << c.text;
  }
  // "never" is stored as a delay of -1, and the address after "at" goes into the path field.
  const Step restart = simlogger::parseSteps("restart never at 127.0.0.7 ftp silent").front();
  EXPECT_EQ(restart.delayMs, -1);
  EXPECT_EQ(restart.path, "127.0.0.7");
  EXPECT_TRUE(restart.silentFtp);
  EXPECT_EQ(simlogger::parseSteps("write /tmp/x size 1000").front().bytes.size(), 1000u);
  EXPECT_EQ(simlogger::parseSteps("write /tmp/x from /some/file").front().sourceFile, "/some/file");
}

TEST(SimScriptGrowthTest, OccurrencesDestinationsAndRestartedRules) {
  const simlogger::Script script = simlogger::parseScript(
      "request 0x17 error 3 x | error 3 y | ok 01\n"
      "destination RCPalmoServer\n"
      "request 0x59 ok 0000000000000005\n"
      "restarted request 0x59 ok 0000000000000006\n");
  // Rules ahead of any destination line belong to ClientHandler.
  const simlogger::RuleSet* rules = script.destinations.at("ClientHandler").find(0x17);
  ASSERT_NE(rules, nullptr);
  // Occurrences count from 0: the first request gets x, the second y, and the third and all later
  // ones the last rule, whose ok step has no text.
  const char* const expected[] = {"x", "y", "", "", ""};
  for (size_t occurrence = 0; occurrence < 5; ++occurrence)
    EXPECT_EQ(rules->forOccurrence(occurrence).front().text, expected[occurrence]) << occurrence;
  EXPECT_EQ(rules->forOccurrence(4).front().kind, Kind::Ok);
  // The destination line moves the following rules to RCPalmoServer, so ClientHandler must not see
  // 0x59.
  EXPECT_EQ(script.destinations.at("ClientHandler").find(0x59), nullptr);
  ASSERT_NE(script.destinations.at("RCPalmoServer").find(0x59), nullptr);
  // The rule marked "restarted" is kept apart from the normal one under the same destination; its
  // last byte is 6 where the normal rule has 5.
  EXPECT_EQ(script.restarted.at("RCPalmoServer").find(0x59)->forOccurrence(0).front().bytes.back(), 6);
}

TEST(SimScriptGrowthTest, MistakesInTheNewFormsAreRefused) {
  const char* const bad[] = {
      "request 0x17 ok |",                         // an occurrence without a rule
      "request 0x17 | ok",
      "request 0x17 write tmp/x",                  // relative path
      "request 0x17 write /tmp/../etc/passwd",     // leaves the tree
      "request 0x17 write /tmp/x blob 01",         // unknown content
      "request 0x17 prepare 3 /tmp/x",             // length width
      "request 0x17 restart soon",
      "request 0x17 restart 10 at 10.0.0.1",       // off the machine
      "request 0x17 restart 10 ftp maybe",
      "request 0x17 status 256",
      "request 0x17 keyerror 7 x text",
      "destination",
      "restarted destination X",
  };
  for (const char* text : bad) {
    EXPECT_THROW(simlogger::parseScript(std::string(text) + "\n"), simlogger::ScriptError) << text;
  }
  // One character more than a one-byte length can express (255). "text1" and the text of "error"
  // must refuse it, while the two-byte length of "text2" has room.
  const std::string longText(256, 'a');
  EXPECT_THROW(simlogger::parseSteps("ok text1 " + longText), simlogger::ScriptError);
  EXPECT_NO_THROW(simlogger::parseSteps("ok text2 " + longText));
  EXPECT_THROW(simlogger::parseSteps("error 1 " + longText), simlogger::ScriptError);
}

}  // namespace
}  // namespace SimScriptGrowthTest
