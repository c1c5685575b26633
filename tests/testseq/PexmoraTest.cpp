/*
 * Drives the client class against a fake server on the loopback interface and checks both the
 * bytes it sends and what it makes of the answers. Replies are queued per command code and used up
 * in order; once a queue is empty the server gives a plain good answer, which for the state query
 * is 0. After a wrong reply code or an incomplete reply the client drops its connection, so tests
 * that go on after such a failure must connect again first.
 */
#include "testseq/Pexmora.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/FakeTestSeqServer.h"
#include "testseq/TestSeqCommands.h"

namespace PexmoraTest {

using namespace std::chrono_literals;
using testseq::Pexmora;
using testsupport::FakeReply;
using testsupport::FakeTestSeqServer;
using testsupport::WireBytes;
using Then = FakeReply::Then;

namespace {

// Gives each test a fresh server and a client already connected to it. Sleeps are recorded instead
// of slept, so polling tests run without delay and can check the waiting times.
class PexmoraTest : public ::testing::Test {
 protected:
  // Setting the default action undoes an earlier ignore setting in the process, which would
  // otherwise hide a write that raises the signal.
  void SetUp() override {
    // A write to a closed connection must come back as an error, not end the process.
    std::signal(SIGPIPE, SIG_DFL);
    // The second value bounds the wait for a reply; tests of stalled servers shorten it to 50 ms.
    client.setTimeouts(2000ms, 2000ms);
    client.setSleepFunction([this](Pexmora::Milliseconds d) { sleeps.push_back(d); });
    ASSERT_TRUE(client.connectServer());
  }

  // Gives an empty string when nothing has been received yet, so a command that sent nothing shows
  // up as a mismatch and not as a crash.
  std::string lastRequestBytes() const {
    const auto requests = server.requests();
    return requests.empty() ? std::string() : requests.back().raw;
  }
  std::string lastError() { return client.getLastErrorMsg(); }

