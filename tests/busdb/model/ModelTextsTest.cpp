// Numbers, flags and cycle repetitions from document texts, read the same in every locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "busdb/model/CycleRepetition.h"
#include "busdb/model/ModelNumbers.h"

namespace modeltextstest {

using namespace KRNXClientParser;

// The exception's type and text, or "value" and the number read.
template <class Read>
std::string outcome(Read read) {
  // The read runs inside the try, so what it throws becomes text that a table can compare. An
  // exception of any other type passes through and fails the test. std::to_string prints a double
  // with six decimals, so a real number that was read would come back as "value 0.500000".
  try {
    return "value " + std::to_string(read());
  } catch (const std::invalid_argument& e) {
    return std::string("invalid: ") + e.what();
  } catch (const std::out_of_range& e) {
    return std::string("range: ") + e.what();
  }
}

// The reading skips leading blanks, takes one sign and stops at the first character that is no
// digit. So "0x123" gives 0, the digit before the x, and "  -12abc" gives -12. A text without a
// digit at that place is invalid, while one with too many digits is out of range.
TEST(ModelNumbersTest, DecimalIntegersReadAsTheStandardConversionDoes) {
  struct Case {
    const char* text;
    const char* outcome;
  };
  const Case cases[] = {
      {"291", "value 291"},
      {"  -12abc", "value -12"},
      {"+7", "value 7"},
      {"0x123", "value 0"},
      {"\t\n 8", "value 8"},
      {"2147483647", "value 2147483647"},
      {"-2147483648", "value -2147483648"},
      {"2147483648", "range: stoi argument out of range"},
      {"99999999999999999999999999", "range: stoi argument out of range"},
      {"x8", "invalid: invalid stoi argument"},
      {"", "invalid: invalid stoi argument"},
      {"-", "invalid: invalid stoi argument"},
      {"+-1", "invalid: invalid stoi argument"},
  };
  for (const Case& c : cases) {
    // The lambda delays the conversion until outcome calls it; a direct call here would throw
    // before its try is entered.
    EXPECT_EQ(c.outcome, outcome([&] { return ModelNumbers::decimalInt32(c.text); })) << c.text;
  }
}

// Identifiers are read whole: a text with anything but the number and blanks around it is none.
TEST(ModelNumbersTest, WholeIntegersAreTheWholeText) {
  struct Case {
    const char* text;
    bool hexadecimal;
    const char* outcome;
  };
  // The flag admits the 0x prefix, so "0x1F" is 31 with it and no number without it. The prefix
  // alone is no number either. The last text is 2 to the power of 64, well formed but too large,
  // and so is reported apart from malformed ones.
  const Case cases[] = {
      {"291", false, "291"},
      {" \t-12\n", false, "-12"},
      {"+7", false, "7"},
      {"0x1F", true, "31"},
      {"0X1f", true, "31"},
      {"0x1F", false, "no number"},
      {"0x1G", true, "no number"},
      {"0x", true, "no number"},
      {"12abc", false, "no number"},
      {"1 2", false, "no number"},
      {"", false, "no number"},
      {"-", false, "no number"},
      {"+-1", false, "no number"},
      {"9223372036854775807", false, "9223372036854775807"},
      {"-9223372036854775808", false, "-9223372036854775808"},
      {"9223372036854775808", false, "out of range"},
      {"0x10000000000000000", true, "out of range"},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    // This local hides the function template of the same name for the rest of the loop body.
    std::string outcome;
    // The value enters the text just for kRead. A result without a case here would leave the text
    // empty and fail the comparison below.
    switch (ModelNumbers::wholeInt64(c.text, c.hexadecimal, value)) {
      case ModelNumbers::WholeInteger::kRead: outcome = std::to_string(value); break;
      case ModelNumbers::WholeInteger::kNotANumber: outcome = "no number"; break;
      case ModelNumbers::WholeInteger::kOutOfRange: outcome = "out of range"; break;
    }
    EXPECT_EQ(c.outcome, outcome) << c.text;
  }
}

// Text without a number gives 0, so a caller can't tell "fast" from a real zero. Numbers beyond
// the type are clamped to its nearest limit, where decimalInt32 throws.
TEST(ModelNumbersTest, LenientIntegersNeverFail) {
  EXPECT_EQ(500000, ModelNumbers::lenientInt32("500000"));
  EXPECT_EQ(0, ModelNumbers::lenientInt32("fast"));
  EXPECT_EQ(125000, ModelNumbers::lenientInt32(" 125000 bit/s"));
  EXPECT_EQ(-1, ModelNumbers::lenientInt32("-1"));
  EXPECT_EQ(std::numeric_limits<int32_t>::max(), ModelNumbers::lenientInt32("9999999999"));
  EXPECT_EQ(std::numeric_limits<int32_t>::min(), ModelNumbers::lenientInt32("-9999999999"));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), ModelNumbers::lenientInt64("-9223372036854775808"));
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), ModelNumbers::lenientInt64("99999999999999999999"));
}

