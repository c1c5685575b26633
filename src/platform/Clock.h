#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// Every time-out, poll and sleep of the system goes through this clock, so that tests can
// run waits of minutes in milliseconds. Elapsed time is measured on a steady clock.
class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual std::chrono::system_clock::time_point systemNow() const = 0;
  virtual void sleepFor(Duration d) = 0;
  // Real time that corresponds to a duration of this clock (used for blocking waits).
  virtual Duration toRealDuration(Duration d) const = 0;
};

// The real clock: steady and system clocks as they are.
class RealClock final : public Clock {
 public:
  TimePoint now() const override;
  std::chrono::system_clock::time_point systemNow() const override;
  void sleepFor(Duration d) override;
  Duration toRealDuration(Duration d) const override { return d; }
};

// A clock that runs `factor` times faster than real time: a sleep of 30 s takes 30 s / factor.
class FastClock final : public Clock {
 public:
  explicit FastClock(double factor);
  TimePoint now() const override;
  std::chrono::system_clock::time_point systemNow() const override;
  void sleepFor(Duration d) override;
  Duration toRealDuration(Duration d) const override;

 private:
  double factor_;
  std::chrono::steady_clock::time_point steadyStart_;
  std::chrono::system_clock::time_point systemStart_;
};

// The clock in force. setClock(nullptr) restores the real clock; the caller keeps ownership
// of a clock it installs and must keep it alive until it is replaced.
Clock& clock();
void setClock(Clock* clock);

// Scoped replacement of the clock, for tests.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Sleeps for the given time of the clock in force.
void sleepFor(Clock::Duration d);

// Waits on a condition variable for at most `timeout` of the clock in force, or until the
// predicate holds. Returns the predicate's last value.
template <class Predicate>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Clock::Duration timeout,
             Predicate pred) {
  return cv.wait_for(lock, clock().toRealDuration(timeout), pred);
}

}  // namespace platform