  // The server must be declared before the client, whose initializer asks it for the port. Members
  // are destroyed in reverse order, so the server also outlives the client.
  FakeTestSeqServer server;
  Pexmora client{server.port()};
  std::vector<Pexmora::Milliseconds> sleeps;
};

// Turns null into a visible marker, so a missing text and an empty one compare as different.
std::string str(const char* p) { return p == nullptr ? std::string("<null>") : std::string(p); }

// ---- requests on the wire

struct WireCase {
  const char* name;
  std::function<void(Pexmora&)> call;
  std::string expected;
};

// The count covers the arguments, not the numbers on the wire: setting a variable announces 2, yet
// sends the name, a number that is 4 for a string or 2 for an integer, and the value. Negative
// values travel as 32-bit two's complement, so -5 becomes 0xFFFFFFFB. The variable queries put a 0
// before the caller's own arguments, and it is counted.
TEST_F(PexmoraTest, EveryCommandGoesOutAsCommandCountAndArguments) {
  const std::vector<WireCase> cases = {
      {"log level", [](Pexmora& c) { c.setLogLevel(3); }, WireBytes().num(60).num(1).num(3)},
      {"start script",
       [](Pexmora& c) { c.startScriptByProject("proj.ptx", "pkg", "", "main", "opt"); },
       WireBytes().num(63).num(5).text("proj.ptx").text("pkg").text("").text("main").text("opt")},
      {"state", [](Pexmora& c) { c.getExecutionStatus(); }, WireBytes().num(64).num(0)},
      {"runtime errors", [](Pexmora& c) { c.getRuntimeErrors(nullptr); }, WireBytes().num(66).num(0)},
      {"abort", [](Pexmora& c) { c.abortScript(); }, WireBytes().num(67).num(0)},
      {"variable count", [](Pexmora& c) { c.getVariableCount(7); }, WireBytes().num(90).num(2).num(0).num(7)},
      {"by index", [](Pexmora& c) { c.getVariableByIndex(7, 2); }, WireBytes().num(91).num(3).num(0).num(7).num(2)},
      {"by name", [](Pexmora& c) { c.getVariableByName(-1, "speed"); },
       WireBytes().num(92).num(3).num(0).num(0xFFFFFFFF).text("speed")},
      // Texts go out exactly as given, whatever their encoding.
      {"set string", [](Pexmora& c) { c.setStringVariableByName("Gr\xC3\xB6\xC3\x9F" "e", "W\xE4rme"); },
       WireBytes().num(94).num(2).text("Gr\xC3\xB6\xC3\x9F" "e").num(4).text("W\xE4rme")},
      {"set integer", [](Pexmora& c) { c.setIntegerVariableByName("n", -5); },
       WireBytes().num(94).num(2).text("n").num(2).num(0xFFFFFFFB)},
      {"versions", [](Pexmora& c) { c.getVersions(); }, WireBytes().num(235).num(0)},
      {"quit", [](Pexmora& c) { c.quitServer(); }, WireBytes().num(236).num(0)},
  };
  for (const auto& c : cases) {
    c.call(client);
    EXPECT_EQ(lastRequestBytes(), c.expected) << c.name;
  }
  // Equal sizes show that each call made exactly one request, and the single accepted connection
  // shows that none of them reconnected.
  EXPECT_EQ(server.requests().size(), cases.size());
  EXPECT_EQ(server.connectionsAccepted(), 1);
}

// ---- results of good replies

TEST_F(PexmoraTest, VersionsAreReturnedOnlyWhenThreeTextsCome) {
  // Server texts arrive as UTF-8 and are handed out in Windows-1252, so the two bytes C3 9F become
  // the single byte DF.
  server.script(235, WireBytes().num(491).num(3).text("OTX 1.0").text("").text("Stra\xC3\x9F" "e"));
  ServerVersions v = client.getVersions();
  EXPECT_EQ(str(v.version1), "OTX 1.0");
  EXPECT_EQ(str(v.version2), "");
  // The literal is split because the hex escape would otherwise take the following "e" as another
  // digit.
  EXPECT_EQ(str(v.version3), "Stra\xDF" "e");

  // With a count of 2 none of the texts is handed out, not even the two that were sent.
  server.script(235, WireBytes().num(491).num(2).text("a").text("b"));
  v = client.getVersions();
  EXPECT_EQ(v.version1, nullptr);
  EXPECT_EQ(v.version3, nullptr);
  EXPECT_EQ(lastError(), "");  // an unexpected count sets no text
}

// Start, state and variable count share one reply form: a count that must be 1, then the number.
// Another count gives -1 without an error text, so a caller cannot tell it from a -1 sent by the
// server.
TEST_F(PexmoraTest, NumbersAfterACountOfOne) {
  server.script(63, WireBytes().num(319).num(1).num(42));
  server.script(63, WireBytes().num(319).num(0));
  server.script(64, WireBytes().num(320).num(1).num(3));
  server.script(64, WireBytes().num(320).num(2));
  server.script(90, WireBytes().num(346).num(1).num(12));
  server.script(90, WireBytes().num(346).num(0));
  // 0xFFFFFFFE is read as a signed 32-bit number, which gives -2.
  server.script(90, WireBytes().num(346).num(1).num(0xFFFFFFFE));
  EXPECT_EQ(client.startScriptByProject("a", "b", "c", "d", "e"), 42);
  EXPECT_EQ(client.startScriptByProject("a", "b", "c", "d", "e"), -1);
  EXPECT_EQ(client.getExecutionStatus(), 3);
  EXPECT_EQ(client.getExecutionStatus(), -1);
  EXPECT_EQ(client.getVariableCount(1), 12);
  EXPECT_EQ(client.getVariableCount(1), -1);
  EXPECT_EQ(client.getVariableCount(1), -2);  // numbers are signed for the caller
  EXPECT_EQ(lastError(), "");
  // The connection stays in step after replies of every length.
  EXPECT_EQ(client.getExecutionStatus(), 0);
}

// A query by index expects five values: index text, name, two texts and a number. A query by name
// expects three, because the client fills in the name from the argument and leaves the index text
// null.
TEST_F(PexmoraTest, VariableRecordsPointIntoTheClientUntilRefilled) {
  server.script(91, WireBytes().num(347).num(5).text("3").text("speed").text("Integer").text("120").num(7));
  server.script(92, WireBytes().num(348).num(3).text("String").text("\xE2\x82\xAC").num(0xFFFFFFFF));
  server.script(92, WireBytes().num(348).num(2).text("x").text("y"));

  const ScriptVariable byIndex = client.getVariableByIndex(0, 3);
  EXPECT_TRUE(byIndex.valid);
  EXPECT_EQ(str(byIndex.indexText), "3");
  EXPECT_EQ(str(byIndex.name), "speed");
  EXPECT_EQ(str(byIndex.firstText), "Integer");
  EXPECT_EQ(str(byIndex.secondText), "120");
  EXPECT_EQ(byIndex.number, 7);

  // The name handed back in is copied before the stored name is replaced.
  const ScriptVariable byName = client.getVariableByName(0, byIndex.name);
  // The name is the third argument, after the leading 0 and the caller's 0. Had the stored name
  // been overwritten before sending, this text would differ.
  EXPECT_EQ(server.requests().back().arguments.at(2).text, "speed");
  EXPECT_TRUE(byName.valid);
  EXPECT_EQ(byName.indexText, nullptr);
  EXPECT_EQ(str(byName.name), "speed");
  EXPECT_EQ(str(byName.firstText), "String");
  EXPECT_EQ(str(byName.secondText), "\x80");
  EXPECT_EQ(byName.number, -1);

  // The third scripted reply announces 2 values where 3 are required, so the record is invalid,
  // its pointers are null and its number is -1.
  const ScriptVariable none = client.getVariableByName(0, "speed");
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(none.name, nullptr);
  EXPECT_EQ(none.firstText, nullptr);
  EXPECT_EQ(none.number, -1);
}

// The number after the code is a status here and not a count, so 0 means success. Both setters
// send command 94 and therefore draw from the same queue of replies.
TEST_F(PexmoraTest, SettingAVariableSucceedsOnlyOnStatusZero) {
  server.script(94, WireBytes().num(350).num(0));
  server.script(94, WireBytes().num(350).num(1));
  server.script(94, WireBytes().num(350).num(0));
  EXPECT_TRUE(client.setStringVariableByName("a", "b"));
  EXPECT_FALSE(client.setStringVariableByName("a", "b"));
  EXPECT_TRUE(client.setIntegerVariableByName("a", 5));
}

TEST_F(PexmoraTest, RuntimeErrorsComeAsRecordsInServerOrder) {
  // Each record is a number, a text, two numbers and three texts, in that order. The count of 2
  // counts records, not single values.
  server.script(66, WireBytes()
                        .num(322)
                        .num(2)
                        .num(1).text("E1").num(2).num(0xFFFFFFFF).text("s1").text("t1").text("f1")
                        .num(10).text("").num(20).num(30).text("s2").text("\xC3\xA4").text("f2"));
  server.script(66, WireBytes().num(322).num(0));
  // The starting value differs from both possible outcomes, so the count must have been written by
  // the call.
  int count = 99;
  RuntimeError* errors = client.getRuntimeErrors(&count);
  ASSERT_EQ(count, 2);
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors[0].firstNumber, 1);
  EXPECT_EQ(str(errors[0].firstText), "E1");
  EXPECT_EQ(errors[0].secondNumber, 2);
  EXPECT_EQ(errors[0].thirdNumber, -1);
  EXPECT_EQ(str(errors[0].secondText), "s1");
  EXPECT_EQ(str(errors[0].thirdText), "t1");
  EXPECT_EQ(str(errors[0].fourthText), "f1");
  EXPECT_EQ(errors[1].firstNumber, 10);
  EXPECT_EQ(str(errors[1].firstText), "");
  EXPECT_EQ(errors[1].thirdNumber, 30);
  EXPECT_EQ(str(errors[1].thirdText), "\xE4");
  EXPECT_EQ(str(errors[1].fourthText), "f2");