TEST(ModelNumbersTest, RealNumbersIgnoreTheProcessLocale) {
  // A host may run in a locale with a decimal comma; the documents never use one.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The copy is needed because a later setlocale call may overwrite the string behind the returned
  // pointer.
  const std::string saved = previous != nullptr ? previous : "C";
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // These are EXPECT checks, which carry on after a failure, so the locale is always put back
  // below. An ASSERT would return early and leave the changed locale to the tests that follow.
  EXPECT_EQ(0.5, ModelNumbers::decimalDouble("0.5"));
  EXPECT_EQ(-40.0, ModelNumbers::decimalDouble("-40"));
  EXPECT_EQ(0.5, ModelNumbers::decimalDouble("5e-1"));
  EXPECT_EQ(2.5, ModelNumbers::decimalDouble(" +2.5V"));
  // The comma ends the number, leaving 1. A conversion that followed the German locale would give
  // 1.5 here and 0 for "0.5".
  EXPECT_EQ(1.0, ModelNumbers::decimalDouble("1,5"));
  EXPECT_TRUE(std::isinf(ModelNumbers::decimalDouble("inf")));
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no de_DE locale here; read in " << saved;
  EXPECT_EQ("invalid: invalid stod argument", outcome([] { return ModelNumbers::decimalDouble(""); }));
  EXPECT_EQ("invalid: invalid stod argument", outcome([] { return ModelNumbers::decimalDouble("+-1"); }));
  EXPECT_EQ("invalid: invalid stod argument", outcome([] { return ModelNumbers::decimalDouble("V"); }));
  EXPECT_EQ("range: stod argument out of range", outcome([] { return ModelNumbers::decimalDouble("1e400"); }));
}

// A number beyond the range of a double reads as the C library reads it: the infinity of its
// sign, or a zero of its sign below the smallest; the throwing readings keep their texts.
TEST(ModelNumbersTest, NumbersBeyondTheRangeOfADoubleAreClamped) {
  // Both texts leave the range without an exponent: the first is about 1e400, the second is
  // 1e-401.
  const std::string manyDigits = std::string(400, '9');
  const std::string manyZeros = "0." + std::string(400, '0') + "1";
  struct Case {
    std::string text;
    bool anyForm;
    const char* outcome;  // "read" or "clamped" and the value, or "no number"
  };
  // Digits and exponent count together: "0.00001e400" is 1e395 and still too large, "100000e-400"
  // is 1e-395 and still too small. An infinity spelled out in the text is read, not clamped.
  const Case cases[] = {
      {"4.446241647709404462001681407E+481", false, "clamped inf"},
      {"-1e999", false, "clamped -inf"},
      {"+1E400", false, "clamped inf"},
      {"1e-999", false, "clamped 0"},
      {"-1e-999", false, "clamped -0"},
      {manyDigits, false, "clamped inf"},
      {manyZeros, false, "clamped 0"},
      {"0.00001e400", false, "clamped inf"},
      {"100000e-400", false, "clamped 0"},
      {"1e999xyz", false, "clamped inf"},
      {"-0x1p99999", true, "clamped -inf"},
      {"0x1p-99999", true, "clamped 0"},
      {"-1e999", true, "clamped -inf"},
      {"2.5", false, "read 2.5"},
      {"-inf", true, "read -inf"},
      {"1e308", false, "read 1e+308"},
      {"abc", false, "no number"},
      {"+-1", true, "no number"},
  };
  for (const Case& c : cases) {
    // The start value is a marker: a text that is no number must leave it untouched, which is
    // checked below.
    double value = 42.0;
    std::string outcome;
    switch (ModelNumbers::clampedDouble(c.text, c.anyForm, value)) {
      case ModelNumbers::ClampedNumber::kRead: outcome = "read "; break;
      case ModelNumbers::ClampedNumber::kClamped: outcome = "clamped "; break;
      case ModelNumbers::ClampedNumber::kNotANumber: outcome = "no number"; break;
    }
    if (outcome != "no number") {
      std::ostringstream text;
      text << value;
      // Both zeros compare equal to 0.0, so the sign bit has to tell them apart: "-1e-999" ends as
      // "clamped -0".
      outcome += value == 0.0 && std::signbit(value) ? "-0" : text.str();
    } else {
      EXPECT_EQ(42.0, value) << c.text;
    }
    EXPECT_EQ(c.outcome, outcome) << c.text.substr(0, 40);
  }
  // The same kinds of text that clampedDouble clamps throw here, and a number too small counts as
  // out of range just like one too large.
  EXPECT_EQ("range: stod argument out of range", outcome([] { return ModelNumbers::anyDouble("1e-999"); }));
  EXPECT_EQ("range: stod argument out of range", outcome([] { return ModelNumbers::decimalDouble("-1e999"); }));
}

