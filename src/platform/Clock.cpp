/*
 * Routes time reads and sleeps through one process-wide clock pointer, which falls back to the
 * real clock while null. A scaled clock stretches the real time elapsed since its construction,
 * and a scoped guard swaps the pointer and puts it back.
 */
#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace platform {

namespace {
// Never destroyed: threads of objects that a host did not release still read the clock while
// the process exits and the static destructors run.
RealClock& realClock() {
  static RealClock* const instance = new RealClock;
  return *instance;
}
// Null: the real clock.
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock::TimePoint RealClock::now() const { return std::chrono::steady_clock::now(); }

std::chrono::system_clock::time_point RealClock::systemNow() const { return std::chrono::system_clock::now(); }

void RealClock::sleepFor(Duration d) {
  if (d <= Duration::zero()) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(d);
}

// A factor of zero or below becomes 1, so toRealDuration() never divides by zero.
FastClock::FastClock(double factor)
    : factor_(factor > 0 ? factor : 1.0),
      steadyStart_(std::chrono::steady_clock::now()),
      systemStart_(std::chrono::system_clock::now()) {}

// With factor 10, 2 real seconds after construction read as 20.
Clock::TimePoint FastClock::now() const {
  auto real = std::chrono::steady_clock::now() - steadyStart_;
  return steadyStart_ + std::chrono::duration_cast<Duration>(real * factor_);
}

std::chrono::system_clock::time_point FastClock::systemNow() const {
  auto real = std::chrono::steady_clock::now() - steadyStart_;
  return systemStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(real * factor_);
}

void FastClock::sleepFor(Duration d) {
  if (d <= Duration::zero()) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(toRealDuration(d));
}

// Inverse of the scaling in now(): at factor 10, a 20 s sleep blocks for 2 s.
Clock::Duration FastClock::toRealDuration(Duration d) const {
  return std::chrono::duration_cast<Duration>(d / factor_);
}

Clock& clock() {
  // Acquire pairs with the release in setClock(), so a thread that sees the pointer also sees the
  // clock's construction.
  Clock* const installed = g_clock.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : realClock();
}

void setClock(Clock* c) { g_clock.store(c, std::memory_order_release); }

// Reads the current clock before replacing it. Guards must end in reverse order, and `c` must
// outlive its guard.
ScopedClock::ScopedClock(Clock& c) : previous_(&clock()) { setClock(&c); }

ScopedClock::~ScopedClock() { setClock(previous_); }

void sleepFor(Clock::Duration d) { clock().sleepFor(d); }

}  // namespace platform
