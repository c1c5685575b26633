#pragma once

#include <string_view>

#include "filter/expression/FlexLexer.h"

// Scanner of event expressions: turns the text into the tokens of ExpTokens.h. Longest match
// wins; of equally long matches the earlier rule (keywords before signal names). Blanks are
// skipped, and so are lines that hold only blanks or a comment ("#" first), and any character
// no rule takes. A signal name starts with a letter or "_" and runs up to a blank, a line feed
// or one of ! & ( ) * + , - / : < = > |.
//
// One buffer holds the whole input (flex's reentrant scanner over a copy of it): a token is
// read once whatever its length, and the token texts stay in place while the scanner lives.
// Exhausted memory throws std::bad_alloc or std::runtime_error naming it; nothing ends the
// process. One scanner is used by one thread at a time; scanners share nothing.
class expFlexLexer final : public FlexLexer {
 public:
  // Longest input taken: flex counts one buffer's bytes in an int, two of them its own marks.
  static constexpr size_t kMaxInput = 0x7FFFFFF0;

  expFlexLexer();
  ~expFlexLexer() override;
  expFlexLexer(const expFlexLexer&) = delete;
  expFlexLexer& operator=(const expFlexLexer&) = delete;

  // Scans a copy of text from now on, from line 1; a longer text than kMaxInput throws
  // std::length_error.
  void switchInput(std::string_view text);
  int nextToken() override;

 private:
  // The generated scanner, run as a member so that its actions reach the token fields.
  int scan(void* scanner);
  void release();

  void* scanner_ = nullptr;  // flex's state; null before an input
  bool ended_ = false;       // the end was returned once
};
