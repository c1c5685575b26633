#pragma once

#include <regex.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/ClientLogHandler.h"
#include "platform/Clock.h"

namespace logtest {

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

// A calendar time read as local time (localUtc false) or as UTC.
inline std::chrono::system_clock::time_point makeTime(int year, int month, int day, int hour, int minute, int second,
                                                      bool utc) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(utc ? timegm(&t) : mktime(&t));
}

// Whole-text match of a POSIX extended regular expression; groups (when given) receive the
// whole match and every sub-expression. (POSIX rather than std::regex, whose g++ 12 headers
// warn under the sanitizer build.)
inline bool matchRegex(const std::string& pattern, const std::string& text, std::vector<std::string>* groups = nullptr) {
  regex_t re;
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED) != 0) return false;
  std::vector<regmatch_t> m(re.re_nsub + 1);
  const bool ok = regexec(&re, text.c_str(), m.size(), m.data(), 0) == 0;
  if (ok && groups) {
    groups->clear();
    // Group 1 is the added outer group, the whole match.
    for (size_t i = 1; i < m.size(); ++i)
      groups->push_back(m[i].rm_so < 0 ? std::string() : text.substr(m[i].rm_so, m[i].rm_eo - m[i].rm_so));
  }
  regfree(&re);
  return ok;
}

// Collects what the log listeners receive.
struct CapturedLines {
  std::mutex mutex;
  std::vector<std::string> lines;

  void add(const char* line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(line);
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(lines, {});
  }
};

inline CapturedLines& captured() {
  static CapturedLines c;
  return c;
}

inline void captureListener(const char* line) { captured().add(line); }

// Puts the process-wide log back into its load-time state.
inline void resetLog() {
  ClientLogHandler::closeLogFile();
  ClientLogHandler::clearLogListeners();
  ClientLogHandler::setMaxLogFileSize(31457280);
  ClientLogHandler::setNumberOfBackups(0);
  ClientLogHandler::setWriteToCout(false);
  ClientLogHandler::setWriteToDebugView(false);
  captured().take();
}

}  // namespace logtest
