/*
 * Compiles short expression texts with ExpParser and checks what comes out: the listing of the
 * postfix steps, the error text, and the result of evaluating the program. The larger tests are
 * tables of cases run by one loop, which puts the text of a case into its failure message. The
 * parsers take their signals from one shared registry, so a value set by one test is still there
 * in the next, and a test whose result depends on a value sets it first. Compiled parsers also
 * enter a list kept by the class, which the last test expects to find empty.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/expression/ExpParser.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/SignalRegistry.h"

namespace ExpParserTest {

namespace {

// NaN compares unequal even to itself, so this marker has to be tested with std::isnan, as set()
// does.
const double kNone = std::numeric_limits<double>::quiet_NaN();

// Signals of double values in a registry of their own; kNone leaves a signal without a value.
class Signals {
 public:
  // Each signal is 64 bits wide with type SVT_DOUBLE and scale 1, so a raw value can carry the
  // complete bit pattern of a double.
  explicit Signals(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      signalDef_t def;
      def.instance = def.signal = name;
      def.type = SVT_DOUBLE;
      def.bits = 64;
      def.scale = 1.0;
      signals_[name] = std::make_unique<BaseSignal>(def, false, &registry_);
    }
  }
  // The name must be one given to the constructor: at() throws std::out_of_range for another one.
  void set(const std::string& name, double value) {
    BaseSignal& s = *signals_.at(name);
    if (std::isnan(value)) {
      s.reset();
    } else {
      // The bits of the double are passed on unchanged, not converted to an integer: 0.5 arrives
      // as 0x3FE0000000000000, where a conversion would give 0. Each write uses the same time, 1.
      s.writeRaw(std::bit_cast<uint64_t>(value), 1);
    }
  }
  signalRegistry_t* registry() { return &registry_; }

 private:
  // The signals hold a pointer to this registry. It is declared before them so that it is
  // destroyed after them.
  signalRegistry_t registry_;
  std::map<std::string, std::unique_ptr<BaseSignal>> signals_;
};

// Built at the first call and kept until the process ends, so the registry outlives the local
// parsers that point to it. The tests only ever set x and y; the other signals stay without a
// value.
Signals& commonSignals() {
  static Signals signals{"x", "y", "a", "b", "c", "d", "e", "f", "EngineSpeed", "RC.TRG"};
  return signals;
}

struct ProgramCase {
  const char* text;
  // One step per line, each line closed by a line feed, the last one too.
  const char* listing;
};

// The table fixes some unusual rules. && and || have the same rank and group from the left, so "a
// || b && c" means (a || b) && c. A ! takes in the whole comparison or sum after it: "!a < b" is
// !(a < b). D2BOOL appears where a number is used as a condition, as for c in "a == b == c", where
// the first EQ has already given a condition. "-1.5" is one constant, but "-1" is the constant 1
// followed by NEG.
TEST(ExpParser, CompilesToThePostfixProgramOfThePrecedenceRules) {
  const std::vector<ProgramCase> cases = {
      {"EngineSpeed > 3000 && RC.TRG == pressed",
       "load signal EngineSpeed\nload constant 3000\nGT\nload signal RC.TRG\nload constant 1\nEQ\nLAND\n"},
      {"x", "load signal x\n"},
      {"x\n", "load signal x\n"},
      {"(x)", "load signal x\n"},
      {"x && y", "load signal x\nD2BOOL\nload signal y\nD2BOOL\nLAND\n"},
      {"x > -1.5", "load signal x\nload constant -1.5\nGT\n"},
      {"x > -1", "load signal x\nload constant 1\nNEG\nGT\n"},
      {"x - 1", "load signal x\nload constant 1\nSUB\n"},
      {"a && b || c", "load signal a\nD2BOOL\nload signal b\nD2BOOL\nLAND\nload signal c\nD2BOOL\nLOR\n"},
      {"a || b && c", "load signal a\nD2BOOL\nload signal b\nD2BOOL\nLOR\nload signal c\nD2BOOL\nLAND\n"},
      {"!a < b", "load signal a\nload signal b\nLT\nNOT\n"},
      {"!a + b", "load signal a\nload signal b\nADD\nD2BOOL\nNOT\n"},
      {"!a == b", "load signal a\nload signal b\nEQ\nNOT\n"},
      {"!a < b == c < d", "load signal a\nload signal b\nLT\nNOT\nload signal c\nload signal d\nLT\nEQ\n"},
      {"a < b == c < d == e < f",
       "load signal a\nload signal b\nLT\nload signal c\nload signal d\nLT\nEQ\nload signal e\nload signal f\nLT\nEQ\n"},
      {"a < b && c < d == e < f",
       "load signal a\nload signal b\nLT\nload signal c\nload signal d\nLT\nload signal e\nload signal f\nLT\nEQ\n"
       "LAND\n"},
      {"a == b == c", "load signal a\nload signal b\nEQ\nload signal c\nD2BOOL\nEQ\n"},
      {"(b < c) == a", "load signal b\nload signal c\nLT\nload signal a\nD2BOOL\nEQ\n"},
      {"-a * b", "load signal a\nNEG\nload signal b\nMUL\n"},
      {"a * -b", "load signal a\nload signal b\nNEG\nMUL\n"},
      {"- -a", "load signal a\nNEG\nNEG\n"},
      {"+a", "load signal a\n"},
      {"a % b", "load signal a\nload signal b\nMOD\n"},
      {"a + b * c - d / e", "load signal a\nload signal b\nload signal c\nMUL\nADD\nload signal d\nload signal e\nDIV\nSUB\n"},
      {"x >= 1 || x <= 0 && x != 2", "load signal x\nload constant 1\nGE\nload signal x\nload constant 0\nLE\nLOR\n"
                                     "load signal x\nload constant 2\nNE\nLAND\n"},
      {"x == high || x == low || x == active || x == void",
       "load signal x\nload constant 1\nEQ\nload signal x\nload constant 0\nEQ\nLOR\nload signal x\nload constant 1\n"
       "EQ\nLOR\nload signal x\nload constant 0\nEQ\nLOR\n"},
      {"x == ring - mem + fwupdate * warning / nosync % error + ok",
       "load signal x\nload constant 6\nload constant 5\nSUB\nload constant 4\nload constant 3\nMUL\nload constant 2\n"
       "DIV\nload constant 1\nMOD\nADD\nload constant 0\nADD\nEQ\n"},
  };
  for (const ProgramCase& c : cases) {
    ExpParser parser(c.text, commonSignals().registry());
    EXPECT_EQ(parser.getCompileError(), "") << c.text;
    EXPECT_EQ(parser.listing(), c.listing) << c.text;
  }
}

struct ErrorCase {
  // A std::string, because one case is built at run time from 10000 brackets.
  std::string text;
  const char* error;
  const char* listing;  // the steps made before the error
};

// The position named is that of the token the parser could not take, which need not be the odd
// character: in "x ^ 2" and "a = 5" the scanner skips the lone ^ and =, so the number after it is
// reported. "x-1.5" fails because "-1.5" is read as one signed number, which leaves no operator
// between it and x.
TEST(ExpParser, SyntaxErrorsSayWhereAndKeepTheStepsMadeBefore) {
  const std::vector<ErrorCase> cases = {
      {"", "line 1 syntax error at end of input", ""},
      {"   \n# a comment", "line 1 syntax error at end of input", ""},
      // A state that can only reduce does so before it reads on: the number becomes a condition.
      {"x ^ 2", "line 1 syntax error at '2'", "load signal x\nD2BOOL\n"},
      {"a = 5", "line 1 syntax error at '5'", "load signal a\nD2BOOL\n"},
      {"a,b", "line 1 syntax error at ','", "load signal a\nD2BOOL\n"},
      {"x-1.5", "line 1 syntax error at '-1.5'", "load signal x\nD2BOOL\n"},
      {"a < b < c", "line 1 syntax error at '<'", "load signal a\nload signal b\nLT\n"},
      {"a == (b < c)", "line 1 syntax error at '<'", "load signal a\nload signal b\n"},
      {"a + (b < c)", "line 1 syntax error at '<'", "load signal a\nload signal b\n"},
      {"a * !b", "line 1 syntax error at '!'", "load signal a\n"},
      {"-!a", "line 1 syntax error at '!'", ""},
      {"x > 5 y", "line 1 syntax error at 'y'", "load signal x\nload constant 5\nGT\n"},
      {"a\nb", "line 2 syntax error at 'b'", "load signal a\n"},
      {std::string(10000, '(') + "x", "line 1 memory exhausted at '('", ""},
  };
  for (const ErrorCase& c : cases) {
    ExpParser parser(c.text, commonSignals().registry());
    EXPECT_FALSE(parser.isCompiled()) << c.text;
    // Cutting the text to 40 characters keeps the message for the 10000 brackets readable.
    EXPECT_EQ(parser.getCompileError(), c.error) << c.text.substr(0, 40);
    EXPECT_EQ(parser.listing(), c.listing) << c.text.substr(0, 40);
    EXPECT_FALSE(ExpParser::isRegistered(&parser));
  }
}

// 4000 open brackets still fit, while the 10000 in the error table exhaust the parser's memory.
// Brackets add no steps, so the listing is that of "x > 1".
TEST(ExpParser, NestingBelowTheStackLimitCompiles) {
  const std::string text = std::string(4000, '(') + "x" + std::string(4000, ')') + " > 1";
  ExpParser parser(text, commonSignals().registry());
  EXPECT_TRUE(parser.isCompiled()) << parser.getCompileError();
  EXPECT_EQ(parser.listing(), "load signal x\nload constant 1\nGT\n");
}

struct EvalCase {
  const char* text;
  double x, y;
  // What evaluate() returns. Where it is false, the table also expects the result to be false.
  bool evaluates;
  bool result;
};

// A missing operand fails the evaluation unless the other side settles it: with x missing, "x &&
// y" is false for y = 0 but fails for y = 1, and "x || y" is true for y = 2 but fails for y = -1.
// Modulo works on whole numbers: 7.9 % 2 is 7 % 2 = 1, and a divisor of 0.5 becomes 0 and fails. A
// negative dividend wraps to unsigned: -1 becomes 4294967295 in 32 bits, whose remainder by 10 is
// 5. 5 / 0 is infinity and compares normally, but 0 / 0 is NaN and fails.
TEST(ExpParser, EvaluatesWithMissingValuesAsNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<EvalCase> cases = {
      {"x", 0.5, 0, true, true},
      {"x", -3, 0, true, true},
      {"x", inf, 0, true, true},
      {"x", 0, 0, true, false},
      {"x", kNone, 0, false, false},
      {"x && y", kNone, 0, true, false},
      {"x && y", kNone, 1, false, false},
      {"x && y", 0, kNone, true, false},
      {"x || y", kNone, 2, true, true},
      {"x || y", kNone, -1, false, false},
      {"x || y", -1, 0, true, true},
      {"x || y", 3, kNone, true, true},
      {"!x", kNone, 0, false, false},
      {"!x", 0, 0, true, true},
      {"-x < 0", kNone, 0, false, false},
      {"x > y", 1, kNone, false, false},
      {"x == y", 2, 2, true, true},
      {"x != y", 2, 2, true, false},
      {"x / 0 > 1", 5, 0, true, true},
      {"x / y", 0, 0, false, false},
      {"x + y > 1", kNone, 5, false, false},
      {"-1 % 10 == 5", 0, 0, true, true},
      {"-7 % 3 == 0", 0, 0, true, true},
      {"7.9 % 2 == 1", 0, 0, true, true},
      {"x % 3", kNone, 0, false, false},
      {"x % 0.5", 7, 0, false, false},
      {"x % 3 == 1", 1e30, 0, false, false},
      {"y <= x && x < 10", 5, 5, true, true},
      {"(x > 1) == (y > 1)", 2, 0, true, false},
      {"x > 5 y", 6, 0, true, true},
  };
  Signals& s = commonSignals();
  for (const EvalCase& c : cases) {
    // Both signals are set for each case, used or not, so that no value is left over from the case
    // before.
    s.set("x", c.x);
    s.set("y", c.y);
    ExpParser parser(c.text, s.registry());
    // Starts as the opposite of the expected value, so an evaluate() that leaves it untouched is
    // noticed.
    bool result = !c.result;
    EXPECT_EQ(parser.evaluate(result), c.evaluates) << c.text << " x=" << c.x << " y=" << c.y;
    EXPECT_EQ(result, c.result) << c.text << " x=" << c.x << " y=" << c.y;
  }
}

// With 0 loaded for both names, only the first comparison, 0 > -1, holds, and it makes the whole
// condition true. Nosuchsignal occurs twice in the text but is listed once.
TEST(ExpParser, UnknownSignalsLoadZeroAndAreListed) {
  ExpParser parser("Nosuchsignal > -1 || Other == 2 || Nosuchsignal == 3", commonSignals().registry());
  EXPECT_TRUE(parser.isCompiled());
  EXPECT_EQ(parser.getUnknownSignals(), (std::vector<std::string>{"Nosuchsignal", "Other"}));
  EXPECT_TRUE(parser.getSignals().empty());
  bool result = false;
  EXPECT_TRUE(parser.evaluate(result));
  EXPECT_TRUE(result);
}

// A program must leave exactly one value. "a + (b" stops after loading a and b, before the ADD,
// and leaves 2; "+" made no step and leaves 0. The second round shows that nothing piles up
// between evaluations: the count stays 2 and does not become 4.
TEST(ExpParser, ProgramsCutShortFailEveryEvaluationWithTheCount) {
  for (const auto& [text, count] : std::vector<std::pair<const char*, int>>{{"a + (b", 2}, {"+", 0}}) {
    ExpParser parser(text, commonSignals().registry());
    EXPECT_FALSE(parser.isCompiled());
    for (int i = 0; i < 2; ++i) {
      bool result = true;
      EXPECT_FALSE(parser.evaluate(result));
      EXPECT_FALSE(result);
      EXPECT_EQ(parser.getEvaluationError(), "stack size wrong at end of program: " + std::to_string(count));
    }
  }
}

TEST(ExpParser, OperandCheckFailsTheEvaluationInsteadOfEndingTheProcess) {
  ExpParser parser("x", commonSignals().registry());
  // Appended after compiling, since no text yields such a program: LogicalAnd needs two conditions
  // and finds the single one that x supplies. The number in brackets in the message is that count.
  parser.addOperation(ExpRoutine::LogicalAnd);
  bool result = true;
  EXPECT_FALSE(parser.evaluate(result));
  EXPECT_FALSE(result);
  EXPECT_EQ(parser.getEvaluationError(), "Less than 2 elements on bool stack (1)");
}

TEST(ExpParser, SignalSetHoldsEachSignalOnceInNameOrder) {
  ExpParser parser("RC.TRG == pressed || RC.TRG == pressed_long || EngineSpeed > 1", commonSignals().registry());
  ASSERT_EQ(parser.getSignals().size(), 2u);
  EXPECT_EQ((*parser.getSignals().begin())->getName(), "EngineSpeed");
  EXPECT_EQ(parser.listing().find("load signal RC.TRG"), 0u);
  EXPECT_NE(parser.listing().rfind("load signal RC.TRG"), 0u);
}

TEST(ExpParser, HostileTextsFailOrCompileAndNeverCrash) {
  // A name of 2 MiB, a number of 1 MiB digits, a text over the size taken, lone line feeds.
  const std::string longName = "n" + std::string(2u << 20, 'x');
  ExpParser named(longName + " > 1", commonSignals().registry());
  EXPECT_TRUE(named.isCompiled());
  ASSERT_EQ(named.getUnknownSignals().size(), 1u);
  EXPECT_EQ(named.getUnknownSignals()[0].size(), longName.size());

  // 1048576 nines are far beyond the largest double, about 1.8e308, so the constant becomes
  // infinity instead of an error. Step 0 loads x, so the constant is step 1.
  ExpParser digits("x > " + std::string(1u << 20, '9'), commonSignals().registry());
  EXPECT_TRUE(digits.isCompiled());
  EXPECT_EQ(digits.getProgram().at(1).constant, std::numeric_limits<double>::infinity());
  ExpParser tiny("x > 0." + std::string(1u << 20, '0') + "1", commonSignals().registry());
  EXPECT_EQ(tiny.getProgram().at(1).constant, 0.0);

  // One byte over the limit is enough to be refused, and no step is made, unlike after a syntax
  // error.
  ExpParser huge(std::string(ExpParser::kMaxExpressionBytes + 1, 'x'), commonSignals().registry());
  EXPECT_FALSE(huge.isCompiled());
  EXPECT_NE(huge.getCompileError().find("longer than"), std::string::npos);
  EXPECT_TRUE(huge.getProgram().empty());

  // The error names the token it stopped at, here more than 2 MiB long, so the message has to
  // shorten it.
  ExpParser longError("x > 5 " + longName, commonSignals().registry());
  EXPECT_LT(longError.getCompileError().size(), 200u);
  EXPECT_NE(longError.getCompileError().find("characters)"), std::string::npos);
}

TEST(ExpParser, RegistryHoldsCompiledParsersUntilDestroyed) {
  // Holds only if the tests run before this one have destroyed their compiled parsers, which they
  // do by keeping them as local objects.
  ASSERT_EQ(ExpParser::registeredCount(), 0u);
  // A plain pointer, because deleteAll() below destroys this parser; a smart pointer would delete
  // it a second time.
  auto* good = new ExpParser("x > 1", commonSignals().registry());
  auto failed = std::make_unique<ExpParser>("x > 1 y", commonSignals().registry());
  EXPECT_TRUE(ExpParser::isRegistered(good));
  EXPECT_FALSE(ExpParser::isRegistered(failed.get()));
  {
    // Lives on the stack, so it has to leave the list at the end of this block, before deleteAll()
    // deletes what is registered.
    ExpParser scoped("y", commonSignals().registry());
    EXPECT_EQ(ExpParser::registeredCount(), 2u);
  }
  EXPECT_EQ(ExpParser::registeredCount(), 1u);
  ExpParser::deleteAll();  // destroys good
  EXPECT_EQ(ExpParser::registeredCount(), 0u);
  bool result = false;
  commonSignals().set("x", 2);
  EXPECT_TRUE(failed->evaluate(result));  // the failed parser lives on, as "x > 1"
  EXPECT_TRUE(result);
}

}  // namespace

}  // namespace ExpParserTest
