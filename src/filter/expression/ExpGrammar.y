/* Grammar of event expressions: one line, a condition or a number, built into the postfix
   program of an ExpParser as its rules are reduced (the operands' steps, then the operator's).
   Precedence, lowest first: a number taken as a condition; && and || (left, one level); the
   comparisons (left; they do not chain, but == and != between conditions do); + and -;
   * / %; prefix !; unary minus and plus. */

%code requires {
#include <string>

class ExpParser;
class expFlexLexer;
struct ExpGrammarContext;

// A token's value: the number of NUM, the text of STRING (in the scanner's buffer).
struct ExpSemanticValue {
  double number;
  const char* text;
  int length;
};
}

%code {
#include "filter/expression/ExpGrammar.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "filter/expression/ExpParser.h"
#include "filter/expression/ExpTokens.h"
#include "filter/expression/expFlexLexer.h"

struct ExpGrammarContext {
  ExpParser& parser;
  expFlexLexer& lexer;
  std::string& error;
  // Where the token the parser read last stood: the line before it was read, and its text.
  int line = 1;
  const char* tokenText = "";
  int tokenLength = 0;
};

static int expgramlex(EXPGRAMSTYPE* value, ExpGrammarContext& context);
static void expgramerror(ExpGrammarContext& context, const char* message);
}

%define api.pure full
%define api.prefix {expgram}
%define api.token.prefix {EXPTOK_}
%define api.value.type {ExpSemanticValue}
%define parse.error simple
%param {ExpGrammarContext& context}

/* The token codes are those of ExpTokens.h. */
%token NUM 258 STRING 259
%token FC_RELEASED 260 FC_PRESSED 261 FC_PRESSED_LONG 262 HIGH 263 LOW 264
%token LOGGER_OK 265 LOGGER_ERROR 266 LOGGER_NOSYNC 267 LOGGER_WARNING 268
%token LOGGER_FW_UPDATE 269 LOGGER_MEM 270 LOGGER_RING 271
%token TRUE 272 FALSE 273 D2BOOL 274 LAND 275 LOR 276 NE 277 EQ 278 GE 279 LE 280 NEG 281

%precedence D2BOOL
%left LAND LOR
/* < > <= >= keep their level although no conflict needs it: a comparison cannot follow one. */
%left '<' '>' NE EQ GE LE
%left '-' '+'
%left '*' '/' '%'
%precedence '!'
%precedence NEG

/* A number or condition before a line feed or ')' is shifted on: (x) stays a number, and a
   number standing alone is a line of its own. */
%expect 2

%%

line
  : boolexp '\n'
  | exp '\n'
  ;

boolexp
  : exp %prec D2BOOL       { context.parser.addOperation(ExpRoutine::D2Bool); }
  | exp NE exp             { context.parser.addOperation(ExpRoutine::NotEqual); }
  | exp LE exp             { context.parser.addOperation(ExpRoutine::LessEqual); }
  | exp '<' exp            { context.parser.addOperation(ExpRoutine::Less); }
  | exp GE exp             { context.parser.addOperation(ExpRoutine::GreaterEqual); }
  | exp '>' exp            { context.parser.addOperation(ExpRoutine::Greater); }
  | exp EQ exp             { context.parser.addOperation(ExpRoutine::Equal); }
  | '!' boolexp            { context.parser.addOperation(ExpRoutine::Not); }
  | boolexp LOR boolexp    { context.parser.addOperation(ExpRoutine::LogicalOr); }
  | boolexp LAND boolexp   { context.parser.addOperation(ExpRoutine::LogicalAnd); }
  | boolexp EQ boolexp     { context.parser.addOperation(ExpRoutine::Equal); }
  | boolexp NE boolexp     { context.parser.addOperation(ExpRoutine::NotEqual); }
  | '(' boolexp ')'
  ;

exp
  : constant
  | NUM                    { context.parser.addConstant($1.number); }
  | STRING                 { context.parser.add(std::string_view($1.text, static_cast<size_t>($1.length))); }
  | exp '+' exp            { context.parser.addOperation(ExpRoutine::Add); }
  | exp '-' exp            { context.parser.addOperation(ExpRoutine::Subtract); }
  | exp '*' exp            { context.parser.addOperation(ExpRoutine::Multiply); }
  | exp '/' exp            { context.parser.addOperation(ExpRoutine::Divide); }
  | exp '%' exp            { context.parser.addOperation(ExpRoutine::Modulo); }
  | '-' exp %prec NEG      { context.parser.addOperation(ExpRoutine::Negate); }
  | '+' exp %prec NEG
  | '(' exp ')'
  ;

