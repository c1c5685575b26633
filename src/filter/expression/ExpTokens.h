#pragma once

// Token codes of the event-expression language, shared by its scanner and its grammar. Single
// characters are their own codes (line feed 10, '!' 33, '%' 37, '(' 40, ')' 41, '*' 42,
// '+' 43, ',' 44, '-' 45, '/' 47, '<' 60, '>' 62); 0 ends the input. D2BOOL and NEG only name
// precedence levels: the scanner never returns them.
namespace exptoken {

enum : int {
  kEnd = 0,
  NUM = 258,
  STRING = 259,
  FC_RELEASED = 260,
  FC_PRESSED = 261,
  FC_PRESSED_LONG = 262,
  HIGH = 263,
  LOW = 264,
  LOGGER_OK = 265,
  LOGGER_ERROR = 266,
  LOGGER_NOSYNC = 267,
  LOGGER_WARNING = 268,
  LOGGER_FW_UPDATE = 269,
  LOGGER_MEM = 270,
  LOGGER_RING = 271,
  TRUE_ = 272,
  FALSE_ = 273,
  D2BOOL = 274,
  LAND = 275,
  LOR = 276,
  NE = 277,
  EQ = 278,
  GE = 279,
  LE = 280,
  NEG = 281,
};

}  // namespace exptoken
