/*
 * Splits texts into tokens with expFlexLexer and compares them with the expected sequence. A
 * helper drains a fresh lexer into a list of strings, and three small builders write the expected
 * items in the same form, so a test compares two plain lists. Line counting and the behaviour at
 * the end of the text are checked on the lexer directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/expression/ExpTokens.h"
#include "filter/expression/expFlexLexer.h"

namespace ExpScannerTest {

namespace {

// Every token of a text as "CODE:TEXT" (the text only for numbers and names), up to the end.
std::vector<std::string> tokens(const std::string& text) {
  expFlexLexer lexer;
  lexer.switchInput(text);
  std::vector<std::string> out;
  for (int token = lexer.nextToken(); token != exptoken::kEnd; token = lexer.nextToken()) {
    std::string item = std::to_string(token);
    // The text is taken with its length, not up to the first NUL, so that names containing NUL
    // bytes come through whole.
    if (token == exptoken::NUM || token == exptoken::STRING)
      item += ":" + std::string(lexer.YYText(), static_cast<size_t>(lexer.YYLeng()));
    out.push_back(item);
  }
  return out;
}

std::string num(const char* text) { return std::to_string(exptoken::NUM) + ":" + text; }
std::string name(const char* text) { return std::to_string(exptoken::STRING) + ":" + text; }
// Single-character tokens have the character itself as their code, so code('>') gives "62".
std::string code(int token) { return std::to_string(token); }

struct TokenCase {
  const char* label;
  std::string text;
  std::vector<std::string> expected;
};

// The longest match wins: "pressed_longer" is a name although it begins with a keyword, and "ok%"
// is one because % may continue a name, so modulo needs a blank before it. A sign belongs to a
// number only if a digit follows the decimal point: "-1.5" is one token, "-1." is a minus and
// "1.". A line feed counts only after a line with content; blank and comment lines give no token.
TEST(ExpScanner, TokensFollowTheLexicalRules) {
  const std::vector<TokenCase> cases = {
      {"comparison and line feed", "a > 1\n", {name("a"), code('>'), num("1"), code('\n')}},
      {"two-character operators", "a<=b>=c==d!=e||f&&g",
       {name("a"), code(exptoken::LE), name("b"), code(exptoken::GE), name("c"), code(exptoken::EQ), name("d"),
        code(exptoken::NE), name("e"), code(exptoken::LOR), name("f"), code(exptoken::LAND), name("g")}},
      {"keywords are lower case and whole", "high HIGH true highest low1 pressed_longer ok%",
       {code(exptoken::HIGH), name("HIGH"), name("true"), name("highest"), name("low1"), name("pressed_longer"),
        name("ok%")}},
      {"every keyword",
       "released pressed pressed_long low ok error nosync warning fwupdate mem ring void active",
       {code(exptoken::FC_RELEASED), code(exptoken::FC_PRESSED), code(exptoken::FC_PRESSED_LONG), code(exptoken::LOW),
        code(exptoken::LOGGER_OK), code(exptoken::LOGGER_ERROR), code(exptoken::LOGGER_NOSYNC),
        code(exptoken::LOGGER_WARNING), code(exptoken::LOGGER_FW_UPDATE), code(exptoken::LOGGER_MEM),
        code(exptoken::LOGGER_RING), code(exptoken::FALSE_), code(exptoken::TRUE_)}},
      {"names carry dots, digits and odd characters", "CAN1.Msg.Sig a[1] a%b x^2 _u",
       {name("CAN1.Msg.Sig"), name("a[1]"), name("a%b"), name("x^2"), name("_u")}},
      {"modulo between blanks", "a % b", {name("a"), code('%'), name("b")}},
      {"a colon ends a name and is skipped", "a:b", {name("a"), name("b")}},
      {"lone characters are skipped", "a & | = . ^ b", {name("a"), name("b")}},
      {"only numbers with a fraction carry a sign", "-1.5 +1.5 -.5 -12.34E-2 -1 -1. -1e3 +2.",
       {num("-1.5"), num("+1.5"), num("-.5"), num("-12.34E-2"), code('-'), num("1"), code('-'), num("1."),
        code('-'), num("1e3"), code('+'), num("2.")}},
      {"signed number after a name", "x-1.5", {name("x"), num("-1.5")}},
      {"numbers run into each other", "1.2.3 0x10 12abc",
       {num("1.2"), num(".3"), num("0"), name("x10"), num("12"), name("abc")}},
      {"blank and comment lines disappear", "  \n # note\na\n\t#x\n",
       {name("a"), code('\n')}},
      {"a hash inside a line is skipped", "a # b", {name("a"), name("b")}},
      {"comma", "a,b", {name("a"), code(','), name("b")}},
      {"empty", "", {}},
  };
  // The label identifies the case, as some texts contain line feeds or are empty.
  for (const TokenCase& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.label;
}

// The line number moves on once the line feed has been delivered: still 1 at the name, 2 after
// '\n'. Asking again after the end gives the end again, and a lexer that was never given a text
// answers it at once.
TEST(ExpScanner, CountsLinesAndKeepsAnsweringTheEnd) {
  expFlexLexer lexer;
  lexer.switchInput("a > 1\n");
  EXPECT_EQ(lexer.nextToken(), exptoken::STRING);
  EXPECT_EQ(lexer.lineno(), 1);
  EXPECT_EQ(lexer.nextToken(), '>');
  EXPECT_EQ(lexer.nextToken(), exptoken::NUM);
  EXPECT_EQ(lexer.nextToken(), '\n');
  EXPECT_EQ(lexer.lineno(), 2);
  EXPECT_EQ(lexer.nextToken(), exptoken::kEnd);
  EXPECT_EQ(lexer.nextToken(), exptoken::kEnd);
  expFlexLexer empty;
  EXPECT_EQ(empty.nextToken(), exptoken::kEnd);
}

TEST(ExpScanner, LongTokensAreReadWholeInLinearTime) {
  // A token longer than any buffer a block-refilling scanner uses, and one of 8 MiB that such a
  // scanner needs tens of seconds for.
  for (const size_t length : {size_t{40000}, size_t{8} << 20}) {
    const std::string longName = "n" + std::string(length - 1, 'a');
    const std::vector<std::string> found = tokens(longName + " > 1");
    // The name, the > and the 1. It has to be an ASSERT because the next line reads the first
    // element.
    ASSERT_EQ(found.size(), 3u);
    // The item is the token code, a colon and the name: three digits and the colon make the 4
    // extra characters.
    EXPECT_EQ(found[0].size(), length + 4);
  }
}

TEST(ExpScanner, NulBytesContinueNamesAndAreSkippedAlone) {
  // The length 7 is needed because a string built from the literal alone would end at the first
  // NUL. The bytes are a, NUL, b, blank, NUL, blank, c: the first NUL lies inside a name and
  // stays, the second stands alone and gives no token. The expected name is put together by hand,
  // as name() takes a C string and would cut it to "a".
  const std::string text("a\0b \0 c", 7);
  EXPECT_EQ(tokens(text), (std::vector<std::string>{std::to_string(exptoken::STRING) + ":" + std::string("a\0b", 3),
                                                     name("c")}));
}

}  // namespace

}  // namespace ExpScannerTest
