#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "busdb/DBCGenerator.h"
#include "busdb/DBCGeneratorCanMessage.h"
#include "busdb/DBCGeneratorCanSignal.h"
#include "busdb/DbcGenTestSupport.h"

namespace dbcgenlinestest {

using dbcgentest::captureConsole;
using dbcgentest::Console;

DBCCanSignal namedSignal(const std::string& name, uint8_t startBit, uint8_t length) {
  DBCCanSignal signal;
  signal.setName(name);
  signal.setStartBit(startBit);
  signal.setLength(length);
  return signal;
}

TEST(DbcGenLinesTest, SgLineFields) {
  struct Case {
    const char* what;
    std::function<void(DBCCanSignal&)> fill;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"defaults", [](DBCCanSignal&) {}, " SG_ S : 4|8@1+ (1,0) [0|0] \"\" Vector__XXX"},
      {"switch", [](DBCCanSignal& s) { s.setMultiplexType(DBCCanSignal::MULTIPLEXER); },
       " SG_ S M : 4|8@1+ (1,0) [0|0] \"\" Vector__XXX"},
      {"multiplexed",
       [](DBCCanSignal& s) {
         s.setMultiplexType(DBCCanSignal::MULTIPLEXED);
         s.setMultiplexValue(0x7FFFFFFF);
       },
       " SG_ S m2147483647 : 4|8@1+ (1,0) [0|0] \"\" Vector__XXX"},
      {"Motorola signed",
       [](DBCCanSignal& s) {
         s.setByteOrder(false);
         s.setValueType(DBCCanSignal::SIGNED);
       },
       " SG_ S : 4|8@0- (1,0) [0|0] \"\" Vector__XXX"},
      {"float and double are written unsigned",
       [](DBCCanSignal& s) { s.setValueType(DBCCanSignal::IEEE_DOUBLE); },
       " SG_ S : 4|8@1+ (1,0) [0|0] \"\" Vector__XXX"},
      {"scaling and range in six digits",
       [](DBCCanSignal& s) {
         s.setFactor(0.01);
         s.setOffset(-40);
         s.setMinimum(100000);
         s.setMaximum(1000000);
       },
       " SG_ S : 4|8@1+ (0.01,-40) [100000|1e+06] \"\" Vector__XXX"},
      {"unit of any characters",
       [](DBCCanSignal& s) { s.setUnit("\xC2\xB0" "C / m|s"); },
       " SG_ S : 4|8@1+ (1,0) [0|0] \"\xC2\xB0" "C / m|s\" Vector__XXX"},
      {"receivers after two blanks",
       [](DBCCanSignal& s) {
         s.appendSignalReceiver("A");
         s.appendSignalReceiver("B");
       },
       " SG_ S : 4|8@1+ (1,0) [0|0] \"\"  A,B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DBCCanSignal signal = namedSignal("S", 4, 8);
    c.fill(signal);
    EXPECT_EQ(signal.toSgLine(), c.line);
  }
}

// Six significant digits where they give the double back, as many as it takes where not.
TEST(DbcGenLinesTest, NumbersComeBackExactly) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {1.0, "1"},
      {100000, "100000"},
      {1000000, "1e+06"},
      {-2.5e20, "-2.5e+20"},
      {1e-300, "1e-300"},
      {655.35, "655.35"},
      {4294967295.0, "4294967295"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {0.000123456789, "0.000123456789"},
      {123456.7, "123456.7"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DBCCanSignal signal = namedSignal("S", 0, 8);
    signal.setMaximum(c.value);
    signal.setFactor(c.value);
    EXPECT_EQ(signal.toSgLine(), " SG_ S : 0|8@1+ (" + c.text + ",0) [0|" + c.text + "] \"\" Vector__XXX");
  }
}

TEST(DbcGenLinesTest, CommentValueAndValueTypeLines) {
  DBCCanSignal signal = namedSignal("Sig", 0, 32);
  signal.setMessageId(0x80000123u);
  EXPECT_EQ(signal.toCmLine(), "");
  EXPECT_EQ(signal.toValLine(), "");
  EXPECT_EQ(signal.toSigValTypeLine(), "");

  ASSERT_TRUE(signal.setComment("a \xE2\x82\xAC comment"));
  EXPECT_EQ(signal.toCmLine(), "CM_ SG_ 2147483939 Sig \"a \xE2\x82\xAC comment\";");

  // Ascending as unsigned numbers; the first text for a value stays and the second still succeeds.
  ASSERT_TRUE(signal.setValueDescription(0x80000000u, "high"));
  ASSERT_TRUE(signal.setValueDescription(5, "five"));
  ASSERT_TRUE(signal.setValueDescription(0, ""));
  EXPECT_TRUE(signal.setValueDescription(5, "again"));
  EXPECT_EQ(signal.toValLine(), "VAL_ 2147483939 Sig 0 \"\" 5 \"five\" 2147483648 \"high\";");

  struct TypeCase {
    int32_t valueType;
    std::string line;
  };
  for (const TypeCase& c : std::vector<TypeCase>{{DBCCanSignal::SIGNED, ""},
                                                 {DBCCanSignal::UNSIGNED, ""},
                                                 {DBCCanSignal::IEEE_FLOAT, "SIG_VALTYPE_ 2147483939 Sig : 1;"},
                                                 {DBCCanSignal::IEEE_DOUBLE, "SIG_VALTYPE_ 2147483939 Sig : 2;"}}) {
    signal.setValueType(c.valueType);
    EXPECT_EQ(signal.toSigValTypeLine(), c.line) << "value type " << c.valueType;
  }
}

TEST(DbcGenLinesTest, ClearReturnsEveryFieldToItsDefault) {
  DBCCanSignal signal = namedSignal("Used", 9, 3);
  signal.setMessageId(7);
  signal.setParentMessageName("Parent");
  signal.setByteOrder(false);
  signal.setValueType(DBCCanSignal::IEEE_FLOAT);
  signal.setFactor(2);
  signal.setOffset(3);
  signal.setMinimum(-1);
  signal.setMaximum(1);
  signal.setUnit("V");
  signal.setMultiplexType(DBCCanSignal::MULTIPLEXED);
  signal.setMultiplexValue(3);
  signal.appendSignalReceiver("Node");
  signal.setComment("c");
  signal.setValueDescription(1, "one");
  signal.clear();
  const DBCCanSignal fresh;
  EXPECT_EQ(signal.toSgLine(), fresh.toSgLine());
  EXPECT_EQ(signal.toSgLine(), " SG_  : 0|0@1+ (1,0) [0|0] \"\" Vector__XXX");
  EXPECT_EQ(signal.toCmLine() + signal.toValLine() + signal.toSigValTypeLine(), "");
  EXPECT_TRUE(signal.getReceivers().empty());
  EXPECT_EQ(signal.getValueType(), DBCCanSignal::UNSIGNED);
  // A receiver taken before clear can be taken again.
  EXPECT_TRUE(signal.appendSignalReceiver("Node"));
}

TEST(DbcGenMessageTest, SignalsAreCopiedUniqueAndOrderedByStartBit) {
  DBCCanMessage message;
  ASSERT_TRUE(message.setName("Msg"));
  message.setId(0x10);
  const uint8_t startBits[] = {8, 40, 0, 24, 63, 16};
  DBCCanSignal signal;
  for (uint8_t bit : startBits) {
    signal.clear();
    signal.setName("S" + std::to_string(bit));
    signal.setStartBit(bit);
    signal.setLength(1);
    ASSERT_TRUE(message.appendSignal(signal));
  }
  // Changing the caller's object afterwards changes nothing held.
  signal.setName("Other");
  // Signals handed over keep the same order; equal start bits stay in the order appended.
  for (const char* name : {"T24", "T0", "U24"}) {
    DBCCanSignal taken = namedSignal(name, name[1] == '2' ? 24 : 0, 1);
    ASSERT_TRUE(message.appendSignal(std::move(taken)));
  }
  std::vector<std::string> names;
  for (const DBCCanSignal& held : message.getSignals()) names.push_back(held.getName());
  EXPECT_EQ(names, (std::vector<std::string>{"S63", "S40", "S24", "T24", "U24", "S16", "S8", "S0", "T0"}));

  DBCCanSignal twin = namedSignal("S24", 2, 2);
  const Console console = captureConsole([&] { EXPECT_FALSE(message.appendSignal(twin)); });
  EXPECT_EQ(console.out, "[ERROR] DBCCanMessage::appendSignal: signal with equal name already exists, name=S24\n");
  EXPECT_EQ(message.getSignals().size(), 9u);
}

// Names are found again after the held signals moved: by the vector's growth, by the sort that
// reading them triggers, and in a copy of the message. Short and long names alike, since a short
// one moves its bytes with the signal.
TEST(DbcGenMessageTest, HeldNamesAreRefusedAfterGrowthSortAndCopy) {
  DBCCanMessage message;
  ASSERT_TRUE(message.setName("Msg"));
  auto nameOf = [](size_t i) { return (i % 2 == 0 ? "S" : "A_rather_long_signal_name_") + std::to_string(i); };
  constexpr size_t kSignals = 300;
  for (size_t i = 0; i < kSignals; ++i) {
    // Rising start bits, so that every read reorders what is held.
    ASSERT_TRUE(message.appendSignal(namedSignal(nameOf(i), static_cast<uint8_t>(i % 64), 1))) << i;
    if (i % 37 == 0) {
      ASSERT_EQ(message.getSignals().size(), i + 1);
    }
  }
  const DBCCanMessage copy = message;
  for (DBCCanMessage held : {message, copy}) {
    for (size_t i = 0; i < kSignals; ++i) {
      SCOPED_TRACE(nameOf(i));
      const Console console = captureConsole([&] { EXPECT_FALSE(held.appendSignal(namedSignal(nameOf(i), 0, 1))); });
      EXPECT_EQ(console.out,
                "[ERROR] DBCCanMessage::appendSignal: signal with equal name already exists, name=" + nameOf(i) + "\n");
    }
    EXPECT_TRUE(held.appendSignal(namedSignal("Fresh", 0, 1)));
    captureConsole([&] { EXPECT_FALSE(held.appendSignal(namedSignal("Fresh", 1, 1))); });
    EXPECT_EQ(held.getSignals().size(), kSignals + 1);
  }
}

TEST(DbcGenMessageTest, AppendWithoutMessageNameReportsAndStillAppends) {
  DBCCanMessage message;
  const Console console = captureConsole([&] { EXPECT_TRUE(message.appendSignal(namedSignal("S", 0, 8))); });
  EXPECT_EQ(console.err, "[ERROR] DBCUtilities::isValidName: name is empty or too long, name = \n");
  EXPECT_EQ(console.out, "[ERROR] DBCCanSignal::setParentMessageName: name isn't valid\n");
  EXPECT_EQ(message.getSignals().size(), 1u);
}

TEST(DbcGenMessageTest, NewIdReachesTheLinesOfHeldSignals) {
  DBCCanMessage message;
  ASSERT_TRUE(message.setName("Msg"));
  message.setId(1);
  DBCCanSignal signal = namedSignal("F", 0, 32);
  signal.setValueType(DBCCanSignal::IEEE_FLOAT);
  signal.setComment("c");
  signal.setValueDescription(1, "one");
  ASSERT_TRUE(message.appendSignal(signal));
  message.setId(0x80000005u);
  const DBCCanSignal& held = message.getSignals().front();
  EXPECT_EQ(held.toCmLine(), "CM_ SG_ 2147483653 F \"c\";");
  EXPECT_EQ(held.toValLine(), "VAL_ 2147483653 F 1 \"one\";");
  EXPECT_EQ(held.toSigValTypeLine(), "SIG_VALTYPE_ 2147483653 F : 1;");
}

TEST(DbcGenMessageTest, BoBlock) {
  DBCCanMessage message;
  ASSERT_TRUE(message.setName("Empty"));
  message.setId(0x80000000u | 0x1ABCDEFu);
  ASSERT_TRUE(message.setDlc(0));
  EXPECT_EQ(message.toBoBlock(), "BO_ 2175520239 Empty: 0 Vector__XXX\n");
  ASSERT_TRUE(message.setSenderName("Ecu"));
  ASSERT_TRUE(message.setDlc(2));
  ASSERT_TRUE(message.appendSignal(namedSignal("Lo", 0, 8)));
  ASSERT_TRUE(message.appendSignal(namedSignal("Hi", 8, 8)));
  EXPECT_EQ(message.toBoBlock(),
            "BO_ 2175520239 Empty: 2 Ecu\n"
            " SG_ Hi : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
            " SG_ Lo : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n");
  EXPECT_EQ(message.getSenderName(), "Ecu");
}

TEST(DbcGenGeneratorTest, MessagesWithEqualIdOrNameAreRefused) {
  DBCGenerator generator;
  DBCCanMessage first;
  first.setName("First");
  first.setId(0x100);
  ASSERT_TRUE(generator.addMessage(first));
  struct Case {
    const char* name;
    uint32_t id;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{"Other", 0x100, false}, {"First", 0x101, false}, {"Second", 0x101, true}}) {
    SCOPED_TRACE(c.name);
    DBCCanMessage message;
    message.setName(c.name);
    message.setId(c.id);
    bool accepted = !c.accepted;
    const Console console = captureConsole([&] { accepted = generator.addMessage(message); });
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(console.err,
              c.accepted ? "" : "[ERROR] DBCGenerator::addMessage: Message with equal ID or name already exists\n");
  }
}

}  // namespace dbcgenlinestest
