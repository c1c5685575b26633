#pragma once

#include <string>
#include <vector>

#include "uninstall/LauncherClock.h"

namespace uninstall {

// How a child program ended.
struct ChildOutcome {
  bool started = false;
  bool timedOut = false;  // still running at the time-out, and killed
  int exitCode = -1;      // valid when it exited by itself
  int signal = 0;         // the signal that ended it, if any
  int startError = 0;     // system error number when it could not be started

  bool succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
};

// Starts a program with an argument vector (never through a shell; arguments[0] is the path,
// taken as it is, relative paths from the current folder) with the launcher's own standard
// streams, and waits for it until the time-out of the clock, after which it is killed.
ChildOutcome runChild(const std::vector<std::string>& arguments, LauncherClock& clock,
                      LauncherClock::Duration timeout);

}  // namespace uninstall
