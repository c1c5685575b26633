#pragma once

// The library's log lines as a host hears them through the public log listener: keepLine is
// the listener, takeLogged hands over and forgets what it heard.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace publictest {

struct LoggedLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

inline LoggedLines& logged() {
  static LoggedLines heard;
  return heard;
}

extern "C" inline void keepLine(const char* line) {
  std::lock_guard<std::mutex> lock(logged().mutex);
  logged().lines.push_back(line);
}

inline std::vector<std::string> takeLogged() {
  std::lock_guard<std::mutex> lock(logged().mutex);
  return std::exchange(logged().lines, {});
}

}  // namespace publictest