TEST(ModelNumbersTest, FlagsAreTrueInAnyLetterCase) {
  for (const char* text : {"true", "True", "TRUE", "tRuE"}) EXPECT_TRUE(ModelNumbers::isUpperCaseTrue(text)) << text;
  // Blanks are not trimmed, and other usual spellings of yes count as false.
  for (const char* text : {"1", "yes", " TRUE", "TRUE ", "", "false"}) {
    EXPECT_FALSE(ModelNumbers::isUpperCaseTrue(text)) << text;
  }
}

TEST(CycleRepetitionTest, OnlyPowersOfTwoUpTo64AreRepetitions) {
  for (int32_t value : {1, 2, 4, 8, 16, 32, 64}) {
    EXPECT_EQ(value, normalizeCycleRepetition(value));
    EXPECT_TRUE(isValidCycleRepetition(value));
    EXPECT_EQ("Cycle Repetition " + std::to_string(value), cycleRepetitionDisplayText(value));
    EXPECT_EQ(std::to_string(value), cycleRepetitionNumberText(value));
  }
  // Every refused value becomes -1, which is itself refused, so normalizing twice changes nothing.
  for (int32_t value : {-1, 0, 3, 5, 10, 20, 40, 50, 128}) {
    EXPECT_EQ(-1, normalizeCycleRepetition(value)) << value;
    EXPECT_FALSE(isValidCycleRepetition(value)) << value;
    EXPECT_EQ("UNDEF", cycleRepetitionNumberText(value)) << value;
  }
  // The display text treats -1 apart from other refused values. Normalizing first therefore
  // changes what is shown: 3 gives "Cycle Repetition UNDEF", but its normalized form -1 gives "-".
  EXPECT_EQ("-", cycleRepetitionDisplayText(-1));
  EXPECT_EQ("Cycle Repetition UNDEF", cycleRepetitionDisplayText(0));
  EXPECT_EQ("Cycle Repetition UNDEF", cycleRepetitionDisplayText(3));
}

TEST(CycleRepetitionTest, TextsInNumberAndAutosarForm) {
  struct Case {
    const char* text;
    int32_t number;   // cycleRepetitionFromNumberText
    int32_t autosar;  // cycleRepetitionFromAutosarText
  };
  // The number form must match exactly, without blank, sign or leading zero. The other form takes
  // the number after the last hyphen, whatever stands before it, and allows a blank there. A
  // number that is no repetition, or too large for 32 bits, gives -1 and no exception.
  const Case cases[] = {
      {"64", 64, -1},
      {" 4", -1, -1},
      {"04", -1, -1},
      {"+4", -1, -1},
      {"CYCLE-REPETITION-1", -1, 1},
      {"CYCLE-REPETITION-64", -1, 64},
      {"CYCLE-REPETITION-5", -1, -1},
      {"CYCLE-REPETITION-10", -1, -1},
      {"CYCLE-REPETITION-", -1, -1},
      {"A-B-16", -1, 16},
      {"X- 8", -1, 8},
      {"X-99999999999", -1, -1},
  };
  // Each text goes through both readers, so a row also shows that the other form is refused.
  for (const Case& c : cases) {
    EXPECT_EQ(c.number, cycleRepetitionFromNumberText(c.text)) << c.text;
    EXPECT_EQ(c.autosar, cycleRepetitionFromAutosarText(c.text)) << c.text;
  }
}

}  // namespace modeltextstest
