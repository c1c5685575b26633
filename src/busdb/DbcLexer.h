#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The tokens of a DBC text, read from a cursor that only moves forward (but for resuming after
// a bad statement, see resumeAfterLine). Every read checks the end of the view first; nothing
// here allocates, and a token is a view into the text.
//
// Token forms:
//   word      a letter or "_", then letters, digits and "_" (ASCII)
//   unsigned  decimal digits, at most 4294967295
//   signed    "+" or "-" and decimal digits, within the signed 32-bit range
//   real      optional sign, digits with an optional point and fraction (either side of the
//             point may be empty, not both), optional exponent "e"/"E" with optional sign
//   text      characters between double quotes; with escapes, backslash and double quote are
//             two characters of the text, not its end. The view is trimmed of white space.
// White space is blank, tab, line feed, vertical tab, form feed and carriage return; the
// readers skip it before every token. A line ends at LF, at CR LF or at a CR alone, so files
// of every platform's line ends read alike.
class DbcLexer {
 public:
  enum class Number { Ok, Missing, OutOfRange };
  enum class Text { Ok, Missing, Unterminated, ZeroByte };

  explicit DbcLexer(std::string_view text);

  void skipSpace();
  // After skipSpace: no text left.
  bool atEnd();
  // After skipSpace: the next character, or NUL at the end (check atEnd to tell them apart).
  char peek();
  // After skipSpace: takes the character when it is next.
  bool accept(char c);
  // Takes the character when only blanks and tabs stand before it on the current line.
  bool acceptOnLine(char c);
  // After skipSpace: the word, or an empty view when none starts here.
  std::string_view word();
  // Whether only blanks and tabs stand between the cursor and the next line break or the end.
  bool restOfLineBlank() const;
  // The character right at the cursor, without skipping anything (NUL at the end).
  char at() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  Number unsignedNumber(uint32_t& value);
  // A raw value of a value description: signed 32-bit, or else unsigned 32-bit, as its bit
  // pattern.
  Number rawValue(uint32_t& pattern);
  // Out of range: the number is still taken, and value is the nearest double (the largest one,
  // with its sign, for a number too large; 0 for one too close to 0).
  Number realNumber(double& value);
  // An unterminated text is left unread; one holding a zero byte is taken whole and refused.
  Text quotedText(std::string_view& text, bool escapes);

  // Skips the rest of a statement that is not read: up to and including the next ";" or line
  // break outside double-quoted text. False, with the cursor where the open text began, when
  // such a text runs to the end.
  bool skipStatement();

  // Takes one character as a token (a quote that opens no complete text).
  void skipChar();
  // Goes on after a bad statement: to the start of the line after the given one (1-based), or
  // nowhere when the cursor is already on a later line. Readers that fail take nothing but
  // white space, so the cursor never has to move back.
  void resumeAfterLine(size_t line);

  // Line (1-based) of the cursor, and of the end of the last token read.
  size_t line() const { return line_; }
  size_t tokenEndLine() const { return tokenEndLine_; }
  size_t offset() const { return pos_; }

 private:
  // The first closing quote at or after from, or npos; remembers when there is none, so that
  // a text full of unbalanced quotes is still read in one pass.
  size_t findClosingQuote(size_t from, bool escapes);
  // Whether the character at `at` ends a line: an LF, or a CR that no LF follows.
  bool endsLine(size_t at) const;
  void advanceTo(size_t to);
  void tokenRead() { tokenEndLine_ = line_; }

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t tokenEndLine_ = 1;
  // Positions from which no closing quote follows (npos while not known), per quoting rule.
  size_t noQuoteFrom_ = static_cast<size_t>(-1);
  size_t noUnescapedQuoteFrom_ = static_cast<size_t>(-1);
};
