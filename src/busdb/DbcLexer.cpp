/*
 * Cuts a text into tokens with a single cursor, pos_, and counts lines as it goes. A reader skips
 * white space, scans ahead with a local position and mostly moves pos_ only once the token is
 * complete, so a refused token can still be reported or skipped from its start. Every token taken
 * ends with tokenRead(), which copies line_ to tokenEndLine_, so line_ must be up to date before
 * that call. Quoted texts and skipped statements share one search for the closing quote, which
 * remembers failed searches.
 */
#include "busdb/DbcLexer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace dbclexer_detail {

// Equals the initial value of the two remembered quote positions, so it means "not found" as a
// result and "not known" in those fields.
constexpr size_t kNone = static_cast<size_t>(-1);

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || isDigit(c); }

// Whether a real number that no double holds is too large (rather than too close to 0): the
// power of ten of its first significant digit is above 0. The text is the number realNumber
// took, with or without its sign.
bool isTooLarge(const char* first, const char* end) {
  // Power of ten of the first significant digit: "123" gives 2, "0.05" gives -2 (one step for the
  // zero after the point, one for the 5).
  int64_t power = 0;
  bool significant = false;
  bool afterPoint = false;
  const char* p = first;
  if (p != end && (*p == '+' || *p == '-')) ++p;
  for (; p != end && (isDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      afterPoint = true;
    } else if (!significant && *p != '0') {
      significant = true;
      if (afterPoint) --power;
    } else if (significant && !afterPoint) {
      ++power;
    } else if (!significant && afterPoint) {
      --power;
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    int64_t exponent = 0;
    // The cap keeps a long run of exponent digits from overflowing, yet stays far beyond the range
    // of a double.
    for (; p != end; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t{1} << 40);
    power += negative ? -exponent : exponent;
  }
  return significant && power > 0;
}

}  // namespace dbclexer_detail

// Only the view is kept, so the characters must outlive the lexer and the tokens it hands out.
DbcLexer::DbcLexer(std::string_view text) : text_(text) {}

// The CR of a CR LF does not count, its LF does, so the pair is one line. The caller makes sure
// that the index lies inside the text.
bool DbcLexer::endsLine(size_t at) const {
  return text_[at] == '\n' || (text_[at] == '\r' && (at + 1 >= text_.size() || text_[at + 1] != '\n'));
}

// For tokens that may contain line breaks; setting pos_ directly would lose those lines from the
// count.
void DbcLexer::advanceTo(size_t to) {
  for (size_t at = pos_; at < to; ++at)
    if (endsLine(at)) ++line_;
  pos_ = to;
}

void DbcLexer::skipSpace() {
  while (pos_ < text_.size() && dbclexer_detail::isSpace(text_[pos_])) {
    if (endsLine(pos_)) ++line_;
    ++pos_;
  }
}

bool DbcLexer::atEnd() {
  skipSpace();
  return pos_ >= text_.size();
}

char DbcLexer::peek() {
  skipSpace();
  return at();
}

bool DbcLexer::accept(char c) {
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  // No line to count here: skipSpace has already passed any line break, so the character taken
  // cannot be one.
  ++pos_;
  tokenRead();
  return true;
}

bool DbcLexer::acceptOnLine(char c) {
  // Scans with a copy, so a refusal leaves even the blanks unread and the cursor on its line,
  // unlike accept.
  size_t p = pos_;
  while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
  if (p >= text_.size() || text_[p] != c) return false;
  pos_ = p + 1;
  tokenRead();
  return true;
}

void DbcLexer::skipChar() {
  if (pos_ >= text_.size()) return;
  advanceTo(pos_ + 1);
  tokenRead();
}

std::string_view DbcLexer::word() {
  skipSpace();
  // A digit gives an empty word and stays unread, so a caller can try a word first and then a
  // number.
  if (pos_ >= text_.size() || !dbclexer_detail::isWordStart(text_[pos_])) return {};
  const size_t start = pos_;
  while (pos_ < text_.size() && dbclexer_detail::isWordChar(text_[pos_])) ++pos_;
  tokenRead();
  return text_.substr(start, pos_ - start);
}

