#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/CanDBMessage.h"

// What the DBC reader found wrong in a text. A bad statement is an error: it is skipped whole,
// with what belongs to it (the signal lines of a skipped message line), and the statements
// after it are read. A statement that is read but refers to nothing, or whose value the model
// refuses, is a warning.
struct DbcProblem {
  enum Level { Error = 0, Warning = 1 };  // the levels of the readers' problems
  Level level = Error;
  size_t line = 0;  // 1-based line on which the statement begins
  std::string text;
};

struct DbcReadReport {
  // Problems kept and logged one by one; beyond these only the counts go on.
  static constexpr size_t kMaxListed = 1000;
  std::vector<DbcProblem> problems;
  size_t errors = 0;
  size_t warnings = 0;
};

// Reads the whole view, zero bytes included (a zero byte is a bad character, not the end), into
// new CAN messages with their signals, appended to messages, which the caller owns. Problems go
// to the report and, one line each, to the readers' log (Parser::Logger).
void parseDbcText(std::string_view text, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                  DbcReadReport& report);

// Called now and then between statements with the point the reader has reached: neither the
// reader nor what it made refers to the text before that point any more, so that a caller
// holding a large file may let go of what was read.
using DbcTextConsumed = std::function<void(const char* upTo)>;
void parseDbcText(std::string_view text, std::vector<std::unique_ptr<CanDBMessage>>& messages,
                  DbcReadReport& report, const DbcTextConsumed& consumed);
