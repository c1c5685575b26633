/*
 * Checks formatText, which fills a printf-style format from typed arguments and returns a string.
 * The tests go from real table entries through the accepted conversions to the refused formats and
 * the largest allowed field. A refusal shows in two ways that are checked together: an empty
 * result and a "format refused" line in the log.
 */
#include "client/base/FormatText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "client/base/ClientTextTables.h"
#include "support/LogCapture.h"

namespace FormatTextTest {
namespace {

using ClientErrorTexts::formatText;

// The 100000 characters must arrive uncut, so the result can't depend on a buffer of fixed size.
// An empty format and a null format both give the empty text.
TEST(FormatText, TestReportEntryTakesANameOfAnyLength) {
  const std::string longName(100000, 'n');
  EXPECT_EQ(formatText(ClientTextTables::englishText(101), 3, 12, longName),
            "Create defect #3 for testreport #12 (" + longName + ")");
  EXPECT_EQ(formatText(ClientTextTables::germanText(101), 3, 12, "Fahrt"),
            "Erstelle Fehler #3 für Testreport #12 (Fahrt)");
  EXPECT_EQ(formatText(""), "");
  EXPECT_EQ(formatText(static_cast<const char*>(nullptr), 1), "");
}

TEST(FormatText, ConversionsFollowThePrintfRules) {
  // A typed pointer is needed to test a null text, because a bare nullptr has a type of its own
  // and is no const char*.
  const char* const nullText = nullptr;
  struct Case {
    std::string got;
    const char* expected;
  };
  // The size and sign of a value come from its argument and not from the length letters: an int8_t
  // of -1 prints as ff under "%x", and the largest uint64_t prints in full under a plain "%d".
  const Case cases[] = {
      {formatText("%d|%i", -5, 7), "-5|7"},
      {formatText("%+d|% d", 5, 5), "+5| 5"},
      {formatText("%5d|%-5d|%05d|%.3d", 42, 42, 42, 7), "   42|42   |00042|007"},
      {formatText("%x %X %o %#x %#o", 255, 255, 8, 255, 8), "ff FF 10 0xff 010"},
      {formatText("%u|%x", -1, static_cast<int8_t>(-1)), "4294967295|ff"},
      {formatText("%lld|%hd|%zu", std::numeric_limits<int64_t>::max(), static_cast<short>(-2), size_t{9}),
       "9223372036854775807|-2|9"},
      {formatText("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {formatText("%.3f|%e|%g|%5.1f", 3.14159, 1234.5, 0.0001, 2.25f), "3.142|1.234500e+03|0.0001|  2.2"},
      {formatText("%c%c|%3c", 'O', 'K', 'x'), "OK|  x"},
      {formatText("%s|%5s|%-5s|%.2s", "a", std::string("b"), std::string_view("c"), "xyz"), "a|    b|c    |xy"},
      {formatText("%s", nullText), "(null)"},
      {formatText("%d%%", true), "1%"},
      {formatText("100%% sure"), "100% sure"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // The explicit lengths keep the zero byte inside the strings: 3 characters go in, and the two
  // brackets make 5.
  EXPECT_EQ(formatText("<%s>", std::string("a\0b", 3)), std::string("<a\0b>", 5)) << "a text is taken with its length";
}

// Formats that do not fit their arguments, or that ask for what a format from outside must
// never get (a write through %n, a pointer, a width from the arguments), give the empty text
// and a warning instead of undefined behaviour.
TEST(FormatText, FormatsThatDoNotFitTheirArgumentsAreRefused) {
  // The capture has to exist before the array below, since the formatText calls run while the
  // array is being filled.
  testsupport::LogCapture log;
  struct Case {
    const char* name;
    std::string got;
  };
  const Case cases[] = {
      {"text conversion of an integer", formatText("%s", 5)},
      {"integer conversion of a text", formatText("%d", "5")},
      {"floating conversion of an integer", formatText("%f", 5)},
      {"character of a text", formatText("%c", "x")},
      {"write through %n", formatText("%n", 1)},
      {"write through %hhn", formatText("ab%hhn", 1)},
      {"pointer", formatText("%p", 1)},
      {"missing argument", formatText("%d %d", 1)},
      {"no argument at all", formatText("%s%s%s%s%s%s%s%s")},
      {"argument left over", formatText("%d", 1, 2)},
      {"argument without a conversion", formatText("plain", 1)},
      {"width from the arguments", formatText("%*d", 5, 3)},
      {"precision from the arguments", formatText("%.*s", 2, "abc")},
      {"positional argument", formatText("%1$d", 1)},
      {"huge width", formatText("%99999999999d", 1)},
      {"huge precision", formatText("%.5000f", 1.0)},
      {"lone percent at the end", formatText("50%", 1)},
      {"unknown conversion", formatText("%k", 1)},
      {"glibc's %m", formatText("%m", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, "");
  }
  // Each refused call logs exactly one line, even the format with eight conversions and no
  // argument.
  EXPECT_EQ(log.count("format refused"), std::size(cases));
}

TEST(FormatText, FieldsUpToTheLimitAreFormatted) {
  const int32_t limit = ClientErrorTexts::kMaxFormatField;
  const std::string format = "%" + std::to_string(limit) + "d";
  EXPECT_EQ(formatText(format, 1).size(), static_cast<size_t>(limit));
  // The precision counts only the digits after the point, so "1." adds two characters: a precision
  // of 3 would give "1.000", which is 5 long.
  EXPECT_EQ(formatText("%." + std::to_string(limit) + "f", 1.0).size(), static_cast<size_t>(limit) + 2);
}

}  // namespace
}  // namespace FormatTextTest