bool DbcLexer::restOfLineBlank() const {
  for (size_t p = pos_; p < text_.size(); ++p) {
    const char c = text_[p];
    if (c == '\n' || c == '\r') return true;
    // Vertical tab and form feed count as text here, although skipSpace passes over them.
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

DbcLexer::Number DbcLexer::unsignedNumber(uint32_t& value) {
  skipSpace();
  size_t p = pos_;
  uint64_t v = 0;
  bool overflow = false;
  while (p < text_.size() && dbclexer_detail::isDigit(text_[p])) {
    v = v * 10 + static_cast<uint64_t>(text_[p] - '0');
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      v = 0xFFFFFFFFu + uint64_t{1};  // stays above the limit without wrapping
    }
    ++p;
  }
  if (p == pos_) return Number::Missing;
  // Neither value nor pos_ changes on failure; only the white space before the digits is gone.
  if (overflow) return Number::OutOfRange;
  pos_ = p;
  tokenRead();
  value = static_cast<uint32_t>(v);
  return Number::Ok;
}

DbcLexer::Number DbcLexer::rawValue(uint32_t& pattern) {
  skipSpace();
  size_t p = pos_;
  const char sign = p < text_.size() && (text_[p] == '+' || text_[p] == '-') ? text_[p++] : '\0';
  const size_t digits = p;
  uint64_t v = 0;
  while (p < text_.size() && dbclexer_detail::isDigit(text_[p])) {
    v = v * 10 + static_cast<uint64_t>(text_[p] - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu + uint64_t{1};
    ++p;
  }
  if (p == digits) return Number::Missing;
  // The sign picks the range: "-" allows 2147483648, "+" 2147483647, and no sign 4294967295.
  const uint64_t limit = sign == '-' ? 0x80000000u : sign == '+' ? 0x7FFFFFFFu : 0xFFFFFFFFu;
  if (v > limit) return Number::OutOfRange;
  pos_ = p;
  tokenRead();
  // Unsigned subtraction gives the two's complement pattern: "-1" becomes 4294967295,
  // "-2147483648" becomes 0x80000000.
  pattern = sign == '-' ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  return Number::Ok;
}

DbcLexer::Number DbcLexer::realNumber(double& value) {
  using dbclexer_detail::isDigit;
  skipSpace();
  size_t p = pos_;
  const size_t n = text_.size();
  const bool plus = p < n && text_[p] == '+';
  if (p < n && (text_[p] == '+' || text_[p] == '-')) ++p;
  // The digits as an integer while they stay exact, and how many follow the point.
  size_t digits = 0, fraction = 0;
  // May wrap on a long number, which does no harm: it is used only for up to 15 digits.
  uint64_t mantissa = 0;
  while (p < n && isDigit(text_[p])) mantissa = mantissa * 10 + uint64_t(text_[p++] - '0'), ++digits;
  if (p < n && text_[p] == '.') {
    ++p;
    while (p < n && isDigit(text_[p])) mantissa = mantissa * 10 + uint64_t(text_[p++] - '0'), ++digits, ++fraction;
  }
  if (digits == 0) return Number::Missing;
  bool exponent = false;
  if (p < n && (text_[p] == 'e' || text_[p] == 'E')) {
    size_t e = p + 1;
    if (e < n && (text_[e] == '+' || text_[e] == '-')) ++e;
    // An "e" without digits after it is not part of the number: "1e" reads as 1 and leaves the "e"
    // for the next token.
    if (e < n && isDigit(text_[e])) {
      while (e < n && isDigit(text_[e])) ++e;
      p = e;
      exponent = true;
    }
  }
  // Most numbers of a file are short decimals: up to 15 digits the integer is exact in a
  // double and so is the power of ten, and one division of exact operands rounds correctly,
  // giving the same double as the full conversion.
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // Since fraction never exceeds digits, the limit also keeps the table index in range. "0.25" has
  // 3 digits, 2 of them after the point: 25 / 100.
  if (!exponent && digits <= 15) {
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    // pos_ still stands on the sign, so it has to move after this line.
    value = text_[pos_] == '-' ? -magnitude : magnitude;
    pos_ = p;
    tokenRead();
    return Number::Ok;
  }
  // from_chars takes no "+" and ignores the locale.
  const char* first = text_.data() + pos_ + (plus ? 1 : 0);
  double v = 0;
  const auto result = std::from_chars(first, text_.data() + p, v, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range && result.ptr == text_.data() + p) {
    // Taken as the nearest double, for the readers that can keep that.
    const bool negative = text_[pos_] == '-';
    // from_chars reports both extremes with the same error and leaves v unchanged, so the text
    // itself must tell which one it was.
    const double nearest = dbclexer_detail::isTooLarge(first, result.ptr) ? std::numeric_limits<double>::max() : 0.0;
    value = negative ? -nearest : nearest;
    pos_ = p;
    tokenRead();
    // Unlike the integer readers, the cursor is past the number here, so a caller may accept the
    // nearest value and read on.
    return Number::OutOfRange;
  }
  if (result.ec != std::errc() || result.ptr != text_.data() + p) return Number::Missing;
  pos_ = p;
  tokenRead();
  value = v;
  return Number::Ok;
}

size_t DbcLexer::findClosingQuote(size_t from, bool escapes) {
  using dbclexer_detail::kNone;
  // One memory per rule, because a quote after a backslash closes a text under one and not under
  // the other.
  size_t& knownNone = escapes ? noUnescapedQuoteFrom_ : noQuoteFrom_;
  // After a failed search from 100, a search from 150 returns at once instead of scanning to the
  // end again.
  if (knownNone != kNone && from >= knownNone) return kNone;
  size_t p = from;
  while (p < text_.size()) {
    const void* q = std::memchr(text_.data() + p, '"', text_.size() - p);
    if (!q) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(q) - text_.data());
    // Backslash and quote are two characters of the text.
    if (escapes && at > from && text_[at - 1] == '\\') {
      p = at + 1;
      continue;
    }
    return at;
  }
  if (knownNone == kNone || from < knownNone) knownNone = from;
  return kNone;
}

DbcLexer::Text DbcLexer::quotedText(std::string_view& text, bool escapes) {
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '"') return Text::Missing;
  const size_t from = pos_ + 1;
  const size_t close = findClosingQuote(from, escapes);
  // The cursor stays on the opening quote, which the caller can then take with skipChar.
  if (close == dbclexer_detail::kNone) return Text::Unterminated;
  if (std::memchr(text_.data() + from, '\0', close - from)) {
    advanceTo(close + 1);
    tokenRead();
    return Text::ZeroByte;
  }
  size_t first = from;
  size_t last = close;
  while (first < last && dbclexer_detail::isSpace(text_[first])) ++first;
  while (last > first && dbclexer_detail::isSpace(text_[last - 1])) --last;
  text = text_.substr(first, last - first);
  // A text may span lines; tokenEndLine_ becomes the line of its closing quote.
  advanceTo(close + 1);
  tokenRead();
  return Text::Ok;
}

bool DbcLexer::skipStatement() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == ';') {
      // Stops right behind the ";", so another statement may follow on the same line.
      ++pos_;
      tokenRead();
      return true;
    }
    if (dbclexer_detail::isLineBreak(c)) {
      // CR LF is one line end.
      pos_ += c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
      // Counted by hand because the step above passes the whole line end, CR LF included.
      ++line_;
      return true;
    }
    if (c == '"') {
      const size_t close = findClosingQuote(pos_ + 1, true);
      if (close == dbclexer_detail::kNone) return false;
      // A ";" or line break inside quotes ends nothing; skipping goes on after the closing quote,
      // perhaps lines further down.
      advanceTo(close + 1);
      tokenRead();
      continue;
    }
    ++pos_;
  }
  return true;
}

void DbcLexer::resumeAfterLine(size_t line) {
  // A failed read may already have skipped white space into the next line; moving on from there
  // would lose a good statement.
  if (line_ > line) return;
  while (pos_ < text_.size() && !endsLine(pos_)) ++pos_;
  if (pos_ >= text_.size()) return;
  // One step is enough for CR LF too, as the loop passes the CR and stops at the LF.
  ++pos_;
  ++line_;
}
