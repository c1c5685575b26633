/*
 * Pins down which names, numbers and texts the setters of DBCCanSignal and DBCCanMessage take, and
 * the exact diagnostic each refusal prints on which stream. Most tests walk a table of cases: the
 * call runs inside captureConsole, then its result and both streams are compared. Where a refusal
 * must change nothing, the DBC lines the object writes are taken before and after the call and
 * compared as text. Since whole lines are compared, any change to a diagnostic's wording or stream
 * has to be made here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "busdb/DBCGeneratorCanMessage.h"
#include "busdb/DBCGeneratorCanSignal.h"
#include "busdb/DBCGeneratorUtilities.h"
#include "busdb/DbcGenTestSupport.h"

namespace dbcgennamestest {

using dbcgentest::captureConsole;
using dbcgentest::Console;

// The name rule prints one of these followed by the refused name; the tests append the name and
// the line end.
const std::string kTooLong = "[ERROR] DBCUtilities::isValidName: name is empty or too long, name = ";
const std::string kFirst = "[ERROR] DBCUtilities::isValidName: first letter is invalid, name = ";
const std::string kOther = "[ERROR] DBCUtilities::isValidName: some letter except the first is invalid = ";

// Checks the three diagnostics at their borders: 32 characters pass and 33 do not, and an empty
// name gets the length line, not the first-letter one. Letters outside ASCII are refused byte by
// byte, so the same two bytes give the first-letter line at the start of a name and the other line
// further in. Exactly one line is expected for each refusal.
TEST(DbcGenNamesTest, NameRuleAndItsDiagnostics) {
  struct Case {
    std::string name;
    std::string errLine;  // empty: valid
  };
  const std::string max32(32, 'a');
  const std::vector<Case> cases = {
      {max32, ""},
      {"_a1", ""},
      {"Z", ""},
      {max32 + "b", kTooLong + max32 + "b"},
      {"", kTooLong},
      {"1abc", kFirst + "1abc"},
      {"-x", kFirst + "-x"},
      {"a-b", kOther + "a-b"},
      {"a b", kOther + "a b"},
      {"ab\xC3\xA9", kOther + "ab\xC3\xA9"},
      {"\xC3\xA9t", kFirst + "\xC3\xA9t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    bool valid = false;
    // The result is carried out in a variable and checked after the capture has ended, because
    // googletest prints failures to standard output, which is being captured here.
    const Console console = captureConsole([&] { valid = DBCUtilities::isValidName(c.name); });
    EXPECT_EQ(valid, c.errLine.empty());
    EXPECT_EQ(console.err, c.errLine.empty() ? "" : c.errLine + "\n");
    EXPECT_EQ(console.out, "");
  }
}

// Readers take a keyword for the keyword wherever it stands, so no name may be one; words that
// merely contain one are names.
TEST(DbcGenNamesTest, KeywordsOfTheFormatAreNotNames) {
  const std::string keywordLine = "[ERROR] DBCUtilities::isValidName: name is a keyword of the format, name = ";
  struct Case {
    std::string name;
    bool valid;
  };
  // The match is on the whole word and on case: BO_ is refused, while bo_ and BO_1 are names.
  const std::vector<Case> cases = {{"BO_", false},     {"SG_", false},  {"BU_", false},     {"Vector__XXX", false},
                                   {"CM_", false},     {"VAL_", false}, {"VERSION", false}, {"SIG_VALTYPE_", false},
                                   {"FILTER", false},  {"BO_TX_BU_", false}, {"bo_", true}, {"BO_1", true},
                                   {"Vector__XXXY", true}, {"Filter", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the wrong answer, so a call that stored nothing would fail the check.
    bool valid = !c.valid;
    const Console console = captureConsole([&] { valid = DBCUtilities::isValidName(c.name); });
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(console.err, c.valid ? "" : keywordLine + c.name + "\n");
  }
  // The setters refuse them the same way.
  DBCCanMessage message;
  // Only standard output is compared here; the keyword line itself goes to standard error, as the
  // loop above has shown.
  const Console console = captureConsole([&] { EXPECT_FALSE(message.setSenderName("Vector__XXX")); });
  EXPECT_EQ(console.out, "[ERROR] CanDBSignal::setSenderName: name isn't valid\n");
}

// Each name setter reports the name rule on standard error, then its own line on standard
// output, and keeps the former value.
TEST(DbcGenNamesTest, NameSettersReportOnBothStreamsAndKeepTheirValue) {
  // Pairs a setter with the function that writes the line or block its object puts in the file, so
  // a changed value can be noticed without a getter.
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> set;
    std::function<std::string()> written;
    std::string outLine;
  };
  // The lambdas below hold references to these two objects, which must outlive the table. The
  // cases also share them: a name set by one case is still there in the next.
  DBCCanSignal signal;
  DBCCanMessage message;
  const std::vector<Case> cases = {
      {"signal name", [&](const std::string& n) { return signal.setName(n); }, [&] { return signal.toSgLine(); },
       "[ERROR] DBCCanSignal::setName: name isn't valid"},
      {"parent message name", [&](const std::string& n) { return signal.setParentMessageName(n); },
       [&] { return signal.toSgLine(); }, "[ERROR] DBCCanSignal::setParentMessageName: name isn't valid"},
      {"receiver", [&](const std::string& n) { return signal.appendSignalReceiver(n); },
       [&] { return signal.toSgLine(); }, "[ERROR] DBCCanSignal::appendSignalReceiver: name isn't valid"},
      {"message name", [&](const std::string& n) { return message.setName(n); }, [&] { return message.toBoBlock(); },
       "[ERROR] CanDBSignal::setName: name isn't valid"},
      {"sender", [&](const std::string& n) { return message.setSenderName(n); },
       [&] { return message.toBoBlock(); }, "[ERROR] CanDBSignal::setSenderName: name isn't valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives the field a valid value first, so that the refused call has something it could
    // overwrite or, for receivers, add to.
    ASSERT_TRUE(c.set("Good_1"));
    const std::string before = c.written();
    bool accepted = true;
    // Starts with a digit and is otherwise valid, so only the first-letter rule can refuse it.
    const Console console = captureConsole([&] { accepted = c.set("9lives"); });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(console.err, kFirst + "9lives\n");
    EXPECT_EQ(console.out, c.outLine + "\n");
    EXPECT_EQ(c.written(), before);
  }
}

// A second "B" is refused by the receiver list and not by the name rule, hence the empty standard
// error. B before A in the result shows that the list keeps the order of the calls and is not
// sorted.
TEST(DbcGenNamesTest, ReceiversAreUniqueAndKeepTheirOrder) {
  DBCCanSignal signal;
  ASSERT_TRUE(signal.setName("S"));
  ASSERT_TRUE(signal.appendSignalReceiver("B"));
  ASSERT_TRUE(signal.appendSignalReceiver("A"));
  bool accepted = true;
  const Console console = captureConsole([&] { accepted = signal.appendSignalReceiver("B"); });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(console.out, "[ERROR] DBCCanSignal::appendSignalReceiver: name already exists\n");
  EXPECT_EQ(console.err, "");
  EXPECT_EQ(signal.getReceivers(), (std::vector<std::string>{"B", "A"}));
}

// Limits of the numeric and text setters: what is accepted, what is refused with which line on
// which stream, and that a refusal keeps the written line as it was.
TEST(DbcGenLimitsTest, SettersAcceptUpToTheirLimitAndRefuseBeyond) {
  struct Case {
    const char* what;
    std::function<bool(DBCCanSignal&)> set;
    bool accepted;
    // An empty line means that the stream must stay silent; a refusal may have both empty, as for
    // the multiplex value.
    std::string errLine;
    std::string outLine;
  };
  const std::string startBitLine = "[ERROR] DBCCanSignal::setStartBit: wrong start bit";
  const std::string lengthLine = "[ERROR] DBCCanSignal::setLength: wrong length";
  const std::string unitLine = "[ERROR] DBCCanSignal::setUnit: to many characters";
  const std::string commentLine = "[ERROR] DBCUtilities::checkComment: comment isn't valid";
  const std::string valueLine = "[ERROR] DBCCanMessage::setValueDescription: text isn't valid";
  const std::string text255(255, 'c');
  const std::string text256(256, 'c');
  // Cases sit on both sides of each limit: start bits end at 63, lengths run from 1 to 64, units
  // end at 32 characters, and comments and value texts at 255. The multiplex value ends at
  // 0x7FFFFFFF, the largest signed 32-bit number, and one more is refused without any message. The
  // array comment passes a char pointer, to show that this form obeys the same limit. A refused
  // value text reports on standard output, while the other refusals that print use standard error.
  const std::vector<Case> cases = {
      {"start bit 63", [](DBCCanSignal& s) { return s.setStartBit(63); }, true, "", ""},
      {"start bit 64", [](DBCCanSignal& s) { return s.setStartBit(64); }, false, startBitLine, ""},
      {"length 1", [](DBCCanSignal& s) { return s.setLength(1); }, true, "", ""},
      {"length 64", [](DBCCanSignal& s) { return s.setLength(64); }, true, "", ""},
      {"length 0", [](DBCCanSignal& s) { return s.setLength(0); }, false, lengthLine, ""},
      {"length 65", [](DBCCanSignal& s) { return s.setLength(65); }, false, lengthLine, ""},
      {"unit of 32", [](DBCCanSignal& s) { return s.setUnit(std::string(31, 'u') + "%"); }, true, "", ""},
      {"unit of 33", [](DBCCanSignal& s) { return s.setUnit(std::string(33, 'u')); }, false, unitLine, ""},
      {"multiplex value 0x7FFFFFFF", [](DBCCanSignal& s) { return s.setMultiplexValue(0x7FFFFFFFu); }, true, "", ""},
      {"multiplex value 0x80000000", [](DBCCanSignal& s) { return s.setMultiplexValue(0x80000000u); }, false, "", ""},
      {"comment of 255", [&](DBCCanSignal& s) { return s.setComment(text255); }, true, "", ""},
      {"comment of 256", [&](DBCCanSignal& s) { return s.setComment(text256); }, false, commentLine, ""},
      {"array comment of 256", [&](DBCCanSignal& s) { return s.setComment(text256.c_str()); }, false, commentLine,
       ""},
      {"value text of 255", [&](DBCCanSignal& s) { return s.setValueDescription(1, text255); }, true, "", ""},
      {"value text of 256", [&](DBCCanSignal& s) { return s.setValueDescription(1, text256); }, false, "",
       valueLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh signal for each case keeps an accepted value from becoming the starting point of the
    // next.
    DBCCanSignal signal;
    ASSERT_TRUE(signal.setName("S"));
    // A multiplex value is part of the written line only for a multiplexed signal; without this
    // the accepted value would leave no trace to compare.
    signal.setMultiplexType(DBCCanSignal::MULTIPLEXED);
    // The three lines together cover name, numbers, unit, comment and value texts, so one
    // comparison serves every setter in the table.
    const std::string before = signal.toSgLine() + signal.toCmLine() + signal.toValLine();
    bool accepted = !c.accepted;
    const Console console = captureConsole([&] { accepted = c.set(signal); });
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(console.err, c.errLine.empty() ? "" : c.errLine + "\n");
    EXPECT_EQ(console.out, c.outLine.empty() ? "" : c.outLine + "\n");
    const std::string after = signal.toSgLine() + signal.toCmLine() + signal.toValLine();
    // An accepted value has to show up in the lines, so a new case must use a value that differs
    // from what a fresh signal already holds.
    if (c.accepted)
      EXPECT_NE(after, before);
    else
      EXPECT_EQ(after, before);
  }
}

// Quoted texts go into the file unescaped: what a reader would not get back unchanged is refused
// with the setter's usual line, and the former text stays.
TEST(DbcGenLimitsTest, TextsAReaderCannotGetBackAreRefused) {
  // Each setter receives both objects and uses one, which lets a single table cover signals and
  // messages.
  struct Setter {
    const char* what;
    std::function<bool(DBCCanSignal&, DBCCanMessage&, const std::string&)> set;
    std::string errLine;
    std::string outLine;
    bool escapes;  // the field has the backslash-quote escape of comments
  };
  const std::string commentLine = "[ERROR] DBCUtilities::checkComment: comment isn't valid";
  const std::vector<Setter> setters = {
      {"signal comment", [](DBCCanSignal& s, DBCCanMessage&, const std::string& t) { return s.setComment(t); },
       commentLine, "", true},
      {"signal comment as array",
       [](DBCCanSignal& s, DBCCanMessage&, const std::string& t) { return s.setComment(t.c_str()); }, commentLine,
       "", true},
      {"message comment", [](DBCCanSignal&, DBCCanMessage& m, const std::string& t) { return m.setComment(t); },
       commentLine, "", true},
      // Each text under a value of its own, as the first text given for a value stays.
      {"value text",
       [](DBCCanSignal& s, DBCCanMessage&, const std::string& t) {
         return s.setValueDescription(static_cast<uint32_t>(std::hash<std::string>()(t)), t);
       },
       "",
       "[ERROR] DBCCanMessage::setValueDescription: text isn't valid", true},
      {"unit", [](DBCCanSignal& s, DBCCanMessage&, const std::string& t) { return s.setUnit(t); },
       "[ERROR] DBCCanSignal::setUnit: character not allowed", "", false},
  };
  // Holds two expected outcomes, as the same text may be harmless in a field without the escape
  // and unreadable in one with it.
  struct Text {
    const char* what;
    std::string text;
    bool refusedWithEscapes;
    bool refusedWithout;
  };
  // A backslash at the end would turn the closing quote of an escaping field into an escaped one,
  // so the text would not end there; a unit has no escape and may end in one. The NUL text needs
  // its explicit length of 8 (3 + 1 + 4), or the string would stop after "nul". In the last text
  // the literal is split before C, which is a hex digit and would otherwise extend the \xB0
  // escape.
  const std::vector<Text> texts = {
      {"double quote", "say \"hi\"", true, true},
      {"line feed", "two\nlines", true, true},
      {"carriage return", "two\rlines", true, true},
      {"NUL", std::string("nul\0byte", 8), true, true},
      {"backslash at the end", "ends in \\", true, false},
      {"backslash inside", "a\\b", false, false},
      {"tab and non-ASCII", "\t\xC2\xB0" "C \xE2\x82\xAC", false, false},
  };
  for (const Setter& setter : setters) {
    for (const Text& t : texts) {
      // The array form never sees what follows a NUL.
      if (setter.what == std::string("signal comment as array") && t.text.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(std::string(setter.what) + ", " + t.what);
      DBCCanSignal signal;
      DBCCanMessage message;
      ASSERT_TRUE(signal.setName("S"));
      ASSERT_TRUE(message.setName("M"));
      // Puts a known text in the field, so keeping it can be told from clearing it.
      ASSERT_TRUE(setter.set(signal, message, "former"));
      // Covers the comment line of the message as well, since one of the setters works on the
      // message.
      const std::string before = signal.toSgLine() + signal.toCmLine() + signal.toValLine() + message.toCmLine();
      // For "ends in \", a comment setter takes the first flag and must refuse, while the unit
      // takes the second and must accept.
      const bool refused = setter.escapes ? t.refusedWithEscapes : t.refusedWithout;
      bool accepted = refused;
      const Console console = captureConsole([&] { accepted = setter.set(signal, message, t.text); });
      EXPECT_EQ(accepted, !refused);
      const std::string after = signal.toSgLine() + signal.toCmLine() + signal.toValLine() + message.toCmLine();
      if (refused) {
        EXPECT_EQ(console.err, setter.errLine.empty() ? "" : setter.errLine + "\n");
        EXPECT_EQ(console.out, setter.outLine.empty() ? "" : setter.outLine + "\n");
        EXPECT_EQ(after, before);
      } else {
        // The text must appear byte for byte, which also shows that the writer adds no escapes of
        // its own.
        EXPECT_NE(after.find(t.text), std::string::npos);
      }
    }
  }
}

TEST(DbcGenLimitsTest, MessageDlcAndComment) {
  DBCCanMessage message;
  ASSERT_TRUE(message.setName("M"));
  EXPECT_TRUE(message.setDlc(8));
  // Unlike most setters here, this one refuses without a line on either stream, so the return
  // value is the caller's only sign.
  const Console silent = captureConsole([&] { EXPECT_FALSE(message.setDlc(9)); });
  EXPECT_EQ(silent.out + silent.err, "");
  // The 8 survives the refused 9. An id that was never set is written as 0, and a missing sender
  // as Vector__XXX, the very word the name rule refuses from callers.
  EXPECT_EQ(message.toBoBlock(), "BO_ 0 M: 8 Vector__XXX\n");

  EXPECT_TRUE(message.setComment(std::string(255, 'x')));
  // The refused text uses another letter, so the line checked next can hold only the former 255
  // characters if nothing of the new text was stored.
  const Console refused = captureConsole([&] { EXPECT_FALSE(message.setComment(std::string(256, 'y'))); });
  EXPECT_EQ(refused.err, "[ERROR] DBCUtilities::checkComment: comment isn't valid\n");
  EXPECT_EQ(message.toCmLine(), "CM_ BO_ 0 \"" + std::string(255, 'x') + "\";");
}

}  // namespace dbcgennamestest
