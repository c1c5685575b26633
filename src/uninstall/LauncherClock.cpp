/*
 * Serves the launcher's waits from the steady clock, which system time changes leave alone.
 */
#include "uninstall/LauncherClock.h"

#include <thread>

namespace uninstall {

RealLauncherClock::TimePoint RealLauncherClock::now() const { return std::chrono::steady_clock::now(); }

void RealLauncherClock::sleepFor(Duration d) { std::this_thread::sleep_for(d); }

}  // namespace uninstall