  // No errors gives null with a count of 0, while a failed query gives null with -1. The count is
  // what tells them apart.
  EXPECT_EQ(client.getRuntimeErrors(&count), nullptr);
  EXPECT_EQ(count, 0);
}

// Nothing is scripted, so these calls run on the server's own default answers.
TEST_F(PexmoraTest, AcknowledgedCommandsAreTrue) {
  EXPECT_TRUE(client.setLogLevel(5));
  EXPECT_TRUE(client.abortScript());
  EXPECT_TRUE(client.isConnected());
}

// ---- wrong reply codes

struct FailureCase {
  // The code under which the server queues the reply; it must belong to the operation that the
  // function calls.
  uint32_t command;
  std::function<bool(Pexmora&)> failed;  // calls the operation; true when it gave its failure result
};

// Shared by the tests for wrong codes and for short replies. Quit is left out because its failures
// set no text. Counts and records are checked together with the result, so a half-filled failure
// result does not pass.
std::vector<FailureCase> failureCases() {
  return {
      {60, [](Pexmora& c) { return !c.setLogLevel(1); }},
      {63, [](Pexmora& c) { return c.startScriptByProject("a", "b", "c", "d", "e") == -1; }},
      {64, [](Pexmora& c) { return c.getExecutionStatus() == -1; }},
      {66,
       [](Pexmora& c) {
         int count = 5;
         return c.getRuntimeErrors(&count) == nullptr && count == -1;
       }},
      {67, [](Pexmora& c) { return !c.abortScript(); }},
      {90, [](Pexmora& c) { return c.getVariableCount(1) == -1; }},
      {91,
       [](Pexmora& c) {
         const ScriptVariable v = c.getVariableByIndex(1, 1);
         return !v.valid && v.name == nullptr && v.number == -1;
       }},
      {92,
       [](Pexmora& c) {
         const ScriptVariable v = c.getVariableByName(1, "v");
         return !v.valid && v.name == nullptr && v.number == -1;
       }},
      {94, [](Pexmora& c) { return !c.setStringVariableByName("v", "w"); }},
      {235, [](Pexmora& c) { return c.getVersions().version1 == nullptr; }},
  };
}

TEST_F(PexmoraTest, AWrongReplyCodeFailsTheCommandWithItsText) {
  for (const auto& c : failureCases()) {
    // The code of the neighbouring command, with a reply that would otherwise pass.
    server.script(c.command, WireBytes().num(c.command + 255).num(1).num(1));
    // The case before has cost the client its connection, so each round needs a new one.
    ASSERT_TRUE(client.connectServer());
    EXPECT_TRUE(c.failed(client)) << c.command;
    // For command 60 the reply carries 60 + 255 = 315 while 316 is expected, so the text begins
    // with "Unexpected command return code: 315".
    EXPECT_EQ(lastError(), "Unexpected command return code: " + std::to_string(c.command + 255) + " != " +
                               testseq::commandName(c.command) + " + 256");
    EXPECT_FALSE(client.isConnected());
    // The rest of that reply is never taken for the answer to the next command.
    EXPECT_EQ(client.getExecutionStatus(), -1);
    // 107 is ENOTCONN on Linux: the next command already fails at the send, because the client has
    // no connection any more.
    EXPECT_EQ(lastError(), "Failed to send request OTXID_GET_EXEC_STATE\nWSAGetLastError: 107");
  }
}

// 321 is one above the expected 320. The count of 1 and state 0 behind it would read as a finished
// script if the code were not checked first.
TEST_F(PexmoraTest, ExecutionStateAnsweredWithTheRuntimeErrorCode) {
  server.script(64, WireBytes().num(321).num(1).num(0));
  EXPECT_EQ(client.getExecutionStatus(), -1);
  EXPECT_EQ(lastError(), "Unexpected command return code: 321 != OTXID_GET_EXEC_STATE + 256");
}

// Quit expects 236 + 256 = 492, so 491 is a failure, but unlike for the other commands the
// mismatch leaves the error text empty.
TEST_F(PexmoraTest, AWrongQuitReplySetsNoText) {
  server.script(236, WireBytes().num(491).num(0));
  EXPECT_EQ(client.quitServer(), -1);
  EXPECT_EQ(lastError(), "");
}

// ---- replies cut short

TEST_F(PexmoraTest, AReplyCutShortFailsEveryCommandAndDropsTheConnection) {
  // Each command gets its reply code and the first count, and then the connection ends. A
  // missing value must not read as a success (state 0 would end a wait as finished).
  const std::vector<std::pair<uint32_t, WireBytes>> replies = {
      {63, WireBytes().num(319).num(1)},
      {64, WireBytes().num(320).num(1)},
      {66, WireBytes().num(322).num(2).num(1).text("only part")},
      {90, WireBytes().num(346).num(1)},
      {91, WireBytes().num(347).num(5).text("1").text("n").num(40).raw("cut")},
      {92, WireBytes().num(348).num(3).text("a")},
      {94, WireBytes().num(350)},
      {235, WireBytes().num(491).num(3).text("1")},
  };
  for (const auto& c : failureCases()) {
    // Log level and abort are judged by the reply code alone, so a short reply does not make them
    // fail.
    if (c.command == 60 || c.command == 67) continue;  // acknowledgements: below
    // The cuts fall at different places: before the only number, inside a record, or inside a
    // text, as for command 91, which announces 40 bytes and sends 3.
    for (const auto& [command, bytes] : replies)
      if (command == c.command) server.script(command, bytes, Then::Close);
    ASSERT_TRUE(client.connectServer());
    EXPECT_TRUE(c.failed(client)) << c.command;
    EXPECT_EQ(lastError(), std::string("Incomplete reply to ") + testseq::commandName(c.command) +
                               ": the server closed the connection");
    EXPECT_FALSE(client.isConnected());
    // Nothing more is read from a connection that is out of step.
    EXPECT_EQ(client.getExecutionStatus(), -1);
    EXPECT_EQ(lastError(), "Failed to send request OTXID_GET_EXEC_STATE\nWSAGetLastError: 107");
  }
}

// The code 316 is correct and decides the result, so the call returns true. The missing count
// still leaves an error text, which means a text alone does not prove that a command failed.
TEST_F(PexmoraTest, AcknowledgementsCutShortStillCountAsDone) {
  server.script(60, WireBytes().num(316), Then::Close);
  EXPECT_TRUE(client.setLogLevel(1));
  EXPECT_EQ(lastError(), "Incomplete reply to OTXID_SET_LOG_LEVEL: the server closed the connection");
}

// Records are handed out as pointers into the client. A failed query must not touch the ones from
// the last good query, so the first pointer is read again at the end.
TEST_F(PexmoraTest, ARuntimeErrorReplyCutShortKeepsTheEarlierRecords) {
  server.script(66, WireBytes().num(322).num(1).num(1).text("a").num(2).num(3).text("b").text("c").text("d"));
  server.script(66, WireBytes().num(322).num(1).num(9), Then::Close);
  int count = 0;
  RuntimeError* first = client.getRuntimeErrors(&count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(client.getRuntimeErrors(&count), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(str(first[0].fourthText), "d");
}

// Two bytes are too few for the 32-bit code, so it is taken as 0 and fails the comparison with
// 320. Both problems are reported, joined by a line break, with the mismatch first.
TEST_F(PexmoraTest, AMissingReplyCodeReadsAsZero) {
  server.script(64, WireBytes().raw("\x01\x40"), Then::Close);
  EXPECT_EQ(client.getExecutionStatus(), -1);
  EXPECT_EQ(lastError(),
            "Unexpected command return code: 0 != OTXID_GET_EXEC_STATE + 256\n"
            "Incomplete reply to OTXID_GET_EXEC_STATE: the server closed the connection");
}

// ---- texts from the server

TEST_F(PexmoraTest, ReplyTextsAreConvertedToWindows1252) {
  // Conversion applies to a whole text or not at all. One invalid sequence keeps every byte as
  // sent, as in the text that ends in a lone C3, whereas a valid character without a Windows-1252
  // byte turns into a single "?".
  const struct {
    std::string sent;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF"},
      {"\xE2\x82\xAC \xE2\x80\x9E", "\x80 \x84"},     // euro sign, low quotation mark
      {"\xE2\x9C\x93", "?"},                          // a check mark has no place in the code page
      {"\xC2\x80\xC2\x81\xC2\x9D\xC2\x9F", "????"},        // nor the C1 control points
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},                  // from U+00A0 on: the byte of the same value
      {"a\xF0\x9F\x98\x80" "b", "a?b"},               // one character beyond 16 bits: one "?"
      {"\xFF\xFE raw", "\xFF\xFE raw"},               // not UTF-8: byte for byte
      {"\xC3\xA4\xC3", "\xC3\xA4\xC3"},               // cut in a character: byte for byte
      {"\xC0\xAF", "\xC0\xAF"},                       // overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},               // surrogate
  };
  for (const auto& c : cases) {
    // Three texts are needed for a valid version reply; only the first one varies.
    server.script(235, WireBytes().num(491).num(3).text(c.sent).text("x").text("y"));
    const ServerVersions v = client.getVersions();
    EXPECT_EQ(str(v.version1), c.expected) << c.sent;
  }
}

// ---- lengths and counts from the server

TEST_F(PexmoraTest, LengthsAndCountsAboveTheLimitsAreRefusedBeforeAllocating) {
  // The first limit is the length of a text in bytes, the second the number of records. Limits are
  // inclusive: the text of exactly 8 bytes below is accepted.
  client.setReplyLimits(testseq::ReplyLimits{8, 3});
  server.script(235, WireBytes().num(491).num(3).text("12345678").text("").text(""));
  EXPECT_EQ(str(client.getVersions().version1), "12345678");

  // The largest values guard against signed reading: 0xFFFFFFFF taken as -1 would slip under the
  // limit, so the expected texts show it as 4294967295.
  const struct {
    uint32_t command;
    WireBytes reply;
    std::string problem;
  } cases[] = {
      {235, WireBytes().num(491).num(3).text("123456789"), "a text of 9 bytes is longer than the limit of 8"},
      {235, WireBytes().num(491).num(3).num(0xFFFFFFFF), "a text of 4294967295 bytes is longer than the limit of 8"},
      {66, WireBytes().num(322).num(4), "a count of 4 records is above the limit of 3"},
      {66, WireBytes().num(322).num(0xFFFFFFFF), "a count of 4294967295 records is above the limit of 3"},
      {91, WireBytes().num(347).num(5).num(0x7FFFFFFF), "a text of 2147483647 bytes is longer than the limit of 8"},
  };
  for (const auto& c : cases) {
    // A refused length or count leaves unread data behind and ends the connection, so each case
    // starts on a new one.
    ASSERT_TRUE(client.connectServer());
    server.script(c.command, c.reply);  // the server keeps the connection: the refusal must not wait
    if (c.command == 66) {
      int count = 0;
      EXPECT_EQ(client.getRuntimeErrors(&count), nullptr);
      EXPECT_EQ(count, -1);
    } else if (c.command == 91) {
      EXPECT_FALSE(client.getVariableByIndex(0, 0).valid);
    } else {
      EXPECT_EQ(client.getVersions().version1, nullptr);
    }
    EXPECT_EQ(lastError(), std::string("Incomplete reply to ") + testseq::commandName(c.command) + ": " + c.problem);
  }
}

// The announced 16 << 20 = 16777216 bytes are within the default limit, so the client goes on
// reading and it is the time-out that ends the call. The connection stays open, which means no
// close could end it sooner.
TEST_F(PexmoraTest, AnAnnouncedLengthThatNeverArrivesEndsAtTheTimeOut) {
  client.setTimeouts(2000ms, 50ms);
  server.script(235, WireBytes().num(491).num(3).num(16u << 20).raw("only a little"));
  EXPECT_EQ(client.getVersions().version1, nullptr);
  EXPECT_EQ(lastError(), "Incomplete reply to OTXID_GET_VERSIONS: no reply within the time-out");
}

// ---- a server that stalls

TEST_F(PexmoraTest, AStalledServerTimesOutAndLaterRepliesAreNotMisread) {
  client.setTimeouts(2000ms, 50ms);
  // An empty reply followed by a stall sends nothing at all, so even the code is missing and reads
  // as 0.
  server.script(64, WireBytes(), Then::Stall);
  EXPECT_EQ(client.getExecutionStatus(), -1);
  EXPECT_EQ(lastError(),
            "Unexpected command return code: 0 != OTXID_GET_EXEC_STATE + 256\n"
            "Incomplete reply to OTXID_GET_EXEC_STATE: no reply within the time-out");
  // A late answer to the state query could be mistaken for the versions. The client avoids that by
  // giving up the connection, so this request is not sent.
  EXPECT_EQ(client.getVersions().version1, nullptr);
  EXPECT_EQ(lastError(), "Failed to send request OTXID_GET_VERSIONS\nWSAGetLastError: 107");

  // A new connection works again.
  ASSERT_TRUE(client.connectServer());
  EXPECT_EQ(client.getExecutionStatus(), 0);
}

// The code and count are good and one of three values arrives, so only the incomplete text is
// reported, without a code mismatch.
TEST_F(PexmoraTest, AStallInTheMiddleOfAReplyTimesOut) {
  client.setTimeouts(2000ms, 50ms);
  server.script(92, WireBytes().num(348).num(3).text("first"), Then::Stall);
  EXPECT_FALSE(client.getVariableByName(0, "v").valid);
  EXPECT_EQ(lastError(), "Incomplete reply to OTXID_GET_VARIABLE_BY_NAME: no reply within the time-out");
}

// ---- waiting for the end of a script

TEST_F(PexmoraTest, WaitForFinishPollsUntilStateZero) {
  // The scripted states are 2, 1 and 1; the fourth query gets the default 0 and ends the wait.
  // That makes four requests but three sleeps, since there is no sleep after the final state.
  for (uint32_t state : {2u, 1u, 1u})
    server.script(64, WireBytes().num(320).num(1).num(state));
  EXPECT_EQ(client.waitForFinish(), 0);
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(sleeps, (std::vector<Pexmora::Milliseconds>{500ms, 500ms, 500ms}));
}

// A wait must end when the state is unknown, or it would poll a dead connection forever. The first
// query gives 5 and leads to one sleep, the second fails and returns -1 without another.
TEST_F(PexmoraTest, WaitForFinishEndsOnAFailingStateQuery) {
  const struct {
    const char* name;
    WireBytes failing;
    Then then;
  } cases[] = {
      {"wrong code", WireBytes().num(321).num(1).num(0), Then::Stay},
      {"no state in the reply", WireBytes().num(320).num(0), Then::Stay},
      {"connection closed", WireBytes().num(320).num(1), Then::Close},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.connectServer());
    // The list belongs to the fixture and is shared by the cases, so it is emptied to count the
    // sleeps of one wait.
    sleeps.clear();
    server.script(64, WireBytes().num(320).num(1).num(5));
    server.script(64, FakeReply{c.failing, c.then});
    EXPECT_EQ(client.waitForFinish(), -1) << c.name;
    EXPECT_EQ(sleeps.size(), 1u) << c.name;
  }
}

// Uses a second client that never connects, with the same recorder, so a sleep before the first
// query would show up.
TEST_F(PexmoraTest, WaitForFinishWithoutAConnectionEndsAtOnce) {
  Pexmora unconnected(server.port());
  unconnected.setSleepFunction([this](Pexmora::Milliseconds d) { sleeps.push_back(d); });
  EXPECT_EQ(unconnected.waitForFinish(), -1);
  EXPECT_TRUE(sleeps.empty());
}

// ---- the connection's life

TEST_F(PexmoraTest, QuitClosesTheConnectionAfterTheServersAnswer) {
  EXPECT_EQ(client.quitServer(), 0);
  EXPECT_EQ(client.getExecutionStatus(), -1);
  EXPECT_EQ(lastError(), "Failed to send request OTXID_GET_EXEC_STATE\nWSAGetLastError: 107");
  EXPECT_EQ(client.quitServer(), -1);
}

// The code 492 is enough for success. The count that never comes leaves no error text, in contrast
// to the log level command.
TEST_F(PexmoraTest, QuitAnsweredByTheCodeAloneStillCloses) {
  server.script(236, WireBytes().num(492), Then::Close);
  EXPECT_EQ(client.quitServer(), 0);
  EXPECT_EQ(lastError(), "");
}

// The failed send is reported for quit too, although a wrong reply to quit sets no text.
TEST_F(PexmoraTest, CommandsBeforeConnectingFailAtTheSend) {
  Pexmora unconnected(server.port());
  EXPECT_EQ(unconnected.getVariableCount(1), -1);
  EXPECT_EQ(std::string(unconnected.getLastErrorMsg()),
            "Failed to send request OTXID_GET_VARIABLE_COUNT\nWSAGetLastError: 107");
  EXPECT_EQ(unconnected.quitServer(), -1);
  EXPECT_EQ(std::string(unconnected.getLastErrorMsg()), "Failed to send request OTXID_QUIT_SERVER\nWSAGetLastError: 107");
}

// Null texts are rejected before anything is written. The request count stays the same and the
// connection remains usable, as the state query at the end shows.
TEST_F(PexmoraTest, MissingTextArgumentsAreRefusedWithoutARequest) {
  const size_t before = server.requests().size();
  EXPECT_EQ(client.startScriptByProject("a", nullptr, "c", "d", "e"), -1);
  EXPECT_EQ(lastError(), "OTXID_START_SCRIPT_BY_PROJECT: no script text given");
  EXPECT_FALSE(client.getVariableByName(0, nullptr).valid);
  EXPECT_FALSE(client.setStringVariableByName("a", nullptr));
  EXPECT_EQ(lastError(), "OTXID_SET_VARIABLE_BY_NAME: no value given");
  EXPECT_FALSE(client.setIntegerVariableByName(nullptr, 1));
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(client.getExecutionStatus(), 0);
}

TEST_F(PexmoraTest, WritingToAClosedConnectionIsAFailedSendNotASignal) {
  // The reply itself is complete, so the query succeeds with state 1; the close shows only when
  // the next command writes.
  server.script(64, WireBytes().num(320).num(1).num(1), Then::Close);
  EXPECT_EQ(client.getExecutionStatus(), 1);
  // Large enough that the send is still going when the server's reset arrives.
  const std::string big(8u << 20, 'x');
  // The two long texts add up to 16777216 bytes.
  EXPECT_EQ(client.startScriptByProject(big.c_str(), big.c_str(), "", "", ""), -1);
  const std::string error = lastError();
  // Timing decides where the failure shows: in the send, with an error number that can vary, or in
  // reading the reply, where the missing code reads as 0. Searching at position 0 makes this a
  // test of the beginning only.
  EXPECT_TRUE(error.rfind("Failed to send request OTXID_START_SCRIPT_BY_PROJECT\nWSAGetLastError: ", 0) == 0 ||
              error.rfind("Unexpected command return code: 0 != OTXID_START_SCRIPT_BY_PROJECT + 256", 0) == 0)
      << error;
}

// Adding 3 * 65536 = 196608 leaves the low 16 bits unchanged: port 40000 would be passed as 236608
// and come back as 40000.
TEST(PexmoraPort, PortsAboveSixteenBitsAreTakenModulo65536) {
  FakeTestSeqServer server;
  Pexmora client(static_cast<int32_t>(server.port()) + 65536 * 3);
  EXPECT_EQ(client.port(), server.port());
  ASSERT_TRUE(client.connectServer());
  EXPECT_EQ(client.getExecutionStatus(), 0);
}

}  // namespace

}  // namespace PexmoraTest
