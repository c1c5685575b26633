#pragma once

// Base of our table-driven scanners: what a parser reads of the token just scanned. A scanner
// works on one buffer that holds its whole input, so a token is scanned once, however long it
// is; the buffer belongs to the scanner and lives as long as it does.
class FlexLexer {
 public:
  virtual ~FlexLexer() = default;

  // The token just scanned: its text (not terminated; valid while the scanner lives) and length.
  const char* YYText() const { return yytext_; }
  int YYLeng() const { return yyleng_; }
  // 1 on the first line; counts the line feeds of the tokens scanned so far.
  int lineno() const { return yylineno_; }
  int debug() const { return yyFlexDebug_; }
  void set_debug(int flag) { yyFlexDebug_ = flag; }

  // The next token's code; 0 at the end of the input, again on every later call.
  virtual int nextToken() = 0;

 protected:
  const char* yytext_ = "";
  int yyleng_ = 0;
  int yylineno_ = 1;
  int yyFlexDebug_ = 0;
};
