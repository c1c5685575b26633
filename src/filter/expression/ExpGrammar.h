#pragma once

#include <string>

class ExpParser;
class expFlexLexer;

// The generated parser (ExpGrammar.y) run once over the lexer's input, appending steps to
// parser. 0: the whole input was one expression line; 1 after a syntax error, 2 when nesting
// exceeded the parser's stack (10000 entries); error then says where and what.
int expParseProgram(ExpParser& parser, expFlexLexer& lexer, std::string& error);
