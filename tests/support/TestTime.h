#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace testsupport {

// Real steady time, but a system time fixed by the test.
class FixedSystemClock final : public platform::Clock {
 public:
  explicit FixedSystemClock(std::chrono::system_clock::time_point t) : time_(t) {}
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() const override { return time_; }
  void sleepFor(Duration) override {}
  Duration toRealDuration(Duration d) const override { return d; }

 private:
  std::chrono::system_clock::time_point time_;
};

// Time runs `factor` times faster than real time, but no blocking wait is shorter than
// `floor`: a discovery scan still gives a simulated logger's replies time to arrive.
class ScaledClock final : public platform::Clock {
 public:
  ScaledClock(double factor, std::chrono::milliseconds floor) : factor_(factor), floor_(floor) {}
  TimePoint now() const override {
    const auto real = std::chrono::steady_clock::now() - start_;
    return start_ + std::chrono::duration_cast<Duration>(real * factor_);
  }
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  void sleepFor(Duration d) override { std::this_thread::sleep_for(toRealDuration(d)); }
  Duration toRealDuration(Duration d) const override {
    const auto scaled = std::chrono::duration_cast<Duration>(d / factor_);
    return std::min<Duration>(d, std::max<Duration>(scaled, floor_));
  }

 private:
  double factor_;
  Duration floor_;
  TimePoint start_ = std::chrono::steady_clock::now();
};

// A calendar time as the C library holds it (month 1-12, full year); the other fields are 0.
inline std::tm civilTm(int year, int month, int day, int hour, int minute, int second, int isDst = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = isDst;
  return t;
}

// "YYYYMMDD_hhmmss" of the UTC second of a time in µs, as loggers and output names write it,
// made here from the C library.
inline std::string utcFileTime(uint64_t micros) {
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts);
  return text;
}

}  // namespace testsupport
