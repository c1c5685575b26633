#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace platform {

// Running other programs (converters, uninstaller, small system tools).
//
// A program is always started with an argument vector through posix_spawn, never through a
// shell, so no argument can change what is run. The child gets /dev/null as standard input,
// only the descriptors 0-2, default signal dispositions and its own process group, so that a
// time-out can kill it together with whatever it started.

enum class OutputMode {
  Capture,   // kept in the result (and handed to onLine when set)
  Callback,  // only handed to onLine line by line, not kept
  Discard,   // sent to /dev/null
  Inherit,   // written to the caller's own stream
};

enum class OutputStream { Stdout, Stderr };

// Lets another thread end a run before its child ends: stop() kills the child's process group
// and the run returns Stopped. A stop given before the run waits for its child ends the child
// at once, so a stop that races with the start is never lost. One object serves one run; it
// must outlive the run it is given to. stop() may be called from any thread.
class ProcessStopper {
 public:
  // Throws std::system_error when the system has no event descriptor left.
  ProcessStopper();
  ~ProcessStopper();
  ProcessStopper(const ProcessStopper&) = delete;
  ProcessStopper& operator=(const ProcessStopper&) = delete;

  void stop();
  bool stopRequested() const { return requested_.load(); }
  // Readable once stop() was called.
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> requested_{false};
};

struct ProcessOptions {
  // arguments[0] is the program: a name without "/" is looked up on the caller's PATH,
  // anything else is a path (a relative one is taken from the caller's current folder).
  std::vector<std::string> arguments;
  // Folder the child starts in; empty: the caller's current folder.
  std::string workingDirectory;
  // Variables added to (or replacing those of) the caller's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // Measured on the injectable clock; when it passes, the child's process group is killed.
  std::optional<Clock::Duration> timeout;
  OutputMode stdoutMode = OutputMode::Capture;
  OutputMode stderrMode = OutputMode::Capture;
  // Called on the calling thread for every line of a Capture or Callback stream. A line ends
  // at "\n", "\r\n" or a lone "\r" (progress lines); the end is not part of the line. A last
  // line without an end is delivered when the stream closes.
  std::function<void(OutputStream, const std::string& line)> onLine;
  // When set, another thread may end the run early through it (borrowed).
  ProcessStopper* stopper = nullptr;
};

enum class ProcessOutcome {
  Exited,      // exitCode holds the child's exit status
  Signalled,   // the child died of terminationSignal
  TimedOut,    // the time-out passed; the child was killed and reaped
  Stopped,     // the stopper was used; the child was killed and reaped
  NotStarted,  // error and errorNumber say why
};

struct ProcessResult {
  ProcessOutcome outcome = ProcessOutcome::NotStarted;
  int exitCode = -1;
  int terminationSignal = 0;
  // The status as waitpid gives it (valid unless NotStarted).
  int waitStatus = 0;
  int errorNumber = 0;
  std::string error;
  std::string standardOutput;
  std::string standardError;

  bool succeeded() const { return outcome == ProcessOutcome::Exited && exitCode == 0; }
};

// Runs a program to its end (or to the time-out) and returns what happened. Reads both output
// pipes while the child runs, so a child that writes a lot never blocks on a full pipe.
// Does not throw for a failing child; an exception thrown by onLine propagates after the
// child has been killed and reaped.
ProcessResult runProcess(const ProcessOptions& options);

// The path under which runProcess would start the program, or empty when there is none.
std::string findProgram(const std::string& name);

// The argument vector as one text for messages: arguments separated by blanks.
std::string joinArguments(const std::vector<std::string>& arguments);

}  // namespace platform
