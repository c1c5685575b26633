#pragma once

#include <chrono>

namespace uninstall {

// The launcher's waits go through this clock, so tests can run its ten-second marker wait and
// the uninstaller's time-out in milliseconds. Elapsed time is steady time.
class LauncherClock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~LauncherClock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleepFor(Duration d) = 0;
};

class RealLauncherClock final : public LauncherClock {
 public:
  TimePoint now() const override;
  void sleepFor(Duration d) override;
};

}  // namespace uninstall
