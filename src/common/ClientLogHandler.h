#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

// Severity of a log line; every level is always written (there is no filter).
enum class LogLevel { Info, Warning, Error, Debug };

// The level tag that opens the bracketed fields of a line: "[INFO][", "[WARNING][", ...
const char* logLevelTag(LogLevel level);

// The process-wide client log. A line reads
//   2019-03-07 09:05:01 [ERROR][instance][sub-name][TID=0468][Class::method] text\n
// and goes to the log file (when one is open), to standard output and to the debugger output
// (when switched on) and to every registered listener, in that order; listeners get it without
// its line feed.
//
// The log file is appended to; when it reaches the maximum size it is rotated: the zipped
// generations NAME.bak1.zip (newest) ... NAME.bakN.zip (oldest) move up by one, the current
// file is zipped into NAME.bak1.zip and started again empty. While another process holds a log
// file of the requested name, the next free name NAME1, NAME2, ... is used instead.
//
// All operations are static and may be called from any thread. Locks: the file lock guards the
// file and its settings, the listener lock the listener list; neither is held while the other
// is taken. Listeners run under the listener lock: a listener must not log through
// writeLogLine nor change the listener list.
class ClientLogHandler {
 public:
  using LogListener = void (*)(const char* line);

  ClientLogHandler() = delete;

  // True when the file is open afterwards; false when a log file was open already (nothing
  // changes then) or the file cannot be opened. Writes the opening banner either way.
  static bool openLogFile(const std::string& path);
  // Writes the closing banner (only when a file is open) and closes the file. The name stays.
  static void closeLogFile();
  static bool isLogFileOpen();
  // Name of the file in use (or last used): the requested path or its numbered variant.
  static std::string getLogFileName();

  // Writes the local time "YYYY-MM-DD hh:mm:ss " of the clock in force into the stream.
  static void writeLogTimeStamp(std::ostream& os);
  // Writes the id of the calling thread in decimal, at least four digits with leading zeros
  // (without the "TID=" in front of it).
  static void writeThreadId(std::ostream& os);
  // Id of the calling thread as the operating system knows it.
  static int64_t currentThreadId();

  // Hands one finished line (ending with its line feed) to every output.
  static void writeLogLine(const std::string& line);
  // Composes one line from its parts (the time stamp taken now) without writing it.
  static std::string formatLogLine(LogLevel level, std::string_view instanceName, std::string_view subName,
                                   std::string_view method, std::string_view text);
  // Composes a line and writes it through writeLogLine.
  static void log(LogLevel level, std::string_view instanceName, std::string_view subName, std::string_view method,
                  std::string_view text);
  // For writers without a log identity: both identity fields empty.
  static void log(LogLevel level, std::string_view method, std::string_view text) {
    log(level, {}, {}, method, text);
  }
  // A line of the host (exported writeLog): goes into the log file only, and only while one is
  // open; trailing line ends of the text are dropped and an empty text writes nothing. The
  // level tag is written as given ("[INFO]", ...), followed by "[". Null texts count as empty.
  static void writeLogEntry(const char* text, const char* levelTag, const char* instanceName, const char* subName,
                            const char* method);

  // A size of 0 or less rotates after every line.
  static void setMaxLogFileSize(int32_t bytes);
  // Zipped generations kept at rotation; 0 or less keeps none.
  static void setNumberOfBackups(int32_t count);
  // Switch the copies to standard output and to the debugger output; return the new value.
  static bool setWriteToCout(bool on);
  static bool setWriteToDebugView(bool on);

  // While an identity (its instance name) waits out one failure that repeats (a download
  // waiting for a logger to come back retries its transfers twice a second), a warning or
  // error line it wrote already is counted instead of written again; the counts are written,
  // one line each ("... (N more times)"), when the wait ends and once a minute while it lasts.
  // Calls nest: collapsing ends with the last end.
  static void beginCollapsingRepeats(const std::string& instanceName);
  static void endCollapsingRepeats(const std::string& instanceName);

  // Listeners are called in registration order; the same function may be added twice.
  static void addLogListener(LogListener listener);
  // Removes every entry equal to the function.
  static void removeLogListener(LogListener listener);
  static void clearLogListeners();

 private:
  // Both run with the file lock held.
  static void checkLogFileSize();
  static void rotateLogFile();
};
