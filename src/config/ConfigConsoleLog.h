#pragma once

#include <functional>
#include <string>
#include <string_view>

// The configuration readers' console log: one whole line per call, "[ERROR] ", "[WARNING] " or
// "[INFO] ", the writing operation, "() " and the text. Lines go to standard output (a few to
// standard error) one writer at a time; a host or test may take them instead through a sink.
class ConfigConsoleLog {
 public:
  enum class Level { Error, Warning, Info };
  // toStandardError: the line belongs on standard error. line: without its line end.
  using Sink = std::function<void(bool toStandardError, const std::string& line)>;

  static void write(Level level, std::string_view operation, std::string_view text, bool toStandardError = false);
  // Replaces the sink; an empty sink restores the console. Returns the previous sink.
  static Sink setSink(Sink sink);
  // The sink of a loaded library, which never prints: each line goes to the client log at its
  // level, its operation as the method. Returns the previous sink.
  static Sink useClientLog();
};