/* Key states for function keys, levels for digital inputs, the logger's status values. */
constant
  : FC_RELEASED            { context.parser.addConstant(0); }
  | FC_PRESSED             { context.parser.addConstant(1); }
  | FC_PRESSED_LONG        { context.parser.addConstant(2); }
  | HIGH                   { context.parser.addConstant(1); }
  | LOW                    { context.parser.addConstant(0); }
  | LOGGER_OK              { context.parser.addConstant(0); }
  | LOGGER_ERROR           { context.parser.addConstant(1); }
  | LOGGER_NOSYNC          { context.parser.addConstant(2); }
  | LOGGER_WARNING         { context.parser.addConstant(3); }
  | LOGGER_FW_UPDATE       { context.parser.addConstant(4); }
  | LOGGER_MEM             { context.parser.addConstant(5); }
  | LOGGER_RING            { context.parser.addConstant(6); }
  | TRUE                   { context.parser.addConstant(1); }
  | FALSE                  { context.parser.addConstant(0); }
  ;

%%

// The codes bison numbers are those of ExpTokens.h.
static_assert(int{EXPTOK_NUM} == exptoken::NUM && int{EXPTOK_STRING} == exptoken::STRING);
static_assert(int{EXPTOK_FC_RELEASED} == exptoken::FC_RELEASED && int{EXPTOK_LOGGER_RING} == exptoken::LOGGER_RING);
static_assert(int{EXPTOK_TRUE} == exptoken::TRUE_ && int{EXPTOK_FALSE} == exptoken::FALSE_);
static_assert(int{EXPTOK_LAND} == exptoken::LAND && int{EXPTOK_LE} == exptoken::LE && int{EXPTOK_NEG} == exptoken::NEG);

namespace expgrammar {

// Beyond this many characters a token is quoted in part.
constexpr int kQuotedTokenLength = 64;

// A number token as written (a sign, digits, a point, an exponent), read independently of the
// locale. Overflow gives an infinity, underflow 0.
double parseNumber(const char* text, int length) {
  std::string_view t(text, static_cast<size_t>(length));
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Out of range: which way tells the position of the first significant digit and the
    // exponent.
    int64_t magnitude = 0;
    bool seenPoint = false, seenDigit = false;
    size_t i = 0;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
      if (t[i] == '.') {
        seenPoint = true;
      } else if (t[i] != '0' || seenDigit) {
        if (!seenDigit) seenDigit = true;
        if (!seenPoint) ++magnitude;
      } else if (seenPoint && !seenDigit) {
        --magnitude;
      }
    }
    int64_t exponent = 0;
    if (i < t.size()) {
      bool expNegative = false;
      size_t j = i + 1;
      if (j < t.size() && (t[j] == '+' || t[j] == '-')) expNegative = t[j++] == '-';
      for (; j < t.size() && exponent < (int64_t{1} << 40); ++j) exponent = exponent * 10 + (t[j] - '0');
      if (expNegative) exponent = -exponent;
    }
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::string quoted(const char* text, int length) {
  if (length == 0) return "end of input";
  if (length == 1 && text[0] == '\n') return "end of line";
  if (length <= kQuotedTokenLength) return "'" + std::string(text, static_cast<size_t>(length)) + "'";
  return "'" + std::string(text, kQuotedTokenLength) + "...' (" + std::to_string(length) + " characters)";
}

}  // namespace expgrammar

static int expgramlex(EXPGRAMSTYPE* value, ExpGrammarContext& context) {
  context.line = context.lexer.lineno();
  const int token = context.lexer.nextToken();
  context.tokenText = context.lexer.YYText();
  context.tokenLength = context.lexer.YYLeng();
  if (token == exptoken::NUM) {
    value->number = expgrammar::parseNumber(context.tokenText, context.tokenLength);
  } else if (token == exptoken::STRING) {
    value->text = context.tokenText;
    value->length = context.tokenLength;
  }
  return token;
}

static void expgramerror(ExpGrammarContext& context, const char* message) {
  context.error = "line " + std::to_string(context.line) + " " + message + " at " +
                  expgrammar::quoted(context.tokenText, context.tokenLength);
}

int expParseProgram(ExpParser& parser, expFlexLexer& lexer, std::string& error) {
  ExpGrammarContext context{parser, lexer, error};
  return expgramparse(context);
}
