#pragma once

#include <regex.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "support/CapturedLines.h"
#include "support/TestTime.h"

namespace logtest {

// A calendar time read as local time (utc false) or as UTC.
inline std::chrono::system_clock::time_point makeTime(int year, int month, int day, int hour, int minute, int second,
                                                      bool utc) {
  std::tm t = testsupport::civilTm(year, month, day, hour, minute, second, -1);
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

// What the log listeners receive.
inline testsupport::CapturedLines& captured() {
  static testsupport::CapturedLines c;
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
